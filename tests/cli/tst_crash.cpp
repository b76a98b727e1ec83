#include "engine/Encoding.h"
#include "jobs/Parallel.h"
#include "lib/FileAccess.h"
#include "tests/common/EncodedText.h"

#include <QSet>

#include <algorithm>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/types.h>

using namespace EncodedText;

// Kills ruvex-cli convert, or its restore, at random moments: every file must be left either
// exactly as it was or exactly in its complete converted form, never in between, and what was
// done can be undone.
class TestCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedRunLeavesOldOrNew_data();
    void killedRunLeavesOldOrNew();

private:
    // Runs ruvex-cli with `arguments` in the test's folder; waits `killAfterUs` and kills it, or
    // lets it end.
    void runCli(const QStringList& arguments, qint64 killAfterUs = -1);
    void runConvert(qint64 killAfterUs = -1) { runCli({"convert", "--to", "UTF8", "tree"}, killAfterUs); }
    // Checks each file is its original or its converted form; returns how many are converted.
    int checkFiles();
    QStringList leftovers() const;
    // The newest run's id in the area, when it is a restore that did not end.
    QString unfinishedRestore() const;

    QTemporaryDir dir;
    QStringList paths;
    QList<QByteArray> originals;
    QList<QByteArray> converted;
};

void TestCrash::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("tree"));
    const QString line =
        QStringLiteral("// 文字コードの変換中に止められても、ファイルは元のままか変換後のどちらかです。\n"
                       "int value%1 = %1; // ｶﾀｶﾅ と 漢字\n");
    for (int i = 0; i < 200; ++i) {
        QString text;
        // From a few hundred bytes to about 100 KB, so kills land inside writes of every size.
        const int lines = 2 + (i * 37) % 200 * (i % 7 == 0 ? 8 : 1);
        for (int n = 0; n < lines; ++n)
            text += line.arg(n);
        const ECharacterCode code = i % 3 == 0 ? ECharacterCode::EUC : ECharacterCode::SJIS;
        const QByteArray bytes =
            encode(withLineFeeds(text, i % 2 ? ELineFeedCode::CRLF : ELineFeedCode::LF), code);
        QVERIFY(!bytes.isEmpty());
        QByteArray output;
        QVERIFY(convertBytes(bytes, ECharacterCode::UTF8, ELineFeedCode::KEEP, false, output));
        QVERIFY(output != bytes);
        paths << dir.filePath(
            QStringLiteral("tree/f%1.%2").arg(i, 3, 10, QLatin1Char('0')).arg(i % 2 ? "cpp" : "h"));
        originals << bytes;
        converted << output;
        QVERIFY(put(paths.last(), bytes));
    }
}

void TestCrash::runCli(const QStringList& arguments, qint64 killAfterUs)
{
    QProcess cli;
    cli.setWorkingDirectory(dir.path());
    // Its own area, so that the newest run in it is the one killed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("RUVEX_RUNS_DIR", dir.filePath("runs"));
    cli.setProcessEnvironment(environment);
    cli.setStandardErrorFile(dir.filePath("stderr"));
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.start(QStringLiteral(RUVEX_CLI), arguments);
    QVERIFY(cli.waitForStarted());
    if (killAfterUs >= 0) {
        QThread::usleep(static_cast<unsigned long>(killAfterUs));
        ::kill(static_cast<pid_t>(cli.processId()), SIGKILL);
    }
    QVERIFY(cli.waitForFinished(60000));
    if (killAfterUs < 0 && cli.exitCode() != 0)
        qWarning() << arguments << readAllBytes(dir.filePath("stderr"));
    if (killAfterUs < 0)
        QCOMPARE(cli.exitCode(), 0);
}

int TestCrash::checkFiles()
{
    int done = 0;
    for (int i = 0; i < paths.size(); ++i) {
        QFile file(paths[i]);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray bytes = file.readAll();
        if (bytes == converted[i])
            ++done;
        else if (bytes != originals[i])
            return -1;
    }
    return done;
}

// The temporary files a killed atomic write leaves beside its target.
QStringList TestCrash::leftovers() const
{
    QStringList names = QDir(dir.filePath("tree")).entryList(QDir::Files | QDir::Hidden);
    for (const QString& path : paths)
        names.removeOne(QFileInfo(path).fileName());
    return names;
}

