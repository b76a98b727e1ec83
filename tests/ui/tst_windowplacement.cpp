#include "core/Config.h"
#include "ui/UIMainWindow.h"
#include "ui/WindowPlacement.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

// Where the window opens from a saved position and size.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void placedGeometry_data();
    void placedGeometry();
    void windowCorrectsABrokenSavedGeometry();
};

void TestWindowPlacement::placedGeometry_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("placed");
    // Two screens side by side, 1920 × 1080 and 1280 × 1024; the layout needs 400 × 300.
    QTest::addRow("on the first screen") << QRect(100, 100, 600, 500) << QRect(100, 100, 600, 500);
    QTest::addRow("on the second screen") << QRect(2000, 50, 600, 500) << QRect(2000, 50, 600, 500);
    QTest::addRow("title bar above the top") << QRect(-1, -20, 600, 500) << QRect(660, 290, 600, 500);
    QTest::addRow("title bar below the bottom") << QRect(100, 1070, 600, 500) << QRect(660, 290, 600, 500);
    QTest::addRow("only its right edge on a screen")
        << QRect(-580, 100, 600, 500) << QRect(660, 290, 600, 500);
    QTest::addRow("hanging off the left, grabbable")
        << QRect(-400, 100, 600, 500) << QRect(-400, 100, 600, 500);
    QTest::addRow("too low a window grows") << QRect(100, 100, 800, 151) << QRect(100, 100, 800, 300);
    QTest::addRow("too narrow and off screen") << QRect(5000, 5000, 10, 10) << QRect(760, 390, 400, 300);
}

void TestWindowPlacement::placedGeometry()
{
    QFETCH(QRect, saved);
    QFETCH(QRect, placed);
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    QCOMPARE(::placedGeometry(saved, QSize(400, 300), screens), placed);
}

void TestWindowPlacement::windowCorrectsABrokenSavedGeometry()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    // What a start under a window manager saved, and a size no layout fits in.
    gConfig.pos = QPoint(-1, -20);
    gConfig.size = QSize(800, 151);
    UIMainWindow window;
    window.start();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(window.pos().y() >= screen.top());
    QVERIFY(screen.contains(window.pos()));
    QCOMPARE(window.width(), 800);
    QVERIFY(window.height() >= window.minimumSizeHint().height());
    QVERIFY(window.height() > 151);
}

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
