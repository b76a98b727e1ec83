#include "jobs/RunJournal.h"

#include "engine/Encoding.h"
#include "lib/FileAccess.h"
#include "lib/Sha256.h"

#include <QJsonArray>
#include <QSet>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <limits>
#include <map>

namespace {

const char headerName[] = "run.json";
// In a restore's folder while it has not gone through all its files.
const char unfinishedName[] = "restoring";
// In a run's folder once it ended, or its leftovers were removed.
const char endedName[] = "ended";
// The records, a line each, numbered: a later line of a number stands for an earlier one.
// Earlier versions wrote each record N as a file N.json, which is read as well.
const char recordsName[] = "records";
// A restore's records whose files were replaced, a number a line; a line a kill cut short has no
// line feed and marks nothing. Earlier versions put N.done beside record N.
const char replacedName[] = "replaced";
const char replacedSuffix[] = ".done";
// The originals of records 64k to 64k + 63 are kept in the folder o<k> of the run's folder: a
// folder of tens of thousands of names makes each name added to it slow. The header tells it;
// earlier versions kept every original in the run's folder itself.
const char originalFoldersKey[] = "originalFolders";
constexpr int originalsPerFolder = 64;

QString originalName(int n)
{
    return QString::number(n) + QStringLiteral(".orig");
}

QString originalFolderName(int n)
{
    return QStringLiteral("o") + QString::number(n / originalsPerFolder);
}

QJsonObject readObject(const PrivateFolder& folder, const QString& name)
{
    QByteArray bytes;
    if (!folder.read(name, bytes))
        return {};
    return QJsonDocument::fromJson(bytes).object();
}

QString kindName(ERunKind kind)
{
    return kind == ERunKind::Restore ? QStringLiteral("restore") : QStringLiteral("convert");
}

// Only the run's own regular files are read: a link, FIFO or device in it is skipped. Without
// `withFiles` its records are left unread: a full area holds tens of thousands of them.
RunInfo readRun(const PrivateFolder& folder, const QString& id, bool withFiles = true)
{
    RunInfo run;
    run.id = id;
    run.folder = folder.path();
    const QJsonObject header = readObject(folder, QLatin1String(headerName));
    if (header.isEmpty()) {
        run.id.clear();
        return run;
    }
    run.kind = header.value(QLatin1String("kind")).toString() == QLatin1String("restore") ? ERunKind::Restore
                                                                                          : ERunKind::Convert;
    run.started = QDateTime::fromString(header.value(QLatin1String("started")).toString(), Qt::ISODateWithMs);
    run.restores = header.value(QLatin1String("restores")).toString();
    run.workingFolder = header.value(QLatin1String("cwd")).toString();
    for (const QJsonValue& root : header.value(QLatin1String("roots")).toArray())
        run.roots << root.toString();
    const QJsonObject identities = header.value(QLatin1String("rootIds")).toObject();
    for (auto it = identities.begin(); it != identities.end(); ++it)
        run.rootIdentities.insert(it.key(), it.value().toString().toLatin1());
    run.marksReplaced = header.value(QLatin1String("marks")).toBool();
    const bool inFolders = header.value(QLatin1String(originalFoldersKey)).toInt() == originalsPerFolder;
    if (!withFiles) {
        run.restoreUnfinished =
            run.kind == ERunKind::Restore && folder.hasFile(QLatin1String(unfinishedName));
        run.ended = folder.hasFile(QLatin1String(endedName));
        return run;
    }
    const QStringList names = folder.fileNames();
    run.restoreUnfinished = run.kind == ERunKind::Restore && names.contains(QLatin1String(unfinishedName));
    // By number, in the order they were written.
    std::map<int, QJsonObject> records;
    for (const QString& name : names) {
        bool number = false;
        const int n = name.endsWith(QLatin1String(".json")) ? name.chopped(5).toInt(&number) : 0;
        if (number && n > 0)
            records[n] = readObject(folder, name);
    }
    QByteArray lines;
    if (names.contains(QLatin1String(recordsName)) &&
        folder.read(QLatin1String(recordsName), lines, std::numeric_limits<int>::max() / 2)) {
        // A line a kill cut short is no record; nor is one without its number.
        for (const QByteArray& line : lines.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            const int n = o.value(QLatin1String("n")).toInt();
            if (n > 0)
                records[n] = o;
        }
    }
    run.ended = names.contains(QLatin1String(endedName));
    QSet<int> replaced;
    QByteArray marks;
    if (names.contains(QLatin1String(replacedName)) &&
        folder.read(QLatin1String(replacedName), marks, std::numeric_limits<int>::max() / 2)) {
        const QList<QByteArray> lines = marks.split('\n');
        // The last piece follows the last line feed: empty, or cut short.
        for (int i = 0; i + 1 < lines.size(); ++i) {
            bool number = false;
            const int n = lines.at(i).toInt(&number);
            if (number && n > 0)
                replaced.insert(n);
        }
    }
    for (const auto& numbered : records) {
        const QString name = QString::number(numbered.first);
        const QJsonObject& o = numbered.second;
        const QString temporary = o.value(QLatin1String("temporary")).toString();
        if (!temporary.isEmpty())
            run.temporaries.append(RunTemporary{o.value(QLatin1String("root")).toString(),
                                                o.value(QLatin1String("relative")).toString(), temporary,
                                                o.value(QLatin1String("given")).toString()});
        RunFile file;
        file.path = o.value(QLatin1String("path")).toString();
        file.root = o.value(QLatin1String("root")).toString();
        file.relative = o.value(QLatin1String("relative")).toString();
        file.size = static_cast<qint64>(o.value(QLatin1String("size")).toDouble(-1));
        file.oldHash = o.value(QLatin1String("old")).toString().toLatin1();
        file.newHash = o.value(QLatin1String("new")).toString().toLatin1();
        file.time = QDateTime::fromString(o.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
        file.original =
            inFolders ? originalFolderName(numbered.first) + QLatin1Char('/') + originalName(numbered.first)
                      : originalName(numbered.first);
        file.linked = o.value(QLatin1String("kept")).toString() == QLatin1String("link");
        file.temporary = temporary;
        file.given = o.value(QLatin1String("given")).toString();
        file.replaced =
            replaced.contains(numbered.first) || names.contains(name + QLatin1String(replacedSuffix));
        // A record that is not whole names no file to restore.
        if (file.path.isEmpty() || file.oldHash.isEmpty() || file.newHash.isEmpty() || file.size < 0)
            continue;
        run.files.append(file);
    }
    return run;
}

QVector<RunInfo> readRuns(const PrivateFolder& area, bool withFiles = true)
{
    QVector<RunInfo> runs;
    // Ids are times to the millisecond: their order is the order of the runs.
    for (const QString& name : area.folderNames()) {
        EPrivateFolderProblem problem = EPrivateFolderProblem::None;
        const std::unique_ptr<PrivateFolder> folder = area.child(name, false, &problem);
        if (!folder) {
            RunInfo refused;
            refused.id = name;
            refused.folder = area.path() + QLatin1Char('/') + name;
            refused.untrusted = problem == EPrivateFolderProblem::None ? EPrivateFolderProblem::CannotOpen : problem;
            runs.append(refused);
            continue;
        }
        RunInfo run = readRun(*folder, name, withFiles);
        if (!run.id.isEmpty())
            runs.append(run);
    }
    for (const RunInfo& run : qAsConst(runs)) {
        if (run.kind != ERunKind::Restore || run.untrusted != EPrivateFolderProblem::None)
            continue;
        for (RunInfo& undone : runs) {
            if (undone.id != run.restores)
                continue;
            if (run.restoreUnfinished)
                undone.restoreUnfinished = true;
            else
                undone.restored = true;
        }
    }
    // A restore that ended makes an earlier one killed of no matter.
    for (RunInfo& run : runs) {
        if (run.restored)
            run.restoreUnfinished = false;
    }
    return runs;
}

std::function<void()>& journalStartHook()
{
    static std::function<void()> hook;
    return hook;
}

JournalProblem untrustedProblem(EPrivateFolderProblem problem, const QString& folder)
{
    JournalProblem p;
    p.kind = problem == EPrivateFolderProblem::CannotMake ? EJournalProblem::CannotMakeArea
                                                          : EJournalProblem::Untrusted;
    p.folder = folder;
    p.untrusted = problem;
    return p;
}

} // namespace

QString runsFolder()
{
    const QString chosen = qEnvironmentVariable("RUVEX_RUNS_DIR");
    if (!chosen.isEmpty())
        return chosen;
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    QString state = QStandardPaths::writableLocation(QStandardPaths::GenericStateLocation);
#elif defined(Q_OS_WIN)
    // %LOCALAPPDATA%
    QString state = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The base directory specification: a relative value is ignored.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
#endif
    return state + QStringLiteral("/ruvex/runs");
}

QVector<RunInfo> listRuns(const QString& folder, EPrivateFolderProblem* areaProblem)
{
    EPrivateFolderProblem problem = EPrivateFolderProblem::None;
    const std::unique_ptr<PrivateFolder> area = PrivateFolder::open(folder, false, &problem);
    if (areaProblem)
        *areaProblem = QFileInfo::exists(folder) || QFileInfo(folder).isSymLink() ? problem
                                                                                   : EPrivateFolderProblem::None;
    return area ? readRuns(*area) : QVector<RunInfo>();
}

QStringList filesNotYetRestored(const RunInfo& run, const QVector<RunInfo>& runs)
{
    QSet<QString> done;
    for (const RunInfo& restore : runs) {
        if (restore.kind == ERunKind::Restore && restore.restores == run.id) {
            for (const RunFile& file : restore.files) {
                if (file.replaced || !restore.marksReplaced)
                    done.insert(file.path);
            }
        }
    }
    QStringList remaining;
    for (const RunFile& file : run.files) {
        if (!done.contains(file.path))
            remaining << file.path;
    }
    return remaining;
}

RunInfo lastRestorableRun(const QString& folder)
{
    const QVector<RunInfo> runs = listRuns(folder);
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        if (it->kind == ERunKind::Convert && !it->restored && !it->files.isEmpty() &&
            it->untrusted == EPrivateFolderProblem::None)
            return *it;
    }
    return {};
}

