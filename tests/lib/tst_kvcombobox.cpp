/*
 * Checks a combo box bound to QString variables owned by the caller. Binding selects the item that
 * matches the variable without notifying; choosing another item writes the variable, notifies the
 * config object, then emits the signal without arguments. An item is matched and stored by its
 * data if it has some, otherwise by its text.
 */
#include "lib/IConfigChanged.h"
#include "lib/KvComboBox.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Keeps the bound text as it was at each notification, which shows that the write came first. The
// value pointer must be set before one arrives.
class Notifier : public QObject, public IConfigChanged
{
    Q_OBJECT
    Q_INTERFACES(IConfigChanged)

public:
    const QString* value = nullptr;
    QStringList seen;
    void configChanged() override { seen << *value; }
};

} // namespace

class TestKvComboBox : public QObject
{
    Q_OBJECT

private slots:
    void bindSelectsMatchingItem();
    void unmatchedTextKeepsItemAndValue();
    void changeWritesThenNotifiesThenSignals();
    void twoBindingsKeepBothValues();
    void itemsWithDataStoreTheData();
};

namespace {

void fill(QComboBox& box)
{
    // The order matters, as the tests select by index: LF is 0, CRLF is 1 and CR is 2.
    box.addItems({QStringLiteral("LF"), QStringLiteral("CRLF"), QStringLiteral("CR")});
}

} // namespace

void TestKvComboBox::bindSelectsMatchingItem()
{
    KvComboBox box;
    fill(box);
    Notifier notifier;
    QString value = QStringLiteral("CR");
    notifier.value = &value;
    QSignalSpy own(&box, qOverload<>(&KvComboBox::currentTextChanged));
    box.bind(&value, &notifier);
    QCOMPARE(box.currentIndex(), 2);
    QVERIFY(notifier.seen.isEmpty());
    QCOMPARE(own.count(), 0);
}

void TestKvComboBox::unmatchedTextKeepsItemAndValue()
{
    KvComboBox box;
    fill(box);
    // Moves off index 0, where a filled box starts, so that keeping the item can be told from
    // falling back to the first one.
    box.setCurrentIndex(1);
    // Differs from the item CRLF in case alone, which is enough not to match. The variable keeps
    // its text until the user or code picks another item.
    QString value = QStringLiteral("crlf");
    box.bind(&value, nullptr);
    QCOMPARE(box.currentIndex(), 1);
    QCOMPARE(value, QStringLiteral("crlf"));
    box.setCurrentIndex(0);
    QCOMPARE(value, QStringLiteral("LF"));
}

void TestKvComboBox::changeWritesThenNotifiesThenSignals()
{
    KvComboBox box;
    fill(box);
    Notifier notifier;
    QString value = QStringLiteral("LF");
    notifier.value = &value;
    box.bind(&value, &notifier);
    QString valueAtSignal;
    int notificationsAtSignal = -1;
    connect(&box, qOverload<>(&KvComboBox::currentTextChanged), &box, [&] {
        valueAtSignal = value;
        notificationsAtSignal = notifier.seen.size();
    });
    // Must differ from the bound item at index 0, since selecting the current item again emits
    // nothing.
    box.setCurrentIndex(1);
    QCOMPARE(notifier.seen, QStringList{QStringLiteral("CRLF")});
    QCOMPARE(valueAtSignal, QStringLiteral("CRLF"));
    QCOMPARE(notificationsAtSignal, 1);
}

void TestKvComboBox::twoBindingsKeepBothValues()
{
    KvComboBox box;
    fill(box);
    QString first;
    QString second;
    box.bind(&first, nullptr);
    box.bind(&second, nullptr);
    QSignalSpy own(&box, qOverload<>(&KvComboBox::currentTextChanged));
    box.setCurrentIndex(2);
    QCOMPARE(first, QStringLiteral("CR"));
    QCOMPARE(second, QStringLiteral("CR"));
    // One change of item, signalled once for each of the two bindings.
    QCOMPARE(own.count(), 2);
}

void TestKvComboBox::itemsWithDataStoreTheData()
{
    // Shown by one name, stored by another.
    KvComboBox box;
    box.addItem(QStringLiteral("Shift JIS"), QStringLiteral("SJIS"));
    box.addItem(QStringLiteral("UTF-8"), QStringLiteral("UTF8"));
    QString value = QStringLiteral("UTF8");
    box.bind(&value, nullptr);
    // The value UTF8 equals no item's text, so the match was made on the data at index 1.
    QCOMPARE(box.currentText(), QStringLiteral("UTF-8"));
    box.setCurrentIndex(0);
    QCOMPARE(value, QStringLiteral("SJIS"));
}

QTEST_MAIN(TestKvComboBox)
#include "tst_kvcombobox.moc"
