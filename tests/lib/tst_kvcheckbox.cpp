/*
 * Checks a check box bound to bool variables owned by the caller. Binding shows the variable's
 * value silently; a later change of state writes the variable, then notifies the config object,
 * then emits the box's own signal without arguments. Listeners may therefore read the new value in
 * either place.
 */
#include "lib/IConfigChanged.h"
#include "lib/KvCheckBox.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Records each notification together with the bound value seen at that moment.
class Notifier : public QObject, public IConfigChanged
{
    Q_OBJECT
    Q_INTERFACES(IConfigChanged)

public:
    // Must be set before a notification can arrive, since configChanged reads through it
    // unchecked.
    const bool* value = nullptr;
    QList<bool> seen;
    void configChanged() override { seen << *value; }
};

} // namespace

class TestKvCheckBox : public QObject
{
    Q_OBJECT

private slots:
    void bindShowsValueWithoutWritingBack();
    void clickWritesThenNotifiesThenSignals();
    void notifierThatIsNoConfigIsIgnored();
    void partialStateCountsAsChecked();
    void twoBindingsKeepBothValues();
};

void TestKvCheckBox::bindShowsValueWithoutWritingBack()
{
    KvCheckBox box;
    Notifier notifier;
    bool value = true;
    notifier.value = &value;
    // The empty qOverload picks the signal without arguments; QCheckBox has one of the same name
    // that takes an int.
    QSignalSpy own(&box, qOverload<>(&KvCheckBox::stateChanged));
    box.bind(&value, &notifier);
    QVERIFY(box.isChecked());
    QVERIFY(notifier.seen.isEmpty());
    QCOMPARE(own.count(), 0);
}

void TestKvCheckBox::clickWritesThenNotifiesThenSignals()
{
    KvCheckBox box;
    // A fixed size makes the click point below predictable: (8, 15) is at half height, near the
    // left edge.
    box.resize(100, 30);
    Notifier notifier;
    bool value = true;
    notifier.value = &value;
    box.bind(&value, &notifier);
    // Both start at values the checks reject, so the test also fails if the signal never comes.
    bool valueAtSignal = true;
    int notificationsAtSignal = -1;
    connect(&box, qOverload<>(&KvCheckBox::stateChanged), &box, [&] {
        valueAtSignal = value;
        notificationsAtSignal = notifier.seen.size();
    });
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, 15));
    QCOMPARE(value, false);
    QCOMPARE(notifier.seen, QList<bool>{false});
    QCOMPARE(valueAtSignal, false);
    QCOMPARE(notificationsAtSignal, 1);
}

void TestKvCheckBox::notifierThatIsNoConfigIsIgnored()
{
    // One null notifier and one QObject that doesn't implement IConfigChanged. Either way the
    // value is still written and the signal still emitted.
    for (QObject* notifier : {static_cast<QObject*>(nullptr), new QObject(this)}) {
        KvCheckBox box;
        bool value = false;
        box.bind(&value, notifier);
        QSignalSpy own(&box, qOverload<>(&KvCheckBox::stateChanged));
        box.setChecked(true);
        QCOMPARE(value, true);
        QCOMPARE(own.count(), 1);
    }
}

void TestKvCheckBox::partialStateCountsAsChecked()
{
    KvCheckBox box;
    box.setTristate(true);
    bool value = false;
    box.bind(&value, nullptr);
    box.setCheckState(Qt::PartiallyChecked);
    QCOMPARE(value, true);
    box.setCheckState(Qt::Unchecked);
    QCOMPARE(value, false);
}

void TestKvCheckBox::twoBindingsKeepBothValues()
{
    KvCheckBox box;
    bool first = false;
    bool second = true;
    box.bind(&first, nullptr);
    box.bind(&second, nullptr);
    QSignalSpy own(&box, qOverload<>(&KvCheckBox::stateChanged));
    // Binding second left the box checked, so this call and the next both change its state. Each
    // change signals once per binding: 2 changes times 2 bindings gives 4.
    box.setChecked(false);
    box.setChecked(true);
    QCOMPARE(first, true);
    QCOMPARE(second, true);
    QCOMPARE(own.count(), 4);
}

QTEST_MAIN(TestKvCheckBox)
#include "tst_kvcheckbox.moc"
