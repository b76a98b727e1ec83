/*
 * Converts and restores real files in temporary directories and compares the bytes on disk before
 * and after. A test calls makeTree() to write the sources and remember their bytes in `originals`,
 * then convert() to run a conversion whose journal lies under `area`. It then hands what
 * lastRestorableRun() or listRuns() finds there to restoreRun(). The fixture's members are the
 * only state shared between these steps, and init() renews them before each test.
 */
#include "cli/Reasons.h"
#include "jobs/ConvertRun.h"
#include "jobs/Restore.h"
#include "jobs/RunJournal.h"
#include "lib/FileUtil.h"
#include "tests/common/EncodedText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace EncodedText;

// A run keeps what it overwrote in the restore area; a restore puts it back, but never over a
// later edit.
class TestUndo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void restoresByteForByteWithIdentity();
    void fileEditedAfterTheRunIsNamedAndKept();
    void killedRunIsUndoneFromItsRecord();
    void fullAreaRefusesTheRun();
    void oldRunsMakeRoom();
    void restoreIsRecordedAndCanBeUndone();

private:
    QVector<ConvertJob> makeTree();
    ConvertSummary convert(const QVector<ConvertJob>& jobs, qint64 limit = defaultRunsLimit);
    QString runs() const { return area->path(); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QTemporaryDir> area;
    // Path to the bytes makeTree() wrote there, the reference each restored file is compared with.
    QMap<QString, QByteArray> originals;
};

namespace {

// Both halves of a conversion show in this text: the kanji and kana change with the code, the
// CRLFs with the line feed setting.
const QString japanese = QStringLiteral("// 変換のテスト\r\nint x;\r\n");

ConvertSettings toUtf8()
{
    return {ECharacterCode::UTF8, ELineFeedCode::LF, false};
}

struct stat identity(const QString& path)
{
    struct stat s = {};
    ::stat(QFile::encodeName(path).constData(), &s);
    return s;
}

} // namespace

// Qt Test calls this before each test function. Assigning new directories deletes the previous
// ones, so no test finds another's runs when it asks for the last one.
void TestUndo::init()
{
    dir = std::make_unique<QTemporaryDir>();
    area = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid() && area->isValid());
    originals.clear();
}

QVector<ConvertJob> TestUndo::makeTree()
{
    QVector<ConvertJob> jobs;
    const ECharacterCode codes[] = {ECharacterCode::SJIS, ECharacterCode::EUC, ECharacterCode::JIS,
                                    ECharacterCode::UTF16LE};
    // The order matters to the tests that pick files by index: at(0) is Shift-JIS, at(1) EUC,
    // at(2) JIS. The code's number in the file name keeps the paths apart.
    for (ECharacterCode code : codes) {
        const QString path = dir->filePath(QStringLiteral("f%1.cpp").arg(static_cast<int>(code)));
        const QByteArray bytes = encode(japanese, code, code == ECharacterCode::UTF16LE);
        put(path, bytes);
        originals.insert(path, bytes);
        jobs.append(ConvertJob{path, -1, -1, {}, {}});
    }
    return jobs;
}

ConvertSummary TestUndo::convert(const QVector<ConvertJob>& jobs, qint64 limit)
{
    JournalProblem why;
    QStringList paths;
    for (const ConvertJob& job : jobs)
        paths << job.path;
    // The space needed is worked out from all the files before the first is touched. A refused
    // journal gives an empty summary, which callers see as a total of 0.
    std::unique_ptr<RunJournal> journal =
        RunJournal::begin(ERunKind::Convert, sizeOfFiles(paths), limit, &why, {}, runs());
    if (!journal)
        return ConvertSummary{};
    ConvertSettings settings = toUtf8();
    // The settings only borrow the journal. It is declared before the run and so destroyed after
    // it.
    settings.journal = journal.get();
    ConvertRun run(jobs, settings);
    return run.exec();
}

