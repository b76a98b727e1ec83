/*
 * Checks where a window is put from a saved position and size, first as arithmetic on rectangles,
 * then with real main windows. The table-driven tests hand placedGeometry() and centredGeometry()
 * fixed screens, so their figures hold on any display. The other tests fill gConfig before start()
 * and compare the window with the available area of the primary screen, each in a temporary
 * working folder of its own. gConfig outlives the tests, so a test has to assign the fields it
 * depends on.
 */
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
    void centred_data();
    void centred();
    void firstStartIsCentredOnThePrimaryScreen();
    void restoredWindowFitsTheScreen();
    void closedMaximizedKeepsItsSize();
};

void TestWindowPlacement::placedGeometry_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("placed");
    // Two screens side by side, 1920 × 1080 and 1280 × 1024; the layout needs 400 × 300.
    QTest::addRow("on the first screen") << QRect(100, 100, 600, 500) << QRect(100, 100, 600, 500);
    QTest::addRow("on the second screen") << QRect(2000, 50, 600, 500) << QRect(2000, 50, 600, 500);
    // With the title bar out of reach, the window is centred on the first screen with its size
    // kept: (1920 - 600) / 2 = 660 and (1080 - 500) / 2 = 290.
    QTest::addRow("title bar above the top") << QRect(-1, -20, 600, 500) << QRect(660, 290, 600, 500);
    QTest::addRow("title bar below the bottom") << QRect(100, 1070, 600, 500) << QRect(660, 290, 600, 500);
    // Only 20 units, -580 + 600, are still on the screen, which counts as lost. In the next row
    // 200 are left, and the window is merely moved to x = 0.
    QTest::addRow("only its right edge on a screen")
        << QRect(-580, 100, 600, 500) << QRect(660, 290, 600, 500);
    QTest::addRow("hanging off the left is pulled in")
        << QRect(-400, 100, 600, 500) << QRect(0, 100, 600, 500);
    // It spans x = 1500 to 2100, 420 units on the first screen and 180 on the second. So the first
    // one wins, and x becomes 1920 - 600 = 1320.
    QTest::addRow("running off the right edge of the screen it is most on")
        << QRect(1500, 100, 600, 500) << QRect(1320, 100, 600, 500);
    // Cut to 1280 × 1024 and moved to that screen's corner, not to the first screen.
    QTest::addRow("larger than its screen") << QRect(2000, 50, 1600, 1200) << QRect(1920, 0, 1280, 1024);
    QTest::addRow("too low a window grows") << QRect(100, 100, 800, 151) << QRect(100, 100, 800, 300);
    // Grown to the needed 400 × 300 first and centred afterwards: (1920 - 400) / 2 = 760, (1080 -
    // 300) / 2 = 390. Centring the 10 × 10 window would give another place.
    QTest::addRow("too narrow and off screen") << QRect(5000, 5000, 10, 10) << QRect(760, 390, 400, 300);
}

void TestWindowPlacement::placedGeometry()
{
    QFETCH(QRect, saved);
    QFETCH(QRect, placed);
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    // The leading :: is needed, since inside the class the plain name means this test method.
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
    QCOMPARE(window.width(), qMin(800, screen.width())); // at 1.5 the screen is narrower
    // The least height depends on the fonts, so no figure is given; the check after it makes sure
    // that the saved 151 was really raised.
    QVERIFY(window.height() >= window.minimumSizeHint().height());
    QVERIFY(window.height() > 151);
}

void TestWindowPlacement::centred_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("placed");
    QTest::addRow("fits") << QSize(600, 500) << QRect(660, 290, 600, 500);
    // Each side is cut on its own: the width to 1920 with x = 0, while the height stays 500 and is
    // still centred at y = 290.
    QTest::addRow("too wide") << QSize(2500, 500) << QRect(0, 290, 1920, 500);
    QTest::addRow("too tall") << QSize(600, 1500) << QRect(660, 0, 600, 1080);
}

void TestWindowPlacement::centred()
{
    QFETCH(QSize, size);
    QFETCH(QRect, placed);
    QCOMPARE(centredGeometry(size, QRect(0, 0, 1920, 1080)), placed);
}

// Also run with QT_SCALE_FACTOR=1.5, where the screen holds fewer of the window's units.
void TestWindowPlacement::firstStartIsCentredOnThePrimaryScreen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    // The origin with an invalid QSize, as when nothing was saved. A window put at this position
    // would fail the centre checks below.
    gConfig.pos = QPoint(0, 0);
    gConfig.size = QSize(-1, -1);
    UIMainWindow window;
    window.start();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(screen.contains(QRect(window.pos(), window.size())));
    // Centred as it will be shown: grown to what its layout needs with the fonts at hand.
    const QRect shown(window.pos(), window.size().expandedTo(window.minimumSizeHint()).boundedTo(screen.size()));
    QVERIFY(screen.contains(shown));
    // One unit of play, because halving odd sizes in whole numbers can round either way.
    QVERIFY(qAbs(shown.center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(shown.center().y() - screen.center().y()) <= 1);
}

void TestWindowPlacement::restoredWindowFitsTheScreen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Saved at a smaller scale: larger than the screen now is, its right part beyond the edge.
    gConfig.pos = QPoint(screen.left() + screen.width() / 2, screen.top() + 10);
    // Too large in both directions, so moving the window is not enough; its size has to shrink as
    // well.
    gConfig.size = QSize(screen.width() + 300, screen.height() + 200);
    UIMainWindow window;
    window.start();
    const QRect placed(window.pos(), window.size());
    QVERIFY2(screen.contains(placed), qPrintable(QString("%1,%2 %3x%4 in %5x%6")
                                                     .arg(placed.x())
                                                     .arg(placed.y())
                                                     .arg(placed.width())
                                                     .arg(placed.height())
                                                     .arg(screen.width())
                                                     .arg(screen.height())));
}

void TestWindowPlacement::closedMaximizedKeepsItsSize()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    gConfig.pos = QPoint(40, 30);
    gConfig.size = QSize(600, 400);
    gConfig.maximized = false;
    {
        // The block destroys this window before the settings are checked and before the second
        // window is made.
        UIMainWindow window;
        window.start();
        window.showMaximized();
        // The window system may maximize later than the call returns, so the close has to wait for
        // it.
        QTRY_VERIFY(window.isMaximized());
        window.close();
    }
    QVERIFY(gConfig.maximized);
    // Size and position must be those of the normal state, not the screen-filling ones the window
    // had when it closed.
    QCOMPARE(gConfig.size, QSize(600, 400));
    QCOMPARE(gConfig.pos, QPoint(40, 30));
    // Closed again in its normal state, it is remembered so.
    UIMainWindow window;
    // gConfig.maximized is still true here, so the false at the end has to come from this second
    // window.
    window.start();
    window.show();
    window.close();
    QVERIFY(!gConfig.maximized);
}

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