JournalProblem RunJournal::roomProblem(qint64 needed, qint64 limit, const QString& folder)
{
    // Even an empty area could not hold this much, so dropping old runs would not help.
    if (needed > limit)
        return JournalProblem{EJournalProblem::OverLimit, needed, limit, folder};
    // The free space of the disk that holds the area, or of the nearest folder above it.
    QString existing = folder;
    // The area may not exist before the first run. The climb also ends where a path is its own
    // parent, as at the root.
    while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    QStorageInfo storage(existing);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < needed)
        return JournalProblem{EJournalProblem::NoRoom, needed, storage.bytesAvailable(), folder};
    return {};
}

void setJournalStartHook(const std::function<void()>& hook)
{
    journalStartHook() = hook;
}

std::unique_ptr<RunJournal> RunJournal::begin(ERunKind kind, qint64 needed, qint64 limit, JournalProblem* why,
                                              const QString& restores, const QString& folder)
{
    if (const std::function<void()>& hook = journalStartHook())
        hook();
    const auto fail = [&](const JournalProblem& problem) {
        if (why)
            *why = problem;
        return nullptr;
    };
    // A restore is never refused for the limit alone: it would leave the files as the run made them.
    JournalProblem room = roomProblem(needed, kind == ERunKind::Restore ? std::max(needed, limit) : limit, folder);
    if (!room.isNone())
        return fail(room);
    EPrivateFolderProblem problem = EPrivateFolderProblem::None;
    std::unique_ptr<PrivateFolder> area = PrivateFolder::open(folder, true, &problem);
    if (!area)
        return fail(untrustedProblem(problem, folder));
    // The oldest runs go first, until this one fits within the limit; never one still needed.
    // A restore drops none: newer runs than the one it undoes are still the user's to undo.
    // Their heads tell the rest; each run waits for this, in the window too.
    const QVector<RunInfo> runs = kind == ERunKind::Restore ? QVector<RunInfo>() : readRuns(*area, false);
    QSet<QString> needs;
    if (!restores.isEmpty())
        needs.insert(restores);
    for (const RunInfo& run : runs) {
        if (run.restoreUnfinished) {
            needs.insert(run.id);
            if (run.kind == ERunKind::Restore)
                needs.insert(run.restores);
        }
    }
    qint64 used = 0;
    QVector<qint64> sizes;
    for (const RunInfo& run : runs) {
        std::unique_ptr<PrivateFolder> kept = area->child(run.id, false, nullptr);
        sizes.append(kept ? kept->filesSize() : 0);
        used += sizes.last();
    }
    for (int i = 0; i < runs.size() && used + needed > limit; ++i) {
        const RunInfo& run = runs.at(i);
        if (run.untrusted != EPrivateFolderProblem::None || needs.contains(run.id))
            continue;
        std::unique_ptr<PrivateFolder> kept = area->child(run.id, false, nullptr);
        if (!kept || kept->lockedElsewhere())
            continue;
        kept.reset();
        if (area->removeChild(run.id))
            used -= sizes.at(i);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QString id = now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    std::unique_ptr<PrivateFolder> made;
    for (int n = 2; !(made = area->makeChild(id)); ++n) {
        if (n > 100)
            return fail(JournalProblem{EJournalProblem::CannotMakeFolder, 0, 0, folder});
        id = now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QStringLiteral("-%1").arg(n);
    }
    // Held while the run goes on, so no other run drops it or takes its files for a killed run's;
    // another process may be looking at it for a moment.
    for (int tries = 0; !made->lock() && tries < 200; ++tries)
        QThread::msleep(5);
    std::unique_ptr<RunJournal> journal(new RunJournal);
    journal->runId = id;
    journal->kind = kind;
    journal->restores = restores;
    journal->header = QJsonObject{{QStringLiteral("kind"), kindName(kind)},
                                  {QStringLiteral("started"), now.toString(Qt::ISODateWithMs)},
                                  {QStringLiteral("cwd"), QDir::currentPath()},
                                  {QLatin1String(originalFoldersKey), originalsPerFolder}};
    if (!restores.isEmpty())
        journal->header.insert(QStringLiteral("restores"), restores);
    if (kind == ERunKind::Restore)
        journal->header.insert(QStringLiteral("marks"), true);
    // A restore's mark before its header: killed between the two, it must not read as one that
    // ended, which would tell its run restored with none of its files put back.
    const bool written =
        (kind != ERunKind::Restore || made->write(QLatin1String(unfinishedName), {}, true)) &&
        made->write(QLatin1String(headerName), QJsonDocument(journal->header).toJson(QJsonDocument::Compact),
                    true);
    if (!written) {
        made.reset();
        area->removeChild(id);
        return fail(JournalProblem{EJournalProblem::CannotWrite, 0, 0, folder});
    }
    journal->run = std::move(made);
    journal->area = std::move(area);
    return journal;
}

RunJournal::~RunJournal()
{
    // A conversion that rewrote nothing has nothing to undo; a restore stays, as it tells that
    // its run was undone.
    if (!area || !run)
        return; // never begun
    if (count == 0 && kind == ERunKind::Convert) {
        run.reset();
        area->removeChild(runId);
    } else {
        // The originals moved into the area since the last sync are there for good before the
        // run reads as ended, whose leftovers are no longer looked at.
        for (const auto& folder : originalFolders) {
            if (folder.second)
                folder.second->sync();
        }
        run->write(QLatin1String(endedName), {}, false);
    }
}

void RunJournal::replaced(const QString& path)
{
    int record = 0;
    {
        std::lock_guard<std::mutex> lock(headerLock);
        record = records.value(path);
    }
    if (record > 0)
        run->append(QLatin1String(replacedName), QByteArray::number(record) + '\n', false);
}

void RunJournal::finish()
{
    if (kind != ERunKind::Restore)
        return;
    run->remove(QLatin1String(unfinishedName));
    // Earlier restores of the same run that were killed are ended by this one.
    for (const QString& name : area->folderNames()) {
        std::unique_ptr<PrivateFolder> other = area->child(name, false, nullptr);
        if (name == runId || !other || other->lockedElsewhere() || !other->hasFile(QLatin1String(unfinishedName)))
            continue;
        if (readObject(*other, QLatin1String(headerName)).value(QLatin1String("restores")).toString() == restores)
            other->remove(QLatin1String(unfinishedName));
    }
}

bool RunJournal::recordRoot(const QString& root, const QByteArray& identity)
{
    std::lock_guard<std::mutex> lock(headerLock);
    if (roots.contains(root))
        return true;
    roots << root;
    header.insert(QStringLiteral("roots"), QJsonArray::fromStringList(roots));
    if (!identity.isEmpty()) {
        rootIdentities.insert(root, QString::fromLatin1(identity));
        header.insert(QStringLiteral("rootIds"), rootIdentities);
    }
    return run->write(QLatin1String(headerName), QJsonDocument(header).toJson(QJsonDocument::Compact), true);
}

bool RunJournal::keep(const QString& path, const QByteArray& before, const QByteArray& after)
{
    const QFileInfo info(path);
    const std::shared_ptr<const ListedFolder> own = ListedFolder::open(info.absolutePath());
    return keepHashed(info.absolutePath(), own ? own->identity() : QByteArray(), info.fileName(), before,
                      hashOf(after));
}

PrivateFolder* RunJournal::originalsFolder(int n)
{
    std::lock_guard<std::mutex> lock(originalsLock);
    std::unique_ptr<PrivateFolder>& folder = originalFolders[n / originalsPerFolder];
    if (!folder)
        folder = run->child(originalFolderName(n), true, nullptr);
    return folder.get();
}

namespace {

// One record's line of JSON, written here rather than through Qt's JSON objects, which took a
// tenth of a run's time; it is read as any JSON. Strings are escaped as JSON asks.
class RecordLine
{
public:
    RecordLine() { bytes.reserve(512); }

    RecordLine& add(const char* key, const QString& value)
    {
        start(key);
        bytes += '"';
        for (const char c : value.toUtf8()) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                bytes += '\\';
                bytes += c;
            } else if (u < 0x20) {
                static const char hex[] = "0123456789abcdef";
                bytes += "\\u00";
                bytes += hex[u >> 4];
                bytes += hex[u & 15];
            } else {
                bytes += c;
            }
        }
        bytes += '"';
        return *this;
    }

    RecordLine& add(const char* key, qint64 value)
    {
        start(key);
        bytes += QByteArray::number(value);
        return *this;
    }

    QByteArray finish() { return bytes + "}\n"; }

private:
    void start(const char* key)
    {
        bytes += bytes.isEmpty() ? "{\"" : ",\"";
        bytes += key;
        bytes += "\":";
    }

    QByteArray bytes;
};

} // namespace

