/*
 * Checks ConvertRun on real files: what it reports, which files it refuses, what a cancel leaves
 * behind and how the budget limits the files in hand. makeFiles writes the inputs and returns the
 * jobs, which a run then works through, either blocking in exec or in the background after start,
 * awaited through its finished signal. Two tests step into the middle of a conversion through file
 * access hooks. The hooks and the budget limit live outside the run, so those tests set them
 * before it and put them back afterwards.
 */
#include "jobs/ConvertRun.h"
#include "jobs/Parallel.h"
#include "lib/FileAccess.h"
#include "lib/FileUtil.h"
#include "tests/common/EncodedText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>

using namespace EncodedText;

// Done to a listed file before the run takes it.
using Change = std::function<bool(const QString& path, const FileStamp& listed)>;
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(EStale)

// The convert run alone, on real files, blocking and in the background, without a window.
class TestConvertRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void reportsEveryFileAndTheSum_data();
    void reportsEveryFileAndTheSum();
    void refusesAFileNoLongerAsListed_data();
    void refusesAFileNoLongerAsListed();
    void cancelStopsBetweenFiles();
    void budgetBoundsFilesInHand_data();
    void budgetBoundsFilesInHand();

private:
    QVector<ConvertJob> makeFiles(int count, const QByteArray& bytes);
    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

const QString japanese = QStringLiteral("// 変換のテスト\nint x;\n");
const QByteArray emoji = QStringLiteral("// 絵文字 😀 は Shift_JIS にない\n").toUtf8();

ConvertSettings toShiftJis()
{
    return {ECharacterCode::SJIS, ELineFeedCode::LF, EBomChoice::Remove};
}

} // namespace

// Runs before each test and each data row; assigning the new folder deletes the previous one with
// its files.
void TestConvertRun::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

QVector<ConvertJob> TestConvertRun::makeFiles(int count, const QByteArray& bytes)
{
    QVector<ConvertJob> jobs;
    for (int i = 0; i < count; ++i) {
        // The number starts at 0 in each call, so the hash of the contents keeps calls with
        // different bytes apart. A second call with the same bytes in one test would overwrite the
        // first call's files.
        const QString path = dir->filePath(QString("f%1_%2.cpp").arg(jobs.size()).arg(qHash(bytes)));
        // A file that could not be written is left out, so a list shorter than `count` tells the
        // caller of the failure.
        if (put(path, bytes))
            jobs.append(ConvertJob{path, -1, -1, {}, {}, {}});
    }
    return jobs;
}

void TestConvertRun::reportsEveryFileAndTheSum_data()
{
    QTest::addColumn<bool>("background");
    QTest::addRow("exec") << false;
    QTest::addRow("start") << true;
}

void TestConvertRun::reportsEveryFileAndTheSum()
{
    QFETCH(bool, background);
    QVector<ConvertJob> jobs = makeFiles(5, encode(japanese, ECharacterCode::UTF8));
    // The file that cannot be held in Shift_JIS goes in the middle, at index 2, so the files after
    // it show that a refusal does not stop the run.
    jobs.insert(2, makeFiles(1, emoji).first());
    QCOMPARE(jobs.size(), 6);

    ConvertRun run(jobs, toShiftJis());
    // The spies are connected before the run begins, or signals sent early on would be missed.
    QSignalSpy files(&run, &ConvertRun::fileDone);
    QSignalSpy progress(&run, &ConvertRun::progress);
    QSignalSpy finished(&run, &ConvertRun::finished);
    if (background) {
        run.start();
        // Every file is synced to disk: a busy machine may take a while.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    } else {
        run.exec();
        QCOMPARE(finished.count(), 1);
    }
    const auto summary = finished.first().first().value<ConvertSummary>();
    QCOMPARE(summary.total, 6);
    QCOMPARE(summary.converted, 5);
    QCOMPARE(summary.refused, 1);
    QVERIFY(!summary.cancelled);
    QCOMPARE(files.count(), 6);
    QCOMPARE(progress.count(), 6);
    QCOMPARE(progress.last().at(0).toInt(), 6);
    QCOMPARE(progress.last().at(1).toInt(), 6);

    // In list order; the refused file keeps its bytes and says why.
    const QVector<RunFileResult> results = run.results();
    QCOMPARE(results.size(), 6);
    for (int i = 0; i < results.size(); ++i) {
        QCOMPARE(results[i].index, i);
        QCOMPARE(results[i].path, jobs[i].path);
    }
    QCOMPARE(results[2].outcome, EConvertOutcome::Refused);
    QCOMPARE(results[2].conversion.refusal, ERefusal::CannotHold);
    // Tells a refusal for the contents from one for a file that changed since it was listed.
    QCOMPARE(results[2].stale, EStale::None);
    QCOMPARE(readAllBytes(jobs[2].path), emoji);
    QCOMPARE(results[0].outcome, EConvertOutcome::Converted);
    QCOMPARE(readAllBytes(jobs[0].path), encode(japanese, ECharacterCode::SJIS));
}

