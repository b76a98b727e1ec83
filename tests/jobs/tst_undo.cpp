#include "cli/Reasons.h"
#include "jobs/ConvertRun.h"
#include "jobs/FinishingGroups.h"
#include "jobs/Restore.h"
#include "jobs/RunJournal.h"
#include "lib/FileAccess.h"
#include "lib/FileUtil.h"
#include "tests/common/EncodedText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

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
    void runOfKilledRestoreKeptWhenMakingRoom();
    void restoreIsRecordedAndCanBeUndone();
    void killedRunLeftoversRemoved_data();
    void killedRunLeftoversRemoved();
    void originalKeptByLinkWherePossible_data();
    void originalKeptByLinkWherePossible();
    void pathsShownAsGiven_data();
    void pathsShownAsGiven();
    void killedMidGroupIsUndone_data();
    void killedMidGroupIsUndone();
    void namesThatNeedEscapingAreRecorded_data();
    void namesThatNeedEscapingAreRecorded();
    void cutMarkOfARestoreMarksNothing();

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
    return {ECharacterCode::UTF8, ELineFeedCode::LF, EBomChoice::Remove};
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
    QVERIFY(journal->keep(second, originals.value(second), "never written"));
    const QString folder = runs() + QLatin1Char('/') + journal->id();
    // A third record was cut off while being written; its copy is there, its record half: in the
    // records' file, and as an earlier version wrote it.
    QVERIFY(put(folder + "/3.orig", "partial"));
    QFile records(folder + "/records");
    QVERIFY(records.open(QIODevice::Append));
    QVERIFY(records.write("{\"n\":3,\"path\":\"" + QFile::encodeName(jobs.at(2).path) + "\",\"si") > 0);
    records.close();
    QVERIFY(put(folder + "/4.orig", "partial"));
    QVERIFY(put(folder + "/4.json", "{\"path\": \"" + QFile::encodeName(jobs.at(3).path) + "\", \"si"));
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

void TestUndo::runOfKilledRestoreKeptWhenMakingRoom()
{
    const QVector<ConvertJob> jobs = makeTree();
    QCOMPARE(convert(jobs.mid(0, 2)).converted, 2);
    QCOMPARE(convert(jobs.mid(2, 2)).converted, 2);
    const QVector<RunInfo> before = listRuns(runs());
    QCOMPARE(before.size(), 2);
    const QString older = before.first().id;
    JournalProblem why;
    std::unique_ptr<RunJournal> killed =
        RunJournal::begin(ERunKind::Restore, 10, defaultRunsLimit, &why, older, runs());
    QVERIFY2(killed, qPrintable(journalText(why)));
    QVERIFY(killed->keep(jobs.first().path, "b", "a"));
    killed.release(); // killed: its end never runs
    // No room for any earlier run: the newer one goes, the one the killed restore needs stays.
    std::unique_ptr<RunJournal> next = RunJournal::begin(ERunKind::Convert, 10, 11, &why, {}, runs());
    QVERIFY2(next, qPrintable(journalText(why)));
    QStringList ids;
    for (const RunInfo& run : listRuns(runs()))
        ids << run.id;
    QVERIFY(ids.contains(older));
    QVERIFY(!ids.contains(before.last().id));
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

namespace {

// A folder's regular files and their bytes, hidden ones too.
// The files of a folder and of its folders (a run keeps its originals in some), by the way to
// them.
QMap<QString, QByteArray> filesOf(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readAllBytes(path));
    }
    return files;
}

void putFiles(const QString& folder, const QMap<QString, QByteArray>& files)
{
    for (const QString& name : filesOf(folder).keys())
        QVERIFY(QFile::remove(folder + "/" + name));
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QVERIFY(QDir(folder).mkpath(QFileInfo(it.key()).path()));
        QVERIFY(put(folder + "/" + it.key(), it.value()));
        QVERIFY(::chmod(QFile::encodeName(folder + "/" + it.key()).constData(), 0600) == 0);
    }
}

QStringList replacementsIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(".ruvex-");
}

} // namespace

