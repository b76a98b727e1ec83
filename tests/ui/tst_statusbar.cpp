/*
 * Shows a real status bar and checks what a user would see of it: messages with their icons and
 * times, the progress count with its cancel button, clicks on warnings, and the room for the
 * counts. init() makes a fresh bar before each test and cleanup() deletes it again. The messages
 * go through static functions that take no bar, and the tests expect them to appear on the one
 * just made, so one bar exists at a time. Child widgets and the timer are found by object name,
 * which ties these tests to the names the bar gives them.
 */
#include "statusbar/UIStatusBar.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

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
    void progressCountsAndCancels();
    void onlyADetailedWarningIsClickable();
    void countsHaveRoomAtTheRightEdge();

private:
    QLabel* icon() { return bar->findChild<QLabel*>("label"); }
    QLabel* text() { return bar->findChild<QLabel*>("label_status"); }
    // isVisible() is true only when the parents are shown too, which is why init() shows the bar.
    bool showing() { return icon()->isVisible() && text()->isVisible(); }
    // Not the opposite of showing(): with just one of the two labels visible, both are false, so a
    // half-hidden message fails either check.
    bool empty() { return !icon()->isVisible() && !text()->isVisible(); }
    // Ends a message's time.
    QTimer* hideTimer() { return bar->findChild<QTimer*>("hideTimer"); }

    // Owned by the test: made in init(), deleted in cleanup().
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
    // The destructor has to clear the static pointer, or it would dangle until the next bar is
    // made.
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
    // Polls while the event loop runs, so the timer can fire; a plain check here would come before
    // the 50 ms are over.
    QTRY_VERIFY(empty());
}

void TestStatusBar::laterMessageGetsItsFullTime()
{
    UIStatusBar::showMessage("first", 400);
    QVERIFY(hideTimer()->isActive());
    // The second comes while the first still has time left, and its own time starts anew.
    UIStatusBar::showWarning("second", 600);
    QVERIFY(hideTimer()->isActive());
    QCOMPARE(hideTimer()->interval(), 600);
    // The first message never had more than 400 ms, so a longer rest can only come from a timer
    // started anew with 600. The test tolerates just under 200 ms of delay before this line.
    QVERIFY(hideTimer()->remainingTime() > 400);
    QVERIFY(showing());
    QCOMPARE(text()->text(), QString("second"));
    QTRY_VERIFY(empty());
}

void TestStatusBar::negativeTimeStaysUntilTheNext()
{
    UIStatusBar::showMessage("stays", 50);
    // The text is the same on purpose: only the time differs, and a timer left running from the
    // first call would still hide it.
    UIStatusBar::showMessage("stays", -1);
    // The end the first call gave it is called off.
    QVERIFY(!hideTimer()->isActive());
    QVERIFY(showing());
    // A message with a time still ends as usual after one without.
    UIStatusBar::showMessage("next", 50);
    QTRY_VERIFY(empty());
}

void TestStatusBar::iconFollowsTheKind()
{
    // Scales the style's icon to 16 × 16, as the bar is expected to do. Images are compared
    // because QPixmap has no comparison of its own.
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

void TestStatusBar::progressCountsAndCancels()
{
    auto* progress = bar->findChild<QProgressBar*>("progressBar");
    auto* cancel = bar->findChild<QToolButton*>("button_cancel");
    QVERIFY(!progress->isVisible() && !cancel->isVisible());
    bar->showProgress(3, 20);
    QVERIFY(progress->isVisible() && cancel->isVisible());
    // The text exists even while the bar does not draw it; the label next to it must show the
    // same.
    QCOMPARE(progress->text(), QString("3 / 20"));
    // Shown beside the bar, where no filled part covers it.
    QVERIFY(!progress->isTextVisible());
    auto* count = bar->findChild<QLabel*>("label_progress");
    QVERIFY(count->isVisible());
    QCOMPARE(count->text(), QString("3 / 20"));
    QSignalSpy cancelled(bar, &UIStatusBar::cancelClicked);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(cancelled.count(), 1);
    bar->hideProgress();
    QVERIFY(!progress->isVisible() && !cancel->isVisible() && !count->isVisible());
}

void TestStatusBar::onlyADetailedWarningIsClickable()
{
    QSignalSpy clicked(bar, &UIStatusBar::warningClicked);
    UIStatusBar::showWarning("plain", -1);
    QTest::mouseClick(text(), Qt::LeftButton);
    // The spy counts over the whole test: 0 after the plain warning, 1 after the detailed one, and
    // still 1 at the end, as the next message has to take the clicking away again.
    QCOMPARE(clicked.count(), 0);
    UIStatusBar::showDetailedWarning("2 refused", -1, "click for the list");
    QCOMPARE(text()->toolTip(), QString("click for the list"));
    QTest::mouseClick(text(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    UIStatusBar::showMessage("next", -1);
    QTest::mouseClick(text(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

// The counts are read whole: not cut at the window's edge nor run into the progress count.
void TestStatusBar::countsHaveRoomAtTheRightEdge()
{
    // A fixed, narrow width, so that message, counts and progress have to share the row.
    bar->resize(600, bar->sizeHint().height());
    UIStatusBar::showMessage(QStringLiteral("変換中"), -1);
    UIStatusBar::showCounts(QStringLiteral("9 ファイル、チェック 9、色付き 6"));
    auto* counts = bar->findChild<QLabel*>("label_counts");
    QTRY_VERIFY(counts->isVisible());
    // Right end of the drawn text, not of the label, which may be wider. With the contents
    // starting at x = 400 and text 180 wide it gives 580, which leaves 20 of the 600.
    const auto textRight = [](QLabel* label) {
        return label->mapTo(label->window(), QPoint(label->contentsRect().left(), 0)).x() +
               label->fontMetrics().horizontalAdvance(label->text());
    };
    // A label narrower than its size hint would cut the text off.
    QVERIFY(counts->width() >= counts->sizeHint().width());
    QVERIFY2(bar->width() - textRight(counts) >= 4, qPrintable(QString::number(bar->width() - textRight(counts))));
    // The progress count and the button take room in the same row, so the position of the counts
    // is measured again below.
    bar->showProgress(6, 9);
    auto* progress = bar->findChild<QLabel*>("label_progress");
    auto* cancel = bar->findChild<QToolButton*>("button_cancel");
    QTRY_VERIFY(cancel->isVisible());
    const int progressLeft = progress->mapTo(bar, progress->contentsRect().topLeft()).x();
    QVERIFY(progressLeft - textRight(counts) >= 10);
    QVERIFY(bar->width() - cancel->geometry().right() >= 4);
}

QTEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