void TestConvertRun::refusesAFileNoLongerAsListed_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<EStale>("stale");
    QTest::addColumn<QByteArray>("after"); // null: the file is gone
    const QByteArray edited = encode(QStringLiteral("// 編集した\n"), ECharacterCode::UTF8);
    QTest::addRow("as listed") << Change([](const QString&, const FileStamp&) { return true; })
                               << EStale::None << encode(japanese, ECharacterCode::SJIS);
    // In UTF-8 the text shrinks from 29 bytes to 16, so the size gives the edit away even if both
    // writes get the same modification time.
    QTest::addRow("rewritten") << Change([edited](const QString& path, const FileStamp&) {
        return put(path, edited);
    }) << EStale::Changed << edited;
    // Bytes and size stay the same and only the time moves, 5 seconds back: a different time alone
    // must be enough to refuse the file, even an earlier one.
    QTest::addRow("touched") << Change([](const QString& path, const FileStamp& listed) {
        QFile file(path);
        return file.open(QIODevice::ReadWrite) &&
               file.setFileTime(QDateTime::fromMSecsSinceEpoch(listed.modified - 5000),
                                QFileDevice::FileModificationTime);
    }) << EStale::Changed << encode(japanese, ECharacterCode::UTF8);
    QTest::addRow("removed") << Change([](const QString& path, const FileStamp&) {
        return QFile::remove(path);
    }) << EStale::Vanished << QByteArray();
}

void TestConvertRun::refusesAFileNoLongerAsListed()
{
    QFETCH(Change, change);
    QFETCH(EStale, stale);
    QFETCH(QByteArray, after);
    ConvertJob job = makeFiles(1, encode(japanese, ECharacterCode::UTF8)).first();
    FileStamp stamp;
    QByteArray bytes;
    // Taken after the file is written and before the row's change, the stamp stands for what a
    // listing saw.
    QCOMPARE(readForGuess(job.path, 1 << 20, 1 << 20, bytes, &stamp), EFileRefusal::None);
    job.listedSize = stamp.size;
    job.listedModified = stamp.modified;
    QVERIFY(change(job.path, stamp));

    ConvertRun run({job}, toShiftJis());
    run.exec();
    const RunFileResult result = run.results().first();
    QCOMPARE(result.stale, stale);
    QCOMPARE(result.outcome, stale == EStale::None ? EConvertOutcome::Converted : EConvertOutcome::Refused);
    // Tests for null and not for empty, since an empty array would stand for a file that exists
    // with no bytes.
    if (after.isNull())
        QVERIFY(!QFileInfo::exists(job.path));
    else
        QCOMPARE(readAllBytes(job.path), after);
}

