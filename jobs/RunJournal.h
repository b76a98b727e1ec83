#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

// The restore area: each run that rewrites files keeps their original bytes in a folder of its
// own, with one record per file, so the run can be undone even after a crash or a kill.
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
    qint64 size = 0; // of the original
    QByteArray oldHash;
    QByteArray newHash;
    QDateTime time;
    QString original; // the kept bytes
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
    // A later restore names this run.
    bool restored = false;
};

// Every run in the area, oldest first; records that a kill left half-written are skipped.
QVector<RunInfo> listRuns(const QString& folder = runsFolder());
// The newest conversion not yet restored; an empty id when there is none.
RunInfo lastRestorableRun(const QString& folder = runsFolder());

// Why the restore area cannot take a run's originals.
enum class EJournalProblem { None, OverLimit, NoRoom, CannotMakeArea, CannotMakeFolder, CannotWrite };

struct JournalProblem
{
    EJournalProblem kind = EJournalProblem::None;
    qint64 needed = 0;    // bytes the originals need (OverLimit, NoRoom)
    qint64 available = 0; // the area's limit (OverLimit) or the disk's free bytes (NoRoom)
    QString folder;       // the restore area
    bool isNone() const { return kind == EJournalProblem::None; }
    // The two sizes in MiB, rounded up.
    qint64 neededMiB() const { return (needed + 1024 * 1024 - 1) / (1024 * 1024); }
    qint64 availableMiB() const { return (available + 1024 * 1024 - 1) / (1024 * 1024); }
};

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
    // reason in `why`, when the originals cannot be kept.
    static std::unique_ptr<RunJournal> begin(ERunKind kind, qint64 needed, qint64 limit, JournalProblem* why,
                                             const QString& restores = {},
                                             const QString& folder = runsFolder());

    // Keeps `before` and then the record, each synced to disk before it returns, so the file may
    // be rewritten to `after`; false when they could not be kept. Any thread.
    bool keep(const QString& path, const QByteArray& before, const QByteArray& after);
    // The same with the SHA-256 (hex) of `after` in its place, for a caller that never holds it.
    bool keepHashed(const QString& path, const QByteArray& before, const QByteArray& afterHash);

    QString id() const { return runId; }
    int kept() const { return count; }

private:
    RunJournal() = default;

    QString runId;
    QString folder;
    ERunKind kind = ERunKind::Convert;
    std::atomic_int next{0};
    std::atomic_int count{0};
};

// The SHA-256 of the bytes in hex, as the record keeps it.
QByteArray hashOf(const QByteArray& bytes);

// What keeping the originals of these files needs: the sum of their sizes, but for files too
// large to convert.
qint64 sizeOfFiles(const QStringList& paths);
