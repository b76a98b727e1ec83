#pragma once

#include "lib/PrivateFolder.h"

class OpenedFile;

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

// The restore area: each run that rewrites files keeps their original bytes in a folder of its
// own, with one record per file, so the run can be undone even after a crash or a kill. The area
// and its run folders are the user's own (see PrivateFolder): one that is a link, another user's
// or open to others is refused with its reason, never followed, never pruned through.
// $RUVEX_RUNS_DIR when set, else ruvex/runs in the per-user state folder
// ($XDG_STATE_HOME or ~/.local/state; %LOCALAPPDATA% on Windows).
QString runsFolder();

// The default limit of the restore area, when the settings name none.
constexpr qint64 defaultRunsLimit = 1024LL * 1024 * 1024;

enum class ERunKind { Convert, Restore };

// One rewritten file as its record tells: where the original bytes are kept and the hashes
// (SHA-256) of the bytes before and after.
struct RunFile
{
    QString path;
    // The folder the file was listed in (absolute, as given to the run) and the way below it;
    // an empty root for a record of an earlier version, which names the path alone.
    QString root;
    QString relative;
    qint64 size = 0; // of the original
    QByteArray oldHash;
    QByteArray newHash;
    QDateTime time;
    // The kept bytes, below the run's folder: N.orig in it, or in a folder of it (o<k>/N.orig).
    QString original;
    // The original is the file's old node itself (else a copy); until it is moved into the area
    // it is under `temporary` beside the file (on Linux; Windows links it before the swap, from
    // the user's name).
    bool linked = false;
    QString temporary;
    // The path as the front end gave it to the run (relative to the run's working folder, or
    // absolute); empty in a record of an earlier version.
    QString given;
    // For a restore's record: the file was replaced after it (see RunJournal::replaced).
    bool replaced = false;
};

// Where a replacement was (or was about to be) written beside a file, as a record names it.
struct RunTemporary
{
    QString root;
    QString relative; // of the file
    QString name;     // of the replacement, in the file's folder
    QString given;    // the file as the front end gave it, or empty (see RunFile)
};

struct RunInfo
{
    QString id;
    QString folder;
    ERunKind kind = ERunKind::Convert;
    QDateTime started;
    // For a restore: the run it undid.
    QString restores;
    QVector<RunFile> files;
    // The folders its files were listed in; a record below none of them is not its own.
    QStringList roots;
    // Which folder each root was when the run reached it (empty when not known).
    QMap<QString, QByteArray> rootIdentities;
    // A later restore of this run went through every file.
    bool restored = false;
    // For a conversion: a restore of it began and did not end (killed, or going on); for a
    // restore: it has not ended.
    bool restoreUnfinished = false;
    // For a restore: each replacement is marked after its record (earlier versions marked none).
    bool marksReplaced = false;
    // The replacements its records name, whole records or not.
    QVector<RunTemporary> temporaries;
    // It ended, or its leftovers were removed since.
    bool ended = false;
    // Why its folder is not trusted; such a run is listed, never read or restored.
    EPrivateFolderProblem untrusted = EPrivateFolderProblem::None;
    // The working folder of the process that ran it; empty for a run of an earlier version.
    QString workingFolder;

    // A file of the run spelt for the user: as the run was given it when the working folder is
    // the run's own, so that a relative path means the same file, else absolute.
    QString shown(const QString& absolute, const QString& given) const;
};

// Every run in the area, oldest first; records that a kill left half-written are skipped.
// `areaProblem`, when given, gets why the area itself is not trusted (no runs then).
QVector<RunInfo> listRuns(const QString& folder = runsFolder(), EPrivateFolderProblem* areaProblem = nullptr);
// For a conversion whose restore did not end: its files no restore of it has put back yet (a
// record a killed restore wrote before it replaced the file does not count).
QStringList filesNotYetRestored(const RunInfo& run, const QVector<RunInfo>& runs);
// The newest conversion not yet restored; an empty id when there is none.
RunInfo lastRestorableRun(const QString& folder = runsFolder());

// Why the restore area cannot take a run's originals.
enum class EJournalProblem {
    None,
    OverLimit,
    NoRoom,
    CannotMakeArea,
    CannotMakeFolder,
    CannotWrite,
    Untrusted, // the area or the run's folder is not the user's own (see `untrusted`)
};

struct JournalProblem
{
    EJournalProblem kind = EJournalProblem::None;
    qint64 needed = 0;    // bytes the originals need (OverLimit, NoRoom)
    qint64 available = 0; // the area's limit (OverLimit) or the disk's free bytes (NoRoom)
    QString folder;       // the restore area, or for Untrusted the folder refused
    EPrivateFolderProblem untrusted = EPrivateFolderProblem::None;
    bool isNone() const { return kind == EJournalProblem::None; }
    // The two sizes in MiB, rounded up.
    qint64 neededMiB() const { return (needed + 1024 * 1024 - 1) / (1024 * 1024); }
    qint64 availableMiB() const { return (available + 1024 * 1024 - 1) / (1024 * 1024); }
};

// For tests only: called on the thread that begins a run's record, at the start of
// RunJournal::begin, before the area is read; none by default.
void setJournalStartHook(const std::function<void()>& hook);

