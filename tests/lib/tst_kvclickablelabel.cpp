/*
 * Checks a label that looks like a link and emits clicked as soon as a mouse button goes down. The
 * signal is counted after the press and again after the release, to pin down which of the two
 * events causes it.
 */
#include "lib/KvClickableLabel.h"

#include <QSignalSpy>
#include <QtTest>

class TestKvClickableLabel : public QObject
{
    Q_OBJECT

private slots:
    void looksLikeALink();
    void everyButtonClicks_data();
    void everyButtonClicks();
    void doubleClickEmitsTwice();
};

void TestKvClickableLabel::looksLikeALink()
{
    KvClickableLabel label(nullptr, QStringLiteral("link"));
    QCOMPARE(label.text(), QStringLiteral("link"));
    QVERIFY(label.font().underline());
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
}

void TestKvClickableLabel::everyButtonClicks_data()
{
    QTest::addColumn<int>("button");
    QTest::addRow("left") << int(Qt::LeftButton);
    QTest::addRow("right") << int(Qt::RightButton);
    QTest::addRow("middle") << int(Qt::MiddleButton);
}

void TestKvClickableLabel::everyButtonClicks()
{
    QFETCH(int, button);
    KvClickableLabel label(nullptr, QStringLiteral("link"));
    QSignalSpy clicked(&label, &KvClickableLabel::clicked);
    QTest::mousePress(&label, Qt::MouseButton(button));
    // Already 1 before the release, so a handler of clicked runs while the button is still held
    // down.
    QCOMPARE(clicked.count(), 1);
    QTest::mouseRelease(&label, Qt::MouseButton(button));
    QCOMPARE(clicked.count(), 1);
}

void TestKvClickableLabel::doubleClickEmitsTwice()
{
    KvClickableLabel label(nullptr, QStringLiteral("link"));
    QSignalSpy clicked(&label, &KvClickableLabel::clicked);
    // A real double click arrives as press, release, then the double-click event.
    QTest::mouseClick(&label, Qt::LeftButton);
    QTest::mouseDClick(&label, Qt::LeftButton);
    // One signal from the single click and one from the double click, so a slot connected to
    // clicked runs twice.
    QCOMPARE(clicked.count(), 2);
}

QTEST_MAIN(TestKvClickableLabel)
#include "tst_kvclickablelabel.moc"