void TestConvertRun::cancelStopsBetweenFiles()
{
    const QByteArray before = encode(japanese, ECharacterCode::UTF8);
    // More files than the groups being finished at once may hold: cancelled as the first file is
    // finished, the groups taken after it and the files not yet written are left as they were.
    const int count = groupsFinishedAtOnce * mostFilesFinishedTogether + 1;
    const QVector<ConvertJob> jobs = makeFiles(count, before);
    QCOMPARE(jobs.size(), count);
    ConvertRun run(jobs, toShiftJis());
    std::atomic_bool cancelled{false};
    FileAccessTestHooks hooks;
    hooks.atStep = [&](EReplaceStep at, const QString&) {
        // Files may be finished on several threads at once; the exchange lets only the first to
        // reach this step cancel the run.
        if (at == EReplaceStep::Written && !cancelled.exchange(true))
            run.cancel();
    };
    setFileAccessTestHooks(hooks);
    QSignalSpy finished(&run, &ConvertRun::finished);
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    // The hook refers to `run` and `cancelled` on this stack, so it is removed once the run has
    // finished and before they go.
    setFileAccessTestHooks({});

    const auto summary = finished.first().first().value<ConvertSummary>();
    QVERIFY(summary.cancelled);
    // The cancel comes when a replacement is already written, and that file is still carried
    // through to the end.
    QVERIFY(summary.converted >= 1);
    QVERIFY(summary.converted < count);
    // Files left out by the cancel have no result at all; they are not reported as refused.
    QCOMPARE(run.results().size(), summary.converted);
    // A file is either converted and reported, or not taken and untouched.
    QSet<QString> converted;
    for (const RunFileResult& result : run.results())
        converted.insert(result.path);
    for (const ConvertJob& job : jobs) {
        const QByteArray now = readAllBytes(job.path);
        QCOMPARE(now, converted.contains(job.path) ? encode(japanese, ECharacterCode::SJIS) : before);
    }
    // The replacements written for the files left are gone with them.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden).size(), count);
}

QTEST_GUILESS_MAIN(TestConvertRun)
#include "tst_convertrun.moc"

void TestConvertRun::budgetBoundsFilesInHand_data()
{
    QTest::addColumn<int>("filesInBudget"); // 0: the budget is smaller than one file
    QTest::addRow("room for two") << 2;
    QTest::addRow("room for none: one at a time") << 0;
}

// While the first file is held in its conversion until a later one waits for room, no more files
// are in hand than the budget holds; a file larger than the budget still runs, alone.
void TestConvertRun::budgetBoundsFilesInHand()
{
    QFETCH(int, filesInBudget);
    const QVector<ConvertJob> jobs = makeFiles(5, encode(japanese, ECharacterCode::UTF8));
    const qint64 size = QFileInfo(jobs.first().path).size();
    // The files are equal in size. At 29 bytes each, room for two is a limit of 58, and room for
    // none is 14, less than a single file.
    const qint64 limit = filesInBudget > 0 ? filesInBudget * size : size / 2;
    conversionBudget().setLimit(limit);
    std::atomic_int inHand{0};
    std::atomic_int mostInHand{0};
    std::atomic_bool held{false};
    // Needs no atomic: only the one thread that gets past held.exchange writes it, and it is read
    // after exec has returned.
    bool someoneWaited = false;
    FileAccessTestHooks hooks;
    hooks.atStep = [&](EReplaceStep step, const QString&) {
        // A file counts as in hand from Opened to Replaced. The count comes back down because all
        // five files convert; one refused in between would not reach Replaced.
        if (step == EReplaceStep::Replaced) {
            --inHand;
            return;
        }
        if (step != EReplaceStep::Opened)
            return;
        const int now = ++inHand;
        // Raises the maximum without a lock. If another thread changed it meanwhile, the failed
        // exchange reloads `most`, and the loop ends once `now` is no longer larger.
        for (int most = mostInHand; now > most && !mostInHand.compare_exchange_weak(most, now);) {
        }
        // Only the first file opened is held; the later ones pass straight through.
        if (held.exchange(true))
            return;
        // Held until another file waits for room: a state, not a time.
        for (int i = 0; i < 10000 && conversionBudget().waiting() == 0; ++i)
            QThread::msleep(1);
        // After about 10 seconds without a waiting file the loop gives up and this stays false, so
        // the test fails instead of hanging.
        someoneWaited = conversionBudget().waiting() > 0;
    };
    setFileAccessTestHooks(hooks);
    ConvertRun run(jobs, toShiftJis());
    const ConvertSummary summary = run.exec();
    setFileAccessTestHooks({});
    // Put back before the checks, because a failed check returns at once and would leave the small
    // limit to whatever runs next.
    conversionBudget().setLimit(defaultConversionBudget);
    QVERIFY(someoneWaited);
    QCOMPARE(summary.converted, jobs.size());
    // With room for none the bound is still 1, as an oversized file is let through when it is
    // alone.
    QVERIFY(mostInHand.load() <= qMax(1, filesInBudget));
    // Every file must have given its room back, or later runs would have less to work with.
    QCOMPARE(conversionBudget().inHand(), qint64(0));
}