// One run's record, written as its files are rewritten.
class RunJournal
{
public:
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Why the area cannot take `needed` bytes of originals within `limit` (after dropping the
    // oldest runs) or on the disk's free space; none when it can.
    static JournalProblem roomProblem(qint64 needed, qint64 limit, const QString& folder = runsFolder());
    // Makes room by dropping the oldest runs and creates the run's folder; nullptr, with the
    // reason in `why`, when the originals cannot be kept. Room is never made from a run still
    // going on nor from a run whose restore did not end (nor that restore), and a restore makes
    // none at all: it goes on over the limit rather than drop a run. A restore is recorded as
    // unfinished until finish() is called.
    static std::unique_ptr<RunJournal> begin(ERunKind kind, qint64 needed, qint64 limit, JournalProblem* why,
                                             const QString& restores = {},
                                             const QString& folder = runsFolder());

    // Keeps `before` and then the record, each synced to disk before it returns, so the file may
    // be rewritten to `after`; false when they could not be kept. Any thread. The file is
    // recorded below its own folder.
    bool keep(const QString& path, const QByteArray& before, const QByteArray& after);
    // The same with the SHA-256 (hex) of `after` in its place, for a caller that never holds it,
    // and the file recorded as `relative` below the folder `root` it was reached from.
    // `rootIdentity` tells that folder from another put in its place later.
    // `record`, when not 0, is the number announce() gave the file, and `temporary` the name of
    // its replacement, kept in the record.
    // `file`, when given, is the opened file about to be replaced: where the run's folder is on
    // its file system, only the record is written here, naming the original as linked, and
    // the file is asked to link its old node into the run's folder once replaced; the record is
    // then synced by the file's replacement where one sync of the file system holds both.
    // `given`: the path as the front end gave it, for restore to spell it the same way.
    // `deferred`, when given and the record may wait for that sync, gets the record instead of
    // the records: the caller adds it, with others, by addRecords before the file is finished.
    bool keepHashed(const QString& root, const QByteArray& rootIdentity, const QString& relative,
                    const QByteArray& before, const QByteArray& afterHash, int record = 0,
                    const QString& temporary = {}, OpenedFile* file = nullptr, const QString& given = {},
                    QByteArray* deferred = nullptr);
    // Records that keepHashed deferred, in one write; not synced. False when they could not be
    // written: their files must not be finished.
    bool addRecords(const QByteArray& records);
    // Records, before it is made, the name a file's replacement is written under; the number of
    // the record for keepHashed, 0 when it could not be written. Not synced: a kill keeps it,
    // and the replacement is synced after it.
    int announce(const QString& root, const QByteArray& rootIdentity, const QString& relative,
                 const QString& temporary, const QString& given = {});
    // For a restore: the file `path` (as its record names it, kept by this journal) was
    // replaced. Not synced: a kill keeps it, and a mark lost leaves the file counted as remaining.
    void replaced(const QString& path);
    // A restore went through all its files: it is no longer unfinished, nor are earlier restores
    // of the same run that were killed.
    void finish();

    QString id() const { return runId; }
    int kept() const { return count; }

private:
    RunJournal() = default;
    bool recordRoot(const QString& root, const QByteArray& identity);
    bool addRecord(const QByteArray& line, bool durable);
    // The folder, in the run's, that keeps record `n`'s original; made when missing.
    PrivateFolder* originalsFolder(int n);

    std::unique_ptr<PrivateFolder> area;
    std::unique_ptr<PrivateFolder> run;
    QString runId;
    QString restores;
    ERunKind kind = ERunKind::Convert;
    std::mutex headerLock;
    QJsonObject header;
    QStringList roots;
    QJsonObject rootIdentities;
    // Each kept path's record, for replaced(); under headerLock.
    QHash<QString, int> records;
    // Whether one sync of its file system makes the run's folder durable with the files on it.
    std::once_flag runSyncAsked;
    bool runSyncedWhole = false;
    std::mutex originalsLock;
    std::map<int, std::unique_ptr<PrivateFolder>> originalFolders;
    std::atomic_int next{0};
    std::atomic_int count{0};
};

// A run's folder opened to be restored: its records and kept originals read only through it.
class KeptRun
{
public:
    // Null, with the reason in `why`, when the area or the run's folder is not trusted or the
    // run is not there.
    static std::unique_ptr<KeptRun> open(const QString& id, const QString& folder, JournalProblem* why);
    const RunInfo& info() const { return run; }
    // The original kept for `file`; false when it is missing or not a regular file of the user's.
    // Any thread.
    bool readOriginal(const RunFile& file, QByteArray& bytes) const;

private:
    KeptRun() = default;
    std::unique_ptr<PrivateFolder> folder;
    RunInfo run;
    // The folders of originals, each opened once (null when not there or not trusted).
    mutable std::mutex foldersLock;
    mutable std::map<QString, std::unique_ptr<PrivateFolder>> originalFolders;
};

// The replacements a killed run left beside the files it was converting, removed.
struct LeftoversRemoved
{
    QStringList paths; // removed
    QStringList kept;  // named by a record but not removable (a link on the way, not a regular file)
};

// Removes the replacements that runs killed before their end left, reached through the file
// layer from their listed folders without following a link, only where the run's record named
// them and the name is a replacement's; a run still going on is left alone. Each run is looked
// at once. An original to be kept by a link that a kill left under the replacement's name (its
// bytes those the record names as old) is first linked into the run's folder.
LeftoversRemoved removeLeftovers(const QString& folder = runsFolder());

// The SHA-256 of the bytes in hex, as the record keeps it.
QByteArray hashOf(const QByteArray& bytes);

// What keeping the originals of these files needs: the sum of their sizes, but for files too
// large to convert.
qint64 sizeOfFiles(const QStringList& paths);