QString TestCrash::unfinishedRestore() const
{
    // Ids are times.
    const QStringList ids =
        QDir(dir.filePath("runs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (ids.isEmpty())
        return {};
    // A restore's folder holds `restoring` from before its header until it ends.
    const QString newest = dir.filePath("runs/" + ids.last());
    const bool unfinished =
        QFileInfo::exists(newest + "/restoring") && QFileInfo::exists(newest + "/run.json");
    return unfinished ? ids.last() : QString();
}

void TestCrash::killedRunLeavesOldOrNew_data()
{
    QTest::addColumn<bool>("restore"); // a conversion is made whole, then its restore killed
    // A restore's kill takes four runs of ruvex-cli, a conversion's one.
    QTest::addColumn<int>("kills");
    QTest::newRow("convert") << false << 100;
    QTest::newRow("restore") << true << 50;
}

void TestCrash::killedRunLeavesOldOrNew()
{
    QFETCH(bool, restore);
    QFETCH(int, kills);
    const auto putOriginals = [&] {
        for (int i = 0; i < paths.size(); ++i)
            QVERIFY(put(paths[i], originals[i]));
    };
    const QStringList restoreLast = {"restore"};
    // One whole run gives the span within which the kills are spread.
    putOriginals();
    if (restore) {
        QVERIFY(QDir(dir.filePath("runs")).removeRecursively());
        runConvert();
    }
    QElapsedTimer timer;
    timer.start();
    if (restore)
        runCli(restoreLast);
    else
        runConvert();
    const qint64 spanUs = qMax<qint64>(timer.nsecsElapsed() / 1000, 1000);
    QCOMPARE(checkFiles(), restore ? 0 : paths.size());

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    int partial = 0;
    int leftoverCount = 0;
    QSet<QString> seenLeftovers;
    for (int kill = 0; kill < kills; ++kill) {
        putOriginals();
        if (restore) {
            // The last iteration left nothing to undo or remove: an empty area keeps each
            // restore's start as short as the one timed.
            QVERIFY(QDir(dir.filePath("runs")).removeRecursively());
            runConvert();
            QCOMPARE(checkFiles(), paths.size());
        }
        const qint64 killAfterUs = static_cast<qint64>(random.bounded(static_cast<quint32>(spanUs)));
        if (restore)
            runCli(restoreLast, killAfterUs);
        else
            runConvert(killAfterUs);
        const int done = checkFiles();
        if (done < 0)
            QFAIL(qPrintable(QStringLiteral("a damaged file after kill %1 (seed %2)").arg(kill).arg(seed)));
        if (done > 0 && done < paths.size())
            ++partial;
        // Several files are written at once (eight, or one per core), and groups of them are
        // finished (several at once) while one more fills: at most their temporary files remain,
        // each with the hidden name of its file. The next run removes them.
        const QStringList left = leftovers();
        int fresh = 0;
        for (const QString& name : left) {
            const bool ofAFile = std::any_of(paths.cbegin(), paths.cend(), [&](const QString& path) {
                return isReplacementName(QFileInfo(path).fileName(), name);
            });
            QVERIFY2(ofAFile, qPrintable(name));
            if (!seenLeftovers.contains(name)) {
                seenLeftovers.insert(name);
                ++fresh;
            }
        }
        QVERIFY2(fresh <= conversionWidth() + (groupsFinishedAtOnce + 1) * mostFilesFinishedTogether, qPrintable(left.join(' ')));
        leftoverCount += fresh;
        if (!restore)
            continue;
        // The killed restore's own run puts back every file it restored, and a plain restore
        // then finishes the conversion's (unless the kill came after the restore's end).
        const QString killed = unfinishedRestore();
        if (!killed.isEmpty()) {
            runCli({"restore", killed});
            QCOMPARE(checkFiles(), paths.size());
        }
        if (checkFiles() != 0)
            runCli(restoreLast);
        QCOMPARE(checkFiles(), 0);
        QCOMPARE(leftovers(), QStringList());
    }
    qInfo("%d kills (seed %u): %d in the middle of the run, %d left a temporary file", kills, seed, partial,
          leftoverCount);
    if (restore)
        return;
    // Running again after a kill finishes the job, and leaves no temporary file behind.
    runConvert();
    QCOMPARE(checkFiles(), paths.size());
    QCOMPARE(leftovers(), QStringList());
}

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
