#pragma once

#include "core/Codes.h"
#include "engine/Encoding.h"
#include "jobs/RunJournal.h"

#include <QFuture>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <optional>

// One file to convert. With the size and time of the listing, a file that changed since is
// refused instead of converted from contents nobody looked at.
struct ConvertJob
{
    QString path;
    qint64 listedSize = -1;
    // Milliseconds since the epoch; -1: not listed, converted as it is now.
    qint64 listedModified = -1;
    // The file's code as the user named it; without one an uncertain or unknown file is refused.
    std::optional<ECharacterCode> from;
    // This file's own code, line feed and BOM (its .editorconfig's), instead of the run's.
    std::optional<ConversionRequest> request;
    // The folder it was listed in, reached again without following links; empty: its own folder.
    QString root = {};
    // Which folder `root` was when it was listed: another folder standing there now (the listed
    // folder moved, or swapped for a link) refuses the file. Empty when not known.
    QByteArray rootIdentity = {};
};

// What every file of a run is converted to, copied when the run is made.
struct ConvertSettings
{
    ECharacterCode target = ECharacterCode::UTF8;
    // KEEP keeps each file's line feeds.
    ELineFeedCode lineFeed = ELineFeedCode::LF;
    EBomChoice bom = EBomChoice::Remove;
    // Each converted file is detected again, for a caller that shows its code.
    bool detectAfter = false;
    // Where the run keeps each original before rewriting the file; none: no undo, unless the
    // run begins its own (see JournalStart).
    RunJournal* journal = nullptr;

    // From the global settings; GUI thread only.
    static ConvertSettings current();
};

// Unchanged: the converted bytes equal the file's, so it was left as it was.
enum class EConvertOutcome { Converted, Refused, Unchanged };

// A listed file that is no longer as it was listed.
// VersionControl: in a .git, .hg or .svn folder, which is never converted. Moved: a link now
// stands for the file or a folder on its way below the listed folder.
enum class EStale { None, Vanished, Changed, VersionControl, Moved };

// One file's result; a refused file is left byte for byte as it was.
struct RunFileResult
{
    // The job's place in the run's list.
    int index = -1;
    QString path;
    EConvertOutcome outcome = EConvertOutcome::Refused;
    // Why it was refused: a file no longer as listed, or the conversion's refusal.
    EStale stale = EStale::None;
    ConversionResult conversion;
    // With detectAfter, for a converted file: its detection, size and time now.
    Detection detection;
    qint64 size = -1;
    qint64 modified = -1;
};

struct ConvertSummary
{
    int total = 0;
    int converted = 0;
    int unchanged = 0;
    int refused = 0;
    // Cancelled before every file was taken; the files not taken are untouched.
    bool cancelled = false;
    // Why the run could not begin its record (see JournalStart): it took no file.
    JournalProblem notKept = {};
};

// A record the run begins itself, on its worker before any file, sized by the files' sizes:
// reading the area to make room never holds the thread that started the run.
struct JournalStart
{
    qint64 limit = defaultRunsLimit;
    QString folder = runsFolder();
};

Q_DECLARE_METATYPE(RunFileResult)
Q_DECLARE_METATYPE(ConvertSummary)

struct ConversionPreview;
struct PendingFinish;

// The folders a run's files were listed in, each opened once: a folder swapped for a link
// afterwards changes nothing, as every file is reached from the opening.
struct ListedFolders
{
    QMap<QString, std::shared_ptr<const ListedFolder>> opened;
    QMap<QString, EFileRefusal> unopened;
    // Which folder each opened one is.
    QMap<QString, QByteArray> identities;

    static ListedFolders open(const QVector<ConvertJob>& jobs);
    // Why the job's file is not reached from its listed folder: that could not be opened, or
    // it is not the folder the file was listed in (Moved). None otherwise.
    EFileRefusal refusalFor(const ConvertJob& job) const;
};

// One file as a run takes it: checked against its listing, converted and written. With
// `preview`, the same steps stop before the write and the preview gets what they found; the
// result then says what the run would do. With `pending`, a file ready to be replaced is left
// there, to be finished with others, and its result is not concluded. A file memory runs short
// for is tried once more alone, once the files in hand are done, and refused (NoMemory) when
// that fails too. Any thread.
RunFileResult convertJob(int index, const ConvertJob& job, const ConvertSettings& settings,
                         const ListedFolders& folders, ConversionPreview* preview = nullptr,
                         PendingFinish* pending = nullptr);

// Converts a list of files on the job pool, several at once, and reports each file and the end
// through signals. Cancel stops between files: a file in hand is finished, the rest not taken.
class ConvertRun : public QObject
{
    Q_OBJECT

public:
    ConvertRun(QVector<ConvertJob> jobs, const ConvertSettings& settings, QObject* parent = nullptr);
    // Keeps the originals in a record of its own, begun by `journal` before any file.
    ConvertRun(QVector<ConvertJob> jobs, const ConvertSettings& settings, const JournalStart& journal,
               QObject* parent = nullptr);
    // Cancels and waits for the files in hand.
    ~ConvertRun() override;

    // Works off the calling thread; the signals reach receivers of this thread queued.
    void start();
    // Works here and on the pool and returns when done. progress and fileDone are emitted on
    // the thread that converted the file, one file at a time, finished on this one.
    ConvertSummary exec();
    void cancel();
    bool isRunning() const;

    // Every finished file's result in list order; complete once finished.
    QVector<RunFileResult> results() const { return resultList; }

signals:
    void progress(int done, int total);
    void fileDone(const RunFileResult& result);
    void finished(const ConvertSummary& summary);

private:
    // Begins the run's own record, when it keeps one; false, with the reason, when it cannot.
    bool beginJournal(ConvertSummary& summary);
    ConvertSummary work();

    const QVector<ConvertJob> jobs;
    // Its journal is set by work() when the run begins its own.
    ConvertSettings settings;
    const std::optional<JournalStart> journalStart;
    std::unique_ptr<RunJournal> ownJournal;
    QVector<RunFileResult> resultList;
    std::atomic_bool cancelRequested{false};
    QFuture<void> future;
};