void TestUndo::restoresByteForByteWithIdentity()
{
    const QVector<ConvertJob> jobs = makeTree();
    // Set before the conversion, so that the mode has to survive both the rewrite and the restore.
    QVERIFY(::chmod(QFile::encodeName(jobs.first().path).constData(), 0640) == 0);
    const struct stat before = identity(jobs.first().path);
    QCOMPARE(convert(jobs).converted, 4);
    // The text is 31 bytes as UTF-8 with CRLF and 29 with LF. Checking this first shows that the
    // file really changed, without which the restore below would prove nothing.
    QCOMPARE(readAllBytes(jobs.first().path), japanese.toUtf8().replace("\r\n", "\n"));

    const RunInfo last = lastRestorableRun(runs());
    QCOMPARE(last.files.size(), 4);
    const RestoreSummary summary = restoreRun(last, defaultRunsLimit, runs());
    QVERIFY(summary.refusedToStart.isNone());
    QCOMPARE(summary.count(ERestoreOutcome::Restored), 4);
    for (auto it = originals.cbegin(); it != originals.cend(); ++it)
        QCOMPARE(readAllBytes(it.key()), it.value());
    const struct stat after = identity(jobs.first().path);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // Nothing is left to undo.
    QVERIFY(lastRestorableRun(runs()).id.isEmpty());
}

void TestUndo::fileEditedAfterTheRunIsNamedAndKept()
{
    const QVector<ConvertJob> jobs = makeTree();
    QCOMPARE(convert(jobs).converted, 4);
    const QByteArray edited = "// edited after the run\n";
    // The new content matches neither the original nor the converted bytes, so the restore can
    // tell that someone else wrote it.
    QVERIFY(put(jobs.at(1).path, edited));

    const RestoreSummary summary = restoreRun(lastRestorableRun(runs()), defaultRunsLimit, runs());
    QCOMPARE(summary.count(ERestoreOutcome::Restored), 3);
    QCOMPARE(summary.count(ERestoreOutcome::ChangedSince), 1);
    for (const RestoreResult& r : summary.results) {
        if (r.outcome == ERestoreOutcome::ChangedSince) {
            QCOMPARE(r.path, jobs.at(1).path);
            // In ruvex-cli's words, as `restore` prints it.
            QCOMPARE(restoreOutcomeText(r), QString("not restored: changed after the run; kept as it is"));
        }
    }
    QCOMPARE(readAllBytes(jobs.at(1).path), edited);
    QCOMPARE(readAllBytes(jobs.at(0).path), originals.value(jobs.at(0).path));
}

void TestUndo::killedRunIsUndoneFromItsRecord()
{
    const QVector<ConvertJob> jobs = makeTree();
    JournalProblem why;
    // The journal is opened here and not through convert(), which would destroy it on return and
    // so end the run properly.
    std::unique_ptr<RunJournal> journal =
        RunJournal::begin(ERunKind::Convert, 1 << 20, defaultRunsLimit, &why, {}, runs());
    QVERIFY2(journal, qPrintable(journalText(why)));
    ConvertSettings settings = toUtf8();
    settings.journal = journal.get();
    {
        // One file converted, then the run stops as a kill would stop it.
        ConvertRun run(jobs.mid(0, 1), settings);
        QCOMPARE(run.exec().converted, 1);
    }
    // The second file's record was written, but the kill came before its replacement.
    const QString second = jobs.at(1).path;
    // The file on disk still holds its original bytes, since only the record is made. That is why
    // the restore counts it as AlreadyOriginal and not as Restored.
    QVERIFY(journal->keep(second, originals.value(second), "never written"));
    const QString folder = runs() + QLatin1Char('/') + journal->id();
    // A third record was cut off while being written; its copy is there, its record half.
    QVERIFY(put(folder + "/3.orig", "partial"));
    // The JSON breaks off inside a key, so it cannot be parsed; the run must then list two files,
    // not three.
    QVERIFY(put(folder + "/3.json", "{\"path\": \"" + QFile::encodeName(jobs.at(2).path) + "\", \"si"));
    journal.release(); // killed: nothing runs at the end of it

    const RunInfo killed = lastRestorableRun(runs());
    QCOMPARE(killed.id, QFileInfo(folder).fileName());
    QCOMPARE(killed.files.size(), 2);
    const RestoreSummary summary = restoreRun(killed, defaultRunsLimit, runs());
    QCOMPARE(summary.count(ERestoreOutcome::Restored), 1);
    QCOMPARE(summary.count(ERestoreOutcome::AlreadyOriginal), 1);
    for (auto it = originals.cbegin(); it != originals.cend(); ++it)
        QCOMPARE(readAllBytes(it.key()), it.value());
}

