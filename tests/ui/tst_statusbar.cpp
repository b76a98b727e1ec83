#include "statusbar/UIStatusBar.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTest>

class TestStatusBar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsEmpty();
    void messageVanishesAfterItsTime();
    void laterMessageGetsItsFullTime();
    void negativeTimeStaysUntilTheNext();
    void iconFollowsTheKind();

private:
    QLabel* icon() { return bar->findChild<QLabel*>("label"); }
    QLabel* text() { return bar->findChild<QLabel*>("label_status"); }
    bool showing() { return icon()->isVisible() && text()->isVisible(); }
    bool empty() { return !icon()->isVisible() && !text()->isVisible(); }

    UIStatusBar* bar = nullptr;
};

void TestStatusBar::init()
{
    bar = new UIStatusBar;
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar));
}

void TestStatusBar::cleanup()
{
    delete bar;
    QCOMPARE(UIStatusBar::instance, nullptr);
}

void TestStatusBar::startsEmpty()
{
    QCOMPARE(UIStatusBar::instance, bar);
    QCOMPARE(bar->objectName(), QString("UIStatusBar"));
    QVERIFY(empty());
}

void TestStatusBar::messageVanishesAfterItsTime()
{
    UIStatusBar::showMessage("hello", 50);
    QVERIFY(showing());
    QCOMPARE(text()->text(), QString("hello"));
    QTRY_VERIFY(empty());
}

void TestStatusBar::laterMessageGetsItsFullTime()
{
    UIStatusBar::showMessage("first", 400);
    QTest::qWait(250);
    UIStatusBar::showWarning("second", 600);
    QTest::qWait(300); // past the first message's end
    QVERIFY(showing());
    QCOMPARE(text()->text(), QString("second"));
    QTRY_VERIFY(empty());
}

void TestStatusBar::negativeTimeStaysUntilTheNext()
{
    UIStatusBar::showMessage("stays", 50);
    UIStatusBar::showMessage("stays", -1);
    QTest::qWait(150);
    QVERIFY(showing());
    UIStatusBar::showMessage("next", 50);
    QTRY_VERIFY(empty());
}

void TestStatusBar::iconFollowsTheKind()
{
    const auto pixmapOf = [](QStyle::StandardPixmap kind) {
        return QApplication::style()
            ->standardPixmap(kind)
            .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .toImage();
    };
    UIStatusBar::showWarning("", -1);
    QVERIFY(showing());
    QCOMPARE(icon()->pixmap(Qt::ReturnByValue).toImage(), pixmapOf(QStyle::SP_MessageBoxWarning));
    UIStatusBar::showMessage("", -1);
    QCOMPARE(icon()->pixmap(Qt::ReturnByValue).toImage(), pixmapOf(QStyle::SP_MessageBoxInformation));
}

QTEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
