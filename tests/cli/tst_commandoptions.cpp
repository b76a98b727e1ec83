#include "cli/CommandOptions.h"

#include <QRegularExpression>
#include <QTest>

// Each command's options, declared once: what --help shows is what the command takes, and an
// option means the same beside --editorconfig as without it.
class TestCommandOptions : public QObject
{
    Q_OBJECT

private slots:
    void synopsisOptionsAreTaken_data();
    void synopsisOptionsAreTaken();
    void sameWithEditorConfig_data();
    void sameWithEditorConfig();
};

void TestCommandOptions::synopsisOptionsAreTaken_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("option");
    QTest::addColumn<QStringList>("base"); // what the usage line starts with
    // "  ruvex-cli check --to CODE [--lf LF|CRLF|CR|KEEP] ...", a line wrapped with a deeper indent.
    const QString synopsis = QString::fromUtf8(commandSynopsis()).replace(QRegularExpression("\n {3,}"), " ");
    for (const QString& line : synopsis.split('\n', Qt::SkipEmptyParts)) {
        QStringList words = line.simplified().split(' ').mid(1);
        const QString command = words.takeFirst();
        // What the line asks before its options: "--to CODE", "--editorconfig" or nothing.
        QStringList base;
        for (const QString& word : words) {
            if (word.startsWith('['))
                break;
            base << (word == "CODE" ? "UTF8" : word);
        }
        const QRegularExpression bracket(R"(\[([^\]]+)\])");
        for (auto m = bracket.globalMatch(line); m.hasNext();) {
            for (const QString& alternative : m.next().captured(1).split('|')) {
                if (!alternative.startsWith('-'))
                    continue;
                QStringList option = alternative.split(' ');
                // A value's first spelling: CODE is any code, LF|CRLF a line feed.
                if (option.size() > 1)
                    option[1] = option[1] == "CODE" ? "SJIS" : "LF";
                QTest::addRow("%s %s", qPrintable(line.section(' ', 3, 4)), qPrintable(option.join(' ')))
                    << command << option << base;
            }
        }
    }
}

void TestCommandOptions::synopsisOptionsAreTaken()
{
    QFETCH(QString, command);
    QFETCH(QStringList, option);
    QFETCH(QStringList, base);
    Options options;
    const std::optional<ECommand> named = commandOf(command);
    QVERIFY(named);
    QCOMPARE(parseOptions(*named, base + option + QStringList{"path"}, options), QString());
}

void TestCommandOptions::sameWithEditorConfig_data()
{
    QTest::addColumn<QStringList>("option");
    QTest::addRow("--dry-run") << QStringList{"--dry-run"};
    QTest::addRow("--from") << QStringList{"--from", "SJIS"};
    QTest::addRow("--all") << QStringList{"--all"};
    QTest::addRow("-0") << QStringList{"-0"};
    QTest::addRow("--null") << QStringList{"--null"};
}

void TestCommandOptions::sameWithEditorConfig()
{
    QFETCH(QStringList, option);
    Options plain;
    QCOMPARE(parseOptions(Convert, QStringList{"--to", "UTF8"} + option + QStringList{"p"}, plain),
             QString());
    Options byFile;
    QCOMPARE(parseOptions(Convert, QStringList{"--editorconfig"} + option + QStringList{"p"}, byFile),
             QString());
    QCOMPARE(byFile.dryRun, plain.dryRun);
    QCOMPARE(byFile.from, plain.from);
    QCOMPARE(byFile.all, plain.all);
    QCOMPARE(byFile.null, plain.null);
}

QTEST_GUILESS_MAIN(TestCommandOptions)
#include "tst_commandoptions.moc"
