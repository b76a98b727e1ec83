#include "lib/KvFlatPushButton.h"

#include <QtTest>

namespace {

// Qt 6.3 added the global position to the constructor and deprecated the old one.
QHoverEvent hover(QEvent::Type type, const QPointF& position, const QPointF& oldPosition)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 3, 0)
    return QHoverEvent(type, position, position, oldPosition);
#else
    return QHoverEvent(type, position, oldPosition);
#endif
}

} // namespace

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
    QHoverEvent enter = hover(QEvent::HoverEnter, QPointF(2, 2), QPointF(-1, -1));
    QApplication::sendEvent(&button, &enter);
    QVERIFY(!button.isFlat());
    QHoverEvent leave = hover(QEvent::HoverLeave, QPointF(-1, -1), QPointF(2, 2));
    QApplication::sendEvent(&button, &leave);
    QVERIFY(button.isFlat());
}

void TestKvFlatPushButton::pressAndFocusKeepItFlat()
{
    KvFlatPushButton button;
    button.resize(40, 20);
    // The pointer stays off the button: Qt 6 hovers a window that appears under it.
    button.move(200, 200);
    QCursor::setPos(0, 0);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    button.setFocus();
    QVERIFY(button.isFlat());
    // Sent to the button itself: Qt 6's QTest moves the pointer over it first, which hovers it.
    const QPoint inside(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, inside, button.mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    QVERIFY(button.isDown());
    QVERIFY(button.isFlat());
    QMouseEvent release(QEvent::MouseButtonRelease, inside, button.mapToGlobal(inside), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &release);
    QVERIFY(!button.isDown());
    QVERIFY(button.isFlat());
}

QTEST_MAIN(TestKvFlatPushButton)
#include "tst_kvflatpushbutton.moc"
