#include "jobs/ConvertRun.h"
#include "lib/FileUtil.h"
#include "tests/common/EncodedText.h"

#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace EncodedText;

// The convert run alone, on real files, blocking and in the background, without a window.
class TestConvertRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void reportsEveryFileAndTheSum_data();
    void reportsEveryFileAndTheSum();
    void cancelStopsBetweenFiles();

private:
    QVector<ConvertJob> makeFiles(int count, const QByteArray& bytes);
    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

const QString japanese = QStringLiteral("// 変換のテスト\nint x;\n");
const QByteArray emoji = QStringLiteral("// 絵文字 😀 は Shift_JIS にない\n").toUtf8();

ConvertSettings toShiftJis()
{
    return {ECharacterCode::SJIS, ELineFeedCode::LF, false};
}

} // namespace

void TestConvertRun::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

QVector<ConvertJob> TestConvertRun::makeFiles(int count, const QByteArray& bytes)
{
    QVector<ConvertJob> jobs;
    for (int i = 0; i < count; ++i) {
        const QString path = dir->filePath(QString("f%1_%2.cpp").arg(jobs.size()).arg(qHash(bytes)));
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
    jobs.insert(2, makeFiles(1, emoji).first());
    QCOMPARE(jobs.size(), 6);

    ConvertRun run(jobs, toShiftJis());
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
    const QVector<ConvertResult> results = run.results();
    QCOMPARE(results.size(), 6);
    for (int i = 0; i < results.size(); ++i) {
        QCOMPARE(results[i].index, i);
        QCOMPARE(results[i].path, jobs[i].path);
    }
    QCOMPARE(results[2].outcome, EConvertOutcome::Refused);
    QCOMPARE(results[2].conversion.refusal, ERefusal::CannotHold);
    QCOMPARE(results[2].stale, EStale::None);
    QCOMPARE(readAllBytes(jobs[2].path), emoji);
    QCOMPARE(results[0].outcome, EConvertOutcome::Converted);
    QCOMPARE(readAllBytes(jobs[0].path), encode(japanese, ECharacterCode::SJIS));
}

void TestConvertRun::cancelStopsBetweenFiles()
{
    const QByteArray before = encode(japanese, ECharacterCode::UTF8);
    const QVector<ConvertJob> jobs = makeFiles(200, before);
    QCOMPARE(jobs.size(), 200);
    ConvertRun run(jobs, toShiftJis());
    // Cancelled from the first finished file, on the thread that converted it.
    connect(
        &run, &ConvertRun::fileDone, &run, [&run] { run.cancel(); }, Qt::DirectConnection);
    QSignalSpy finished(&run, &ConvertRun::finished);
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);

    const auto summary = finished.first().first().value<ConvertSummary>();
    QVERIFY(summary.cancelled);
    QVERIFY(summary.converted >= 1);
    QVERIFY(summary.converted < 200);
    QCOMPARE(run.results().size(), summary.converted);
    // A file is either converted and reported, or not taken and untouched.
    QSet<QString> converted;
    for (const ConvertResult& result : run.results())
        converted.insert(result.path);
    for (const ConvertJob& job : jobs) {
        const QByteArray now = readAllBytes(job.path);
        QCOMPARE(now, converted.contains(job.path) ? encode(japanese, ECharacterCode::SJIS) : before);
    }
}

QTEST_GUILESS_MAIN(TestConvertRun)
#include "tst_convertrun.moc"