void TestUndo::killedRunLeftoversRemoved_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("leftover"); // a temporary file stands beside the file at that step
    QTest::addColumn<bool>("restore");  // the restore of a conversion is killed, not the conversion
    QTest::newRow("opened") << int(EReplaceStep::Opened) << false << false;
    QTest::newRow("written") << int(EReplaceStep::Written) << true << false;
    QTest::newRow("leased") << int(EReplaceStep::Leased) << true << false;
    QTest::newRow("checked") << int(EReplaceStep::Checked) << true << false;
    // Kept by its node, the old file stays under the temporary name until it is moved into the
    // area; then no name is left.
    QTest::newRow("replaced") << int(EReplaceStep::Replaced) << true << false;
    QTest::newRow("kept") << int(EReplaceStep::Kept) << false << false;
    QTest::newRow("restore written") << int(EReplaceStep::Written) << true << true;
    // Exchanged, not yet linked: the converted file is only under the temporary name.
    QTest::newRow("restore replaced") << int(EReplaceStep::Replaced) << true << true;
    QTest::newRow("restore kept") << int(EReplaceStep::Kept) << false << true;
}

// A run killed at each step of a replacement, held there by the hook: the state at that moment
// (the tree and the run's folder) is taken and put back after the run, as a kill would leave it.
// The next run removes the temporary file its record named, and the run can still be undone; a
// killed restore's own run undoes what it did, and a plain restore then finishes it.
void TestUndo::killedRunLeftoversRemoved()
{
    QFETCH(int, step);
    QFETCH(bool, leftover);
    QFETCH(bool, restore);
    const QVector<ConvertJob> jobs = makeTree().mid(0, 1);
    const QString path = jobs.first().path;
    // What the held run finds and what it writes.
    QByteArray old = originals.value(path);
    QByteArray written = japanese.toUtf8().replace("\r\n", "\n");
    if (restore) {
        QCOMPARE(convert(jobs).converted, 1);
        std::swap(old, written);
    }
    QMap<QString, QByteArray> tree;
    QMap<QString, QByteArray> record;
    QString runFolder;
    int links = 0;
    FileAccessTestHooks hooks;
    // The file itself is not opened while leased (that would break the lease): its bytes are
    // the old ones until the replacement; so are the temporary name's after an exchange.
    hooks.atStep = [&](EReplaceStep at, const QString&) {
        // The user's file never has a second name, whatever the step.
        links = std::max<int>(links, int(identity(path).st_nlink));
        if (int(at) != step)
            return;
        for (const QString& name : QDir(dir->path()).entryList(QDir::Files | QDir::Hidden)) {
            const QString file = dir->filePath(name);
            const bool replaced = at == EReplaceStep::Replaced || at == EReplaceStep::Kept;
            if (file == path)
                tree.insert(name, replaced ? QByteArray() : old);
            else if (name.contains(".ruvex-"))
                tree.insert(name, replaced ? old : readAllBytes(file));
            else
                tree.insert(name, readAllBytes(file));
        }
        // The held run's, the newest: ids are times.
        runFolder =
            runs() + "/" + QDir(runs()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name).last();
        record = filesOf(runFolder);
    };
    setFileAccessTestHooks(hooks);
    if (restore) {
        const RestoreSummary summary = restoreRun(lastRestorableRun(runs()), defaultRunsLimit, runs());
        QCOMPARE(summary.count(ERestoreOutcome::Restored), 1);
    } else {
        QCOMPARE(convert(jobs).converted, 1);
    }
    setFileAccessTestHooks({});
    QCOMPARE(links, 1);
    QVERIFY(!runFolder.isEmpty());
    if (step >= int(EReplaceStep::Replaced))
        tree.insert(QFileInfo(path).fileName(), readAllBytes(path));
    putFiles(dir->path(), tree);
    putFiles(runFolder, record);
    // A restore killed before its end is still unfinished.
    QCOMPARE(QFileInfo::exists(runFolder + "/restoring"), restore);
    const QStringList left = replacementsIn(dir->path());
    // At the replacement an exchange leaves the old file under the temporary name, a rename none.
    if (leftover)
        QCOMPARE(left.size(), 1);
    QVERIFY(left.size() <= 1);
    if (!left.isEmpty())
        QVERIFY(isReplacementName(QFileInfo(path).fileName(), left.first()));

    const LeftoversRemoved removed = removeLeftovers(runs());
    QCOMPARE(removed.paths.size(), left.size());
    if (!left.isEmpty())
        QCOMPARE(removed.paths.first(), dir->path() + "/" + left.first());
    QCOMPARE(replacementsIn(dir->path()), QStringList());
    QCOMPARE(filesOf(dir->path()).keys(), originals.keys().replaceInStrings(dir->path() + "/", ""));
    // Looked at once.
    QCOMPARE(removeLeftovers(runs()).paths, QStringList());
    const QByteArray now = readAllBytes(path);
    QVERIFY(now == old || now == written);
    if (restore) {
        // The killed restore's own run gives the converted bytes back.
        const RunInfo killed = listRuns(runs()).last();
        QCOMPARE(killed.folder, runFolder);
        QCOMPARE(killed.kind, ERunKind::Restore);
        QVERIFY(restoreRun(killed, defaultRunsLimit, runs()).refusedToStart.isNone());
        QCOMPARE(readAllBytes(path), old);
    }
    // The file is its original or converted, and the run undoes it.
    const RunInfo killed = lastRestorableRun(runs());
    if (!killed.id.isEmpty())
        restoreRun(killed, defaultRunsLimit, runs());
    QCOMPARE(readAllBytes(path), originals.value(path));
}