bool RunJournal::addRecord(const QByteArray& line, bool durable)
{
    return run->append(QLatin1String(recordsName), line, durable);
}

bool RunJournal::addRecords(const QByteArray& records)
{
    return addRecord(records, false);
}

int RunJournal::announce(const QString& root, const QByteArray& rootIdentity, const QString& relative,
                         const QString& temporary, const QString& given)
{
    if (!recordRoot(root, rootIdentity))
        return 0;
    const int n = ++next;
    RecordLine record;
    record.add("n", n).add("root", root).add("relative", relative).add("temporary", temporary);
    if (!given.isEmpty())
        record.add("given", given);
    return addRecord(record.finish(), false) ? n : 0;
}

bool RunJournal::keepHashed(const QString& root, const QByteArray& rootIdentity, const QString& relative,
                            const QByteArray& before, const QByteArray& afterHash, int record,
                            const QString& temporary, OpenedFile* file, const QString& given,
                            QByteArray* deferred)
{
    // The roots a record may name are in the header before any record names one.
    if (!recordRoot(root, rootIdentity))
        return false;
    const int n = record > 0 ? record : ++next;
    PrivateFolder* const into = originalsFolder(n);
    if (!into)
        return false;
    // A link needs the replacement's name recorded: a kill may leave the original under it.
    const bool link = file && !temporary.isEmpty() && file->canKeepOldIn(*into);
    if (!link && !into->write(originalName(n), before, true))
        return false;
    const QString path = root.endsWith(QLatin1Char('/')) ? root + relative : root + QLatin1Char('/') + relative;
    RecordLine kept;
    kept.add("n", n)
        .add("path", path)
        .add("root", root)
        .add("relative", relative)
        .add("size", before.size())
        .add("old", QString::fromLatin1(hashOf(before)))
        .add("new", QString::fromLatin1(afterHash))
        .add("time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    if (!temporary.isEmpty())
        kept.add("temporary", temporary);
    if (!given.isEmpty())
        kept.add("given", given);
    kept.add("kept", link ? QStringLiteral("link") : QStringLiteral("copy"));
    // Synced with the new contents where one sync of their file system holds both: the same for
    // every file on the run folder's file system, so asked once.
    bool later = false;
    if (link && file->canKeepOldIn(*run)) {
        std::call_once(runSyncAsked, [&] { runSyncedWhole = file->syncCoversKeeping(*run); });
        later = runSyncedWhole;
    }
    if (later && deferred) {
        *deferred = kept.finish();
    } else if (!addRecord(kept.finish(), !later)) {
        // An announced record still names the replacement, to be removed after a kill.
        if (record == 0 && !link)
            into->remove(originalName(n));
        return false;
    }
    if (link)
        file->keepOldIn(*into, originalName(n), later ? run.get() : nullptr);
    if (kind == ERunKind::Restore) {
        std::lock_guard<std::mutex> lock(headerLock);
        records.insert(path, n);
    }
    ++count;
    return true;
}

std::unique_ptr<KeptRun> KeptRun::open(const QString& id, const QString& folder, JournalProblem* why)
{
    EPrivateFolderProblem problem = EPrivateFolderProblem::None;
    const std::unique_ptr<PrivateFolder> area = PrivateFolder::open(folder, false, &problem);
    std::unique_ptr<PrivateFolder> opened = area ? area->child(id, false, &problem) : nullptr;
    if (!opened) {
        if (why)
            *why = untrustedProblem(problem, area ? folder + QLatin1Char('/') + id : folder);
        return nullptr;
    }
    std::unique_ptr<KeptRun> kept(new KeptRun);
    kept->run = readRun(*opened, id);
    kept->folder = std::move(opened);
    if (kept->run.id.isEmpty()) {
        if (why)
            *why = untrustedProblem(EPrivateFolderProblem::CannotOpen, folder + QLatin1Char('/') + id);
        return nullptr;
    }
    return kept;
}

namespace {

// The folder that holds `file`'s original (the run's own, or one in it, made with `make`) and
// the original's name there; a null folder when it is not there.
struct OriginalPlace
{
    PrivateFolder* folder = nullptr;
    QString name;
    std::unique_ptr<PrivateFolder> held;
};

// The folder in the run's that holds `file`'s original (empty: the run's own), and its name.
std::pair<QString, QString> originalWay(const RunFile& file)
{
    const int slash = file.original.indexOf(QLatin1Char('/'));
    return {slash < 0 ? QString() : file.original.left(slash), file.original.mid(slash + 1)};
}

OriginalPlace originalPlace(PrivateFolder& run, const RunFile& file, bool make)
{
    OriginalPlace place;
    const auto way = originalWay(file);
    place.name = way.second;
    if (way.first.isEmpty()) {
        place.folder = &run;
    } else {
        place.held = run.child(way.first, make, nullptr);
        place.folder = place.held.get();
    }
    return place;
}

} // namespace

bool KeptRun::readOriginal(const RunFile& file, QByteArray& bytes) const
{
    // A linked original keeps the file's owner (another user's, for root); its bytes are
    // checked against the record before they are written back.
    const auto way = originalWay(file);
    const PrivateFolder* in = folder.get();
    if (!way.first.isEmpty()) {
        std::lock_guard<std::mutex> lock(foldersLock);
        auto opened = originalFolders.find(way.first);
        if (opened == originalFolders.end())
            opened = originalFolders.emplace(way.first, folder->child(way.first, false, nullptr)).first;
        in = opened->second.get();
    }
    return in && in->read(way.second, bytes, std::numeric_limits<int>::max() - 1, file.linked);
}

LeftoversRemoved removeLeftovers(const QString& folder)
{
    LeftoversRemoved removed;
    const std::unique_ptr<PrivateFolder> area = PrivateFolder::open(folder, false, nullptr);
    if (!area)
        return removed;
    for (const QString& id : area->folderNames()) {
        std::unique_ptr<PrivateFolder> kept = area->child(id, false, nullptr);
        // A run going on holds its lock: its replacements are being written.
        if (!kept || kept->hasFile(QLatin1String(endedName)) || kept->lockedElsewhere() || !kept->lock())
            continue;
        const RunInfo run = readRun(*kept, id);
        // Without its header it is being made, not killed.
        if (run.id.isEmpty())
            continue;
        QMap<QString, std::shared_ptr<const ListedFolder>> roots;
        // Records whose original, kept by a link, may still be under the replacement's name.
        QMap<QString, RunFile> unlinked;
        // And those whose original is linked already, maybe still under the user's name too.
        QMap<QString, RunFile> linked;
        // Looked up once a record: a run keeps tens of thousands.
        QSet<QString> kepts;
        for (const QString& name : kept->fileNames())
            kepts.insert(name);
        for (const QString& name : kept->folderNames()) {
            if (const std::unique_ptr<PrivateFolder> in = kept->child(name, false, nullptr)) {
                for (const QString& original : in->fileNames())
                    kepts.insert(name + QLatin1Char('/') + original);
            }
        }
        for (const RunFile& file : run.files) {
            if (file.linked && !file.temporary.isEmpty())
                (kepts.contains(file.original) ? linked : unlinked)
                    .insert(file.root + QLatin1Char('\n') + file.relative + QLatin1Char('\n') +
                                file.temporary,
                            file);
        }
        for (const RunTemporary& t : run.temporaries) {
            const int slash = t.relative.lastIndexOf(QLatin1Char('/'));
            const QString fileName = t.relative.mid(slash + 1);
            // Only a replacement's name of the recorded file, in that file's own folder.
            if (!run.roots.contains(t.root) || !isReplacementName(fileName, t.name) ||
                t.relative.split(QLatin1Char('/')).contains(QLatin1String("..")))
                continue;
            if (!roots.contains(t.root)) {
                std::shared_ptr<const ListedFolder> opened = ListedFolder::open(t.root);
                const QByteArray was = run.rootIdentities.value(t.root);
                if (opened && !was.isEmpty() && opened->identity() != was)
                    opened.reset();
                roots.insert(t.root, opened);
            }
            const QString way = slash < 0 ? QString() : t.relative.left(slash);
            const QString absolute = t.root +
                                     (t.root.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                                     (way.isEmpty() ? QString() : way + QLatin1Char('/')) + t.name;
            // Beside the file as the run was given it.
            const QString given = t.given.isEmpty()
                                      ? QString()
                                      : t.given.left(t.given.lastIndexOf(QLatin1Char('/')) + 1) + t.name;
            const QString shown = run.shown(absolute, given);
            const QString key = t.root + QLatin1Char('\n') + t.relative + QLatin1Char('\n') + t.name;
            if (unlinked.contains(key)) {
                const RunFile& file = unlinked.value(key);
                const OriginalPlace place = originalPlace(*kept, file, true);
                const EFileRefusal adopted =
                    !place.folder ? EFileRefusal::WriteFailed
                                  : keepLeftover(roots.value(t.root), way, t.name, *place.folder, place.name,
                                                 [&](const QByteArray& bytes) {
                                                     return hashOf(bytes) == file.oldHash;
                                                 });
                // Not kept for a reason that may pass: left for a later look.
                if (adopted != EFileRefusal::None && adopted != EFileRefusal::Changed &&
                    adopted != EFileRefusal::CannotOpen) {
                    removed.kept << shown;
                    continue;
                }
            }
            // Linked, but killed before its replacement: the area's name goes, the file keeps one.
            if (linked.contains(key)) {
                const OriginalPlace place = originalPlace(*kept, linked.value(key), false);
                if (place.folder &&
                    isKeptUnreplaced(roots.value(t.root), way, fileName, *place.folder, place.name))
                    place.folder->remove(place.name);
            }
            const EFileRefusal result = removeLeftover(roots.value(t.root), way, t.name);
            if (result == EFileRefusal::None)
                removed.paths << shown;
            else if (result != EFileRefusal::CannotOpen)
                removed.kept << shown;
        }
        kept->write(QLatin1String(endedName), {}, false);
    }
    return removed;
}

QString RunInfo::shown(const QString& absolute, const QString& given) const
{
    if (given.isEmpty() || workingFolder.isEmpty() || QDir::isAbsolutePath(given))
        return absolute;
    return QDir::cleanPath(workingFolder) == QDir::cleanPath(QDir::currentPath()) ? given : absolute;
}

qint64 sizeOfFiles(const QStringList& paths)
{
    qint64 size = 0;
    for (const QString& path : paths) {
        // Missing paths and folders add nothing, and a path listed twice is counted twice.
        const QFileInfo info(path);
        // A file too large to convert is refused, never rewritten: nothing of it is kept.
        if (info.isFile() && info.size() <= largestConvertibleFile)
            size += info.size();
    }
    return size;
}

QByteArray hashOf(const QByteArray& bytes)
{
    return Sha256::hexOf(bytes);
}