void TestUndo::fullAreaRefusesTheRun()
{
    const QVector<ConvertJob> jobs = makeTree();
    JournalProblem why;
    QVERIFY(!RunJournal::begin(ERunKind::Convert, 4096, 1024, &why, {}, runs()));
    QCOMPARE(why.kind, EJournalProblem::OverLimit);
    QCOMPARE(why.needed, qint64(4096));
    QCOMPARE(why.available, qint64(1024));
    QCOMPARE(journalText(why),
             QString("the originals need 1 MiB, more than the restore area's limit of 1 MiB"));
    // The limit of 4 EiB is above the 1 EiB asked for, so only the disk's free space can be the
    // obstacle. The cast comes before the shift because an int cannot be shifted that far.
    const JournalProblem disk = RunJournal::roomProblem(qint64(1) << 60, qint64(1) << 62, runs());
    QCOMPARE(disk.kind, EJournalProblem::NoRoom);
    QVERIFY(journalText(disk).contains("are free in"));
    // The Shift-JIS file alone takes 25 bytes, already more than the limit of 16.
    QCOMPARE(convert(jobs, 16).total, 0); // refused before any file
    for (auto it = originals.cbegin(); it != originals.cend(); ++it)
        QCOMPARE(readAllBytes(it.key()), it.value());
    QVERIFY(QDir(runs()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

void TestUndo::oldRunsMakeRoom()
{
    const QVector<ConvertJob> jobs = makeTree();
    QCOMPARE(convert(jobs.mid(0, 2)).converted, 2);
    QCOMPARE(convert(jobs.mid(2, 2)).converted, 2);
    QCOMPARE(listRuns(runs()).size(), 2);
    // Room for one run only: the oldest goes.
    const QVector<RunInfo> kept = listRuns(runs());
    // Bytes the newer run takes up, records included. Were it 400, the limit below would be 500:
    // that run and the 10 bytes asked for fit, but the older run does not fit in the 90 left.
    qint64 newest = 0;
    for (const QFileInfo& f : QDir(kept.last().folder).entryInfoList(QDir::Files))
        newest += f.size();
    JournalProblem why;
    std::unique_ptr<RunJournal> third =
        RunJournal::begin(ERunKind::Convert, 10, newest + 100, &why, {}, runs());
    QVERIFY2(third, qPrintable(journalText(why)));
    // The contents are arbitrary, as only the list of runs is checked afterwards.
    QVERIFY(third->keep(jobs.first().path, "a", "b"));
    const QVector<RunInfo> now = listRuns(runs());
    QCOMPARE(now.size(), 2);
    // The list runs from oldest to newest, so the former last entry coming first shows that the
    // older run was the one dropped.
    QCOMPARE(now.first().id, kept.last().id);
}

void TestUndo::restoreIsRecordedAndCanBeUndone()
{
    const QVector<ConvertJob> jobs = makeTree();
    QCOMPARE(convert(jobs).converted, 4);
    // Read now, because the restore overwrites these bytes and the last check needs them.
    const QByteArray converted = readAllBytes(jobs.first().path);
    const RunInfo run = lastRestorableRun(runs());
    const RestoreSummary undo = restoreRun(run, defaultRunsLimit, runs());
    QCOMPARE(undo.count(ERestoreOutcome::Restored), 4);

    const QVector<RunInfo> all = listRuns(runs());
    QCOMPARE(all.size(), 2);
    QVERIFY(all.first().restored);
    QCOMPARE(all.last().kind, ERunKind::Restore);
    // The restore is a run of its own and names the run it undid, which is itself marked as
    // restored.
    QCOMPARE(all.last().restores, run.id);
    // Restoring the restore brings the conversion back.
    QCOMPARE(restoreRun(all.last(), defaultRunsLimit, runs()).count(ERestoreOutcome::Restored), 4);
    QCOMPARE(readAllBytes(jobs.first().path), converted);
}

QTEST_GUILESS_MAIN(TestUndo)
#include "tst_undo.moc"
