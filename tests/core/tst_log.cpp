/*
 * Starts its own executable a second time with --child, so that the message handler writes to a
 * real standard error stream the parent can capture. main() chooses the half, and the child logs
 * without a QCoreApplication. The parent then requires an empty standard output and a single
 * formatted line.
 */
#include "core/Log.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>

// The child half: log one warning through the program's handler, then exit.
static int child()
{
    qInstallMessageHandler(logMessageHandler);
    qSetMessagePattern(QString::fromLatin1(logMessagePattern));
    qWarning("Couldn't open save.json");
    return 0;
}

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void warningIsOneLineOnStandardError();
};

void TestLog::warningIsOneLineOnStandardError()
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {"--child"});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Windows' standard error ends a line with CR LF.
    const QRegularExpression line(
        R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] \[default\] \[\w+\] unknown:0 => Couldn't open save.json \r?\n$)");
    QVERIFY2(line.match(err).hasMatch(), qPrintable(err));
}

int main(int argc, char** argv)
{
    // Tested before QTest::qExec, which parses the arguments itself and has no --child option.
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return child();
    QCoreApplication app(argc, argv);
    TestLog test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_log.moc"
