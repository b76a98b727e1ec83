/*
 * Pins the names, numbers and display texts of the character and line feed codes, so that a
 * renamed or renumbered code fails here. The lookups are run over rows of names, with -1 standing
 * for a lookup that finds nothing, and they must match exactly: no display text, other case,
 * surrounding blank or number is accepted.
 */
#include "core/Codes.h"

#include <QTest>

class TestCodes : public QObject
{
    Q_OBJECT

private slots:
    void names();
    void characterCodeFromName_data();
    void characterCodeFromName();
    void lineFeedCodeFromName_data();
    void lineFeedCodeFromName();
    void displayNames();
};

void TestCodes::names()
{
    QCOMPARE(characterCodeNames(),
             (QStringList{"SJIS", "EUC", "JIS", "UTF8", "UTF16LE", "UTF16BE", "ASCII"}));
    QCOMPARE(lineFeedCodeNames(), (QStringList{"LF", "CRLF", "CR"}));
}

void TestCodes::characterCodeFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value"); // -1: no value
    QTest::addRow("SJIS") << "SJIS" << 0;
    QTest::addRow("UTF16LE") << "UTF16LE" << 4;
    // ASCII is the seventh name but has the value 10, so a position in the name list can't be used
    // as a code's value.
    QTest::addRow("ASCII") << "ASCII" << 10;
    QTest::addRow("display text") << "Shift JIS" << -1;
    QTest::addRow("lower case") << "utf8" << -1;
    QTest::addRow("leading blank") << " UTF8" << -1;
    QTest::addRow("UTF-8") << "UTF-8" << -1;
    QTest::addRow("number") << "3" << -1;
    QTest::addRow("empty") << "" << -1;
}

void TestCodes::characterCodeFromName()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    // The leading :: is needed because the test slot has the same name and hides the free
    // function.
    const auto code = ::characterCodeFromName(name);
    QCOMPARE(code ? static_cast<int>(*code) : -1, value);
}

void TestCodes::lineFeedCodeFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");
    QTest::addRow("CRLF") << "CRLF" << 1;
    QTest::addRow("CR") << "CR" << 2;
    QTest::addRow("lower case") << "crlf" << -1;
    QTest::addRow("empty") << "" << -1;
}

void TestCodes::lineFeedCodeFromName()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    const auto code = ::lineFeedCodeFromName(name);
    QCOMPARE(code ? static_cast<int>(*code) : -1, value);
}

void TestCodes::displayNames()
{
    QCOMPARE(characterCodeDisplayName(ECharacterCode::SJIS), QString("Shift JIS"));
    QCOMPARE(characterCodeDisplayName(ECharacterCode::JIS), QString("ISO-2022-JP"));
    QCOMPARE(characterCodeDisplayName(ECharacterCode::ASCII), QString("ASCII"));
    // 7 has no display text of its own, so the number itself comes back as text.
    QCOMPARE(characterCodeDisplayName(static_cast<ECharacterCode>(7)), QString("7"));
}

QTEST_GUILESS_MAIN(TestCodes)
#include "tst_codes.moc"
