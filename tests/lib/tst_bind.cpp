/*
 * Drives the Bind helpers with real Qt widgets and actions to pin down which events reach a bound
 * callable, the order several run in, and when they are destroyed.
 */
#include "lib/Bind.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

class TestBind : public QObject
{
    Q_OBJECT

private slots:
    void onClickSkipsClicksThatLeaveButtonChecked();
    void bindingsRunInOrderAndDieWithWidget();
    void onTriggeredIgnoresCheckedState();
};

void TestBind::onClickSkipsClicksThatLeaveButtonChecked()
{
    QPushButton button;
    button.setCheckable(true);
    int clicks = 0;
    QList<bool> states;
    // The button starts unchecked, so the first click checks it and is skipped here; the second
    // unchecks it and brings the count to 1. The binding below gets both clicks with the new
    // state.
    onClick(&button, [&] { ++clicks; });
    onClicked(&button, [&](bool checked) { states << checked; });

    QTest::mouseClick(&button, Qt::LeftButton); // checked
    QTest::mouseClick(&button, Qt::LeftButton); // unchecked
    QCOMPARE(clicks, 1);
    QCOMPARE(states, (QList<bool>{true, false}));
}

void TestBind::bindingsRunInOrderAndDieWithWidget()
{
    QStringList calls;
    auto* button = new QPushButton;
    auto guard = std::make_shared<int>(0);
    onClick(button, [&calls, guard] { calls << "first"; });
    onClick(button, [&calls] { calls << "second"; });
    button->click();
    QCOMPARE(calls, (QStringList{"first", "second"}));
    // One reference is the local guard, the other the copy captured by the first callable.
    QCOMPARE(guard.use_count(), 2);
    delete button;
    QCOMPARE(guard.use_count(), 1); // the callable went with the widget
}

void TestBind::onTriggeredIgnoresCheckedState()
{
    QAction action(nullptr);
    action.setCheckable(true);
    int triggers = 0;
    onTriggered(&action, [&] { ++triggers; });
    action.trigger();
    action.trigger();
    QCOMPARE(triggers, 2);
}

QTEST_MAIN(TestBind)
#include "tst_bind.moc"
