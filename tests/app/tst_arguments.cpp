/*
 * Feeds lists of command-line words to argumentError() and compares the text it returns, where an
 * empty string means that the arguments are accepted.
 */
#include "app/Arguments.h"

#include <QTest>

// ruvex's own options and the toolkit's pass; anything else is a usage error in one line.
class TestArguments : public QObject
{
    Q_OBJECT

private slots:
    void checked_data();
    void checked();
};

void TestArguments::checked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addRow("none") << QStringList{} << QString();
    QTest::addRow("paths") << QStringList{"src", "a.cpp"} << QString();
    // The three ways an option can be written: -platform takes the next word as its value,
    // --style=fusion carries its value within, and -reverse has none.
    QTest::addRow("toolkit's") << QStringList{"-platform", "offscreen", "--style=fusion", "-reverse", "src"}
                               << QString();
    // Behind -- a word counts as a path even with leading dashes, so --bogus passes here though
    // the next row refuses it.
    QTest::addRow("after --") << QStringList{"--", "--bogus"} << QString();
    QTest::addRow("unknown long") << QStringList{"src", "--bogus"}
                                  << QString("ruvex: unknown option: --bogus");
    QTest::addRow("unknown short") << QStringList{"-x"} << QString("ruvex: unknown option: -x");
    QTest::addRow("value missing") << QStringList{"-style"} << QString("ruvex: -style needs a value");
}

void TestArguments::checked()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QCOMPARE(argumentError(arguments), error);
}

QTEST_GUILESS_MAIN(TestArguments)
#include "tst_arguments.moc"