void TestUndo::originalKeptByLinkWherePossible_data()
{
    QTest::addColumn<QString>("areaParent"); // empty: beside the tree, on its file system
    QTest::addColumn<bool>("otherUser");     // the file is another user's, converted by root
    QTest::newRow("same file system") << QString() << false;
    QTest::newRow("another user's file, as root") << QString() << true;
    QTest::newRow("another file system") << QStringLiteral("/dev/shm") << false;
}

// Where the area is on the file's file system, the run keeps the file's old node by a link
// (no copy of its bytes), the user's file keeps a single name, and restore puts the bytes back;
// on another file system the original is copied.
void TestUndo::originalKeptByLinkWherePossible()
{
    QFETCH(QString, areaParent);
    QFETCH(bool, otherUser);
    if (!areaParent.isEmpty()) {
        area = std::make_unique<QTemporaryDir>(areaParent + QStringLiteral("/ruvex-undo-XXXXXX"));
        if (!area->isValid() || identity(runs()).st_dev == identity(dir->path()).st_dev)
            QSKIP("no second file system to keep the area on");
    }
    if (otherUser && ::geteuid() != 0)
        QSKIP("needs root");
    const QVector<ConvertJob> jobs = makeTree();
    QMap<QString, struct stat> before;
    for (const ConvertJob& job : jobs) {
        QVERIFY(::chmod(QFile::encodeName(job.path).constData(), 0640) == 0);
        if (otherUser)
            QVERIFY(::chown(QFile::encodeName(job.path).constData(), 65534, 65534) == 0);
        before.insert(job.path, identity(job.path));
    }
    QCOMPARE(convert(jobs).converted, 4);
    const bool linked = areaParent.isEmpty();
    const RunInfo run = lastRestorableRun(runs());
    QCOMPARE(run.files.size(), 4);
    for (const RunFile& file : run.files) {
        QCOMPARE(file.linked, linked);
        const struct stat was = before.value(file.path);
        const struct stat kept = identity(run.folder + "/" + file.original);
        const struct stat now = identity(file.path);
        QCOMPARE(now.st_nlink, nlink_t(1));
        QVERIFY(now.st_ino != was.st_ino);
        QCOMPARE(now.st_uid, was.st_uid);
        // The old node itself, or a copy only the area's owner reads.
        QCOMPARE(kept.st_ino == was.st_ino, linked);
        QCOMPARE(kept.st_mode & 0777, linked ? was.st_mode & 0777 : mode_t(0600));
        QCOMPARE(kept.st_uid, linked ? was.st_uid : ::geteuid());
        QCOMPARE(readAllBytes(run.folder + "/" + file.original), originals.value(file.path));
    }
    QVERIFY(replacementsIn(dir->path()).isEmpty());
    // The area still counts what its links hold.
    EPrivateFolderProblem problem = EPrivateFolderProblem::None;
    const std::unique_ptr<PrivateFolder> kept = PrivateFolder::open(run.folder, false, &problem);
    QVERIFY(kept);
    qint64 sizes = 0;
    for (const QByteArray& bytes : qAsConst(originals))
        sizes += bytes.size();
    QVERIFY(kept->filesSize() >= sizes);

    QMap<QString, struct stat> converted;
    QMap<QString, QByteArray> convertedBytes;
    for (const ConvertJob& job : jobs) {
        converted.insert(job.path, identity(job.path));
        convertedBytes.insert(job.path, readAllBytes(job.path));
    }
    const RestoreSummary summary = restoreRun(run, defaultRunsLimit, runs());
    QVERIFY(summary.refusedToStart.isNone());
    QCOMPARE(summary.count(ERestoreOutcome::Restored), 4);
    for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
        QCOMPARE(readAllBytes(it.key()), it.value());
        QCOMPARE(identity(it.key()).st_uid, before.value(it.key()).st_uid);
        QCOMPARE(identity(it.key()).st_mode, before.value(it.key()).st_mode);
        QCOMPARE(identity(it.key()).st_nlink, nlink_t(1));
    }
    // The restore keeps what it overwrote the same way: the converted node itself, no copy.
    const RunInfo restore = listRuns(runs()).last();
    QCOMPARE(restore.id, summary.runId);
    QCOMPARE(restore.files.size(), 4);
    for (const RunFile& file : restore.files) {
        QCOMPARE(file.linked, linked);
        const struct stat was = converted.value(file.path);
        const struct stat kept = identity(restore.folder + "/" + file.original);
        QCOMPARE(kept.st_ino == was.st_ino, linked);
        QCOMPARE(kept.st_nlink, nlink_t(1));
        QCOMPARE(readAllBytes(restore.folder + "/" + file.original), convertedBytes.value(file.path));
    }
    QVERIFY(replacementsIn(dir->path()).isEmpty());
    // Undoing the restore gives the converted bytes back.
    QCOMPARE(restoreRun(restore, defaultRunsLimit, runs()).count(ERestoreOutcome::Restored), 4);
    for (auto it = convertedBytes.cbegin(); it != convertedBytes.cend(); ++it)
        QCOMPARE(readAllBytes(it.key()), it.value());
}

