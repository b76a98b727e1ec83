#include "lib/KvFlatPushButton.h"

#include <QtTest>

class TestKvFlatPushButton : public QObject
{
    Q_OBJECT

private slots:
    void raisedOnlyWhileHovered();
    void pressAndFocusKeepItFlat();
};

void TestKvFlatPushButton::raisedOnlyWhileHovered()
{
    KvFlatPushButton button;
    QVERIFY(button.isFlat());
    QHoverEvent enter(QEvent::HoverEnter, QPointF(2, 2), QPointF(-1, -1));
    QApplication::sendEvent(&button, &enter);
    QVERIFY(!button.isFlat());
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(2, 2));
    QApplication::sendEvent(&button, &leave);
    QVERIFY(button.isFlat());
}

void TestKvFlatPushButton::pressAndFocusKeepItFlat()
{
    KvFlatPushButton button;
    button.resize(40, 20);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    button.setFocus();
    QTest::mousePress(&button, Qt::LeftButton);
    QVERIFY(button.isFlat());
    QTest::mouseRelease(&button, Qt::LeftButton);
    QVERIFY(button.isFlat());
}

QTEST_MAIN(TestKvFlatPushButton)
#include "tst_kvflatpushbutton.moc"