void TestUndo::pathsShownAsGiven_data()
{
    QTest::addColumn<QString>("workingFolder"); // the run's; "." for this process's
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("asGiven");
    QTest::newRow("from the run's folder") << "."
                                           << "tree/a.cpp" << true;
    QTest::newRow("from another folder") << "/elsewhere"
                                         << "tree/a.cpp" << false;
    QTest::newRow("a run of an earlier version") << ""
                                                 << "" << false;
    QTest::newRow("no path given") << "."
                                   << "" << false;
}

// A relative path means the same file only from the folder it was given in.
void TestUndo::pathsShownAsGiven()
{
    QFETCH(QString, workingFolder);
    QFETCH(QString, given);
    QFETCH(bool, asGiven);
    RunInfo run;
    run.workingFolder = workingFolder == "." ? QDir::currentPath() : workingFolder;
    const QString absolute = QDir::current().absoluteFilePath("tree/a.cpp");
    QCOMPARE(run.shown(absolute, given), asGiven ? given : absolute);
}

void TestUndo::namesThatNeedEscapingAreRecorded_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("quotes and backslashes") << "a\\\"b"
                                            << "say \"hi\" \\n.cpp";
    QTest::newRow("a line feed, a tab and a control character")
        << "two\nlines" << QString("tab\t%1.cpp").arg(QChar(0x01));
    QTest::newRow("Japanese and beyond the first plane")
        << QStringLiteral("日本語") << QStringLiteral("変換\U0001F600.cpp");
}

// A record names its file by path, root and temporary name: each survives its line whatever it
// holds, so the run is undone.
void TestUndo::namesThatNeedEscapingAreRecorded()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QVERIFY(QDir(dir->path()).mkpath(folder));
    const QString path = dir->path() + "/" + folder + "/" + name;
    const QByteArray bytes = encode(japanese, ECharacterCode::SJIS, false);
    QVERIFY(put(path, bytes));
    QCOMPARE(convert({ConvertJob{path, -1, -1, {}, {}}}).converted, 1);
    const RunInfo run = lastRestorableRun(runs());
    QCOMPARE(run.files.size(), 1);
    QCOMPARE(run.files.first().path, path);
    QCOMPARE(run.files.first().root, dir->path() + "/" + folder);
    QCOMPARE(run.files.first().relative, name);
    QVERIFY(isReplacementName(name, run.temporaries.value(0).name));
    QCOMPARE(restoreRun(run, defaultRunsLimit, runs()).count(ERestoreOutcome::Restored), 1);
    QCOMPARE(readAllBytes(path), bytes);
}

// A restore marks each file it replaced with a line; a kill may cut the last one short, which
// must mark no file (its first digits may be another record's number).
void TestUndo::cutMarkOfARestoreMarksNothing()
{
    const QVector<ConvertJob> jobs = makeTree();
    QCOMPARE(convert(jobs).converted, jobs.size());
    const RunInfo conversion = lastRestorableRun(runs());
    QCOMPARE(restoreRun(conversion, defaultRunsLimit, runs()).count(ERestoreOutcome::Restored), jobs.size());
    const QString marks = listRuns(runs()).last().folder + "/replaced";
    QByteArray lines = readAllBytes(marks);
    QCOMPARE(lines.count('\n'), jobs.size());
    lines.chop(1);
    QVERIFY(put(marks, lines));
    QVERIFY(::chmod(QFile::encodeName(marks).constData(), 0600) == 0);
    const RunInfo restore = listRuns(runs()).last();
    QCOMPARE(restore.kind, ERunKind::Restore);
    QCOMPARE(std::count_if(restore.files.cbegin(), restore.files.cend(),
                           [](const RunFile& f) { return f.replaced; }),
             long(jobs.size() - 1));
}

QTEST_GUILESS_MAIN(TestUndo)
void TestUndo::killedMidGroupIsUndone_data()
{
    QTest::addColumn<int>("step");
    // Before it, the files ahead of the second in its group are exchanged, the rest not yet.
    QTest::newRow("written") << int(EReplaceStep::Written);
    // Every file of the group exchanged; the first two moved into the area, the rest still under
    // their temporary names.
    QTest::newRow("kept") << int(EReplaceStep::Kept);
}

// Files finished together, killed at a step of the second one, held there by the hook: each file
// is then its original or converted, and after the next run removed the leftovers the run
// undoes every file.
void TestUndo::killedMidGroupIsUndone()
{
    QFETCH(int, step);
    const QVector<ConvertJob> jobs = makeTree();
    const QByteArray converted = japanese.toUtf8().replace("\r\n", "\n");
    QMap<QString, QByteArray> tree;
    QMap<QString, QByteArray> record;
    QString runFolder;
    std::atomic_int reached{0};
    {
        JournalProblem why;
        std::unique_ptr<RunJournal> journal =
            RunJournal::begin(ERunKind::Convert, 1 << 20, defaultRunsLimit, &why, {}, runs());
        QVERIFY(journal);
        runFolder = runs() + "/" + journal->id();
        FileAccessTestHooks hooks;
        // No file is leased at these steps: every one may be read. One group at a time, so
        // that what is read is what a kill would leave.
        FinishingGroups::setThreadsForTests(1);
        hooks.atStep = [&](EReplaceStep at, const QString&) {
            if (int(at) == step && ++reached == 2) {
                tree = filesOf(dir->path());
                record = filesOf(runFolder);
            }
        };
        setFileAccessTestHooks(hooks);
        ConvertSettings settings = toUtf8();
        settings.journal = journal.get();
        ConvertRun run(jobs, settings);
        const int converted = run.exec().converted;
        setFileAccessTestHooks({});
        FinishingGroups::setThreadsForTests(groupsFinishedAtOnce);
        QCOMPARE(converted, jobs.size());
    }
    QVERIFY(reached >= 2);
    for (const ConvertJob& job : jobs) {
        const QByteArray held = tree.value(QFileInfo(job.path).fileName());
        QVERIFY(held == originals.value(job.path) || held == converted);
    }
    putFiles(dir->path(), tree);
    putFiles(runFolder, record);
    removeLeftovers(runs());
    QCOMPARE(replacementsIn(dir->path()), QStringList());
    const RunInfo killed = lastRestorableRun(runs());
    if (!killed.id.isEmpty())
        restoreRun(killed, defaultRunsLimit, runs());
    for (const ConvertJob& job : jobs)
        QCOMPARE(readAllBytes(job.path), originals.value(job.path));
}

#include "tst_undo.moc"
