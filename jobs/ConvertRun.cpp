#include "jobs/ConvertRun.h"

#include "core/Config.h"
#include "engine/Encoding.h"
#include "engine/Preview.h"
#include "jobs/FinishingGroups.h"
#include "jobs/Parallel.h"
#include "lib/FileAccess.h"
#include "lib/PathUtil.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>
#include <mutex>
#include <new>
#include <optional>

namespace {

// Whether a listed file is still where it was listed. Its size and time are compared by the
// conversion on the opened file.
EStale staleness(const ConvertJob& job)
{
    if (isInVersionControlFolder(job.path))
        return EStale::VersionControl;
    // A link on the way means the path now leads elsewhere, whatever its size and time say.
    if (!job.root.isEmpty() && linkBelow(job.root, job.path))
        return EStale::Moved;
    return EStale::None;
}

// A refusal that says the file is no longer as listed, in the run's terms.
EStale stalenessOf(const ConversionResult& conversion, const QString& path)
{
    if (conversion.refusal == ERefusal::NotAsListed)
        return EStale::Changed;
    if (conversion.refusal == ERefusal::File && conversion.file == EFileRefusal::CannotOpen &&
        !QFileInfo::exists(path))
        return EStale::Vanished;
    return EStale::None;
}

// The size the budget holds for a file.
qint64 fileSize(const ConvertJob& job)
{
    return job.listedSize >= 0 ? job.listedSize : QFileInfo(job.path).size();
}

} // namespace

namespace {

// What a run (or, without `detect`, a preview) tells of a file once its conversion is over.
void conclude(RunFileResult& result, const ConvertSettings& settings, bool detect = true)
{
    result.stale = stalenessOf(result.conversion, result.path);
    result.outcome = !result.conversion.ok()       ? EConvertOutcome::Refused
                     : result.conversion.unchanged ? EConvertOutcome::Unchanged
                                                   : EConvertOutcome::Converted;
    if (detect && result.outcome == EConvertOutcome::Converted && settings.detectAfter) {
        // A converted file stays told converted when memory runs out after it: its detection
        // is then unread.
        FileStamp stamp;
        result.detection = detectWithStamp(result.path, stamp);
        result.size = stamp.size;
        result.modified = stamp.modified;
    }
}

} // namespace

ConvertSettings ConvertSettings::current()
{
    return ConvertSettings{gConfig.characterCodeValue(), gConfig.lineFeedCodeValue(), gConfig.bomChoice()};
}

ConvertRun::ConvertRun(QVector<ConvertJob> jobs, const ConvertSettings& settings, QObject* parent)
    : QObject(parent), jobs(std::move(jobs)), settings(settings)
{
    qRegisterMetaType<RunFileResult>();
    qRegisterMetaType<ConvertSummary>();
}

ConvertRun::ConvertRun(QVector<ConvertJob> jobs, const ConvertSettings& settings, const JournalStart& journal,
                       QObject* parent)
    : QObject(parent), jobs(std::move(jobs)), settings(settings), journalStart(journal)
{
    qRegisterMetaType<RunFileResult>();
    qRegisterMetaType<ConvertSummary>();
}

ConvertRun::~ConvertRun()
{
    cancel();
    future.waitForFinished();
}

void ConvertRun::start()
{
    future = QtConcurrent::run(&jobPool(), [this] { emit finished(work()); });
}

ConvertSummary ConvertRun::exec()
{
    const ConvertSummary summary = work();
    emit finished(summary);
    return summary;
}

void ConvertRun::cancel()
{
    cancelRequested = true;
}

bool ConvertRun::isRunning() const
{
    return future.isRunning();
}

ListedFolders ListedFolders::open(const QVector<ConvertJob>& jobs)
{
    ListedFolders folders;
    for (const ConvertJob& job : jobs) {
        if (job.root.isEmpty() || folders.opened.contains(job.root) || folders.unopened.contains(job.root))
            continue;
        EFileRefusal refusal = EFileRefusal::None;
        if (std::shared_ptr<const ListedFolder> folder = ListedFolder::open(job.root, &refusal)) {
            folders.opened.insert(job.root, folder);
            folders.identities.insert(job.root, folder->identity());
        } else {
            folders.unopened.insert(job.root, refusal);
        }
    }
    return folders;
}

EFileRefusal ListedFolders::refusalFor(const ConvertJob& job) const
{
    if (unopened.contains(job.root))
        return unopened.value(job.root);
    // Opened by its path after the listing: a folder put in its place meanwhile is not the one
    // the user listed, whatever its files are called.
    if (!job.rootIdentity.isEmpty() && opened.contains(job.root) &&
        identities.value(job.root) != job.rootIdentity)
        return EFileRefusal::Moved;
    return EFileRefusal::None;
}

namespace {

// `alone`: the caller holds the whole budget.
RunFileResult convertJobUnguarded(int index, const ConvertJob& job, const ConvertSettings& settings,
                                  const ListedFolders& folders, ConversionPreview* preview,
                                  PendingFinish* pending, bool alone)
{
    RunFileResult result;
    result.index = index;
    result.path = job.path;
    result.stale = staleness(job);
    if (result.stale != EStale::None) {
        result.outcome = EConvertOutcome::Refused;
        return result;
    }
    if (const EFileRefusal refusal = folders.refusalFor(job); refusal != EFileRefusal::None) {
        result.conversion.refusal = ERefusal::File;
        result.conversion.file = refusal;
        result.stale =
            refusal == EFileRefusal::Moved ? EStale::Moved : stalenessOf(result.conversion, result.path);
        result.outcome = EConvertOutcome::Refused;
        return result;
    }
    // Held over the conversion and the detection after it, which reads the file again.
    std::unique_ptr<ByteBudget::Hold> inHand;
    if (!alone)
        inHand = std::make_unique<ByteBudget::Hold>(conversionBudget(), fileSize(job));
    ConversionRequest request{settings.target, settings.lineFeed, settings.bom, job.from, {}};
    if (job.request) {
        request = *job.request;
        request.from = job.from;
    }
    request.root = job.root;
    request.listedFolder = folders.opened.value(job.root);
    if (job.listedModified >= 0)
        request.listed = FileStamp{job.listedSize, job.listedModified};
    if (preview) {
        *preview = previewFile(result.path, request);
        result.conversion = preview->result;
    } else {
        // The journal by value: its name ends with the if, before the call. The record names
        // the replacement before it is made, then the original.
        int record = 0;
        QString temporary;
        if (RunJournal* journal = settings.journal) {
            request.announceTemporary = [&, journal](const QString& root, const QByteArray& identity,
                                                     const QString& relative, const QString& name) {
                temporary = name;
                record = journal->announce(root, identity, relative, name, job.path);
                return record > 0;
            };
            request.keepOriginal = [&, journal](const QString& root, const QByteArray& identity,
                                                const QString& relative, const QByteArray& before,
                                                const QByteArray& afterHash, OpenedFile& file) {
                return journal->keepHashed(root, identity, relative, before, afterHash, record, temporary,
                                           &file, job.path, pending ? &pending->record : nullptr);
            };
        }
        if (pending)
            request.finishLater = [&](std::unique_ptr<OpenedFile> file) {
                pending->file = std::move(file);
            };
        result.conversion = convertFile(result.path, request);
        if (pending && pending->file) {
            pending->hold = std::move(inHand);
            return result;
        }
    }
    conclude(result, settings, !preview);
    return result;
}

// Memory running out for one file refuses that file, left as it was (the conversion guards its
// own write); the run goes on with the others.
RunFileResult convertJobGuarded(int index, const ConvertJob& job, const ConvertSettings& settings,
                                const ListedFolders& folders, ConversionPreview* preview,
                                PendingFinish* pending, bool alone)
{
    try {
        return convertJobUnguarded(index, job, settings, folders, preview, pending, alone);
    } catch (const std::bad_alloc&) {
        RunFileResult result;
        result.index = index;
        result.path = job.path;
        result.conversion.refusal = ERefusal::File;
        result.conversion.file = EFileRefusal::NoMemory;
        return result;
    }
}

} // namespace

RunFileResult convertJob(int index, const ConvertJob& job, const ConvertSettings& settings,
                         const ListedFolders& folders, ConversionPreview* preview, PendingFinish* pending)
{
    RunFileResult result = convertJobGuarded(index, job, settings, folders, preview, pending, false);
    if (result.conversion.file != EFileRefusal::NoMemory)
        return result;
    // Short of memory beside the files in hand (a large one may hold most of it): once more
    // alone, when they are done, so that only a file too large for the memory is refused. Files
    // waiting in a group to be finished keep their holds until the group is, which its time
    // bound ends.
    auto alone =
        std::make_unique<ByteBudget::Hold>(conversionBudget(), std::numeric_limits<qint64>::max() / 2);
    result = convertJobGuarded(index, job, settings, folders, preview, pending, true);
    // Waiting in a group, the file keeps the whole budget until it is finished and read again.
    if (pending && pending->file)
        pending->hold = std::move(alone);
    return result;
}

bool ConvertRun::beginJournal(ConvertSummary& summary)
{
    if (!journalStart)
        return true;
    QStringList paths;
    for (const ConvertJob& job : jobs)
        paths << job.path;
    ownJournal = RunJournal::begin(ERunKind::Convert, sizeOfFiles(paths), journalStart->limit,
                                   &summary.notKept, {}, journalStart->folder);
    settings.journal = ownJournal.get();
    return ownJournal != nullptr;
}

ConvertSummary ConvertRun::work()
{
    const int total = jobs.size();
    ConvertSummary summary;
    summary.total = total;
    // The originals are kept before any file is rewritten, or nothing is converted.
    if (cancelRequested || !beginJournal(summary)) {
        summary.cancelled = true;
        return summary;
    }
    QVector<RunFileResult> results(total);
    int done = 0;
    // One file's report at a time: a receiver called directly on the converting threads is never
    // entered twice at once, and the counts it gets only grow.
    std::mutex reporting;
    // Each listed folder is opened once for the run: a folder swapped for a link afterwards
    // changes nothing, as every file is reached from the opening.
    const ListedFolders folders = ListedFolders::open(jobs);
    const auto report = [&](const RunFileResult& result) {
        std::lock_guard<std::mutex> lock(reporting);
        emit fileDone(result);
        emit progress(++done, total);
    };
    // Files finished in a group are told on the converting threads between their files, so
    // that the detections after their conversions run side by side, and the last at the end.
    // Room for all beforehand: the thread of the groups never waits for memory.
    std::mutex concludingLock;
    std::vector<std::pair<int, EFileRefusal>> concluding;
    concluding.reserve(std::size_t(total));
    const auto concludeFinished = [&] {
        for (;;) {
            std::pair<int, EFileRefusal> next;
            {
                std::lock_guard<std::mutex> lock(concludingLock);
                if (concluding.empty())
                    return;
                next = concluding.back();
                concluding.pop_back();
            }
            RunFileResult& result = results[next.first];
            if (next.second != EFileRefusal::None) {
                result.conversion.refusal = ERefusal::File;
                result.conversion.file = next.second;
            }
            // The detection reads the file again: it holds its share of the budget, and this
            // thread holds nothing else meanwhile.
            std::optional<ByteBudget::Hold> inHand;
            if (settings.detectAfter && result.conversion.ok() && !result.conversion.unchanged)
                inHand.emplace(conversionBudget(), fileSize(jobs.at(next.first)));
            conclude(result, settings);
            report(result);
        }
    };
    FinishingGroups groups(
        filesFinishedTogether(),
        [&](int i, EFileRefusal refusal) {
            std::lock_guard<std::mutex> lock(concludingLock);
            concluding.emplace_back(i, refusal);
        },
        [&](int i) { results[i] = RunFileResult(); }, cancelRequested, settings.journal);
    forEachIndex(
        total, conversionWidth(),
        [&](int i) {
            {
                const FinishingGroups::Working working(groups);
                PendingFinish pending;
                RunFileResult& result = results[i];
                result = convertJob(i, jobs.at(i), settings, folders, nullptr, &pending);
                if (pending.file)
                    groups.hand(i, std::move(pending));
                else
                    report(result);
            }
            concludeFinished();
        },
        &cancelRequested);
    groups.close();
    concludeFinished();
    // The record ends with the run, before its end is told.
    ownJournal.reset();
    for (const RunFileResult& result : results) {
        if (result.index < 0)
            continue;
        resultList.append(result);
        if (result.outcome == EConvertOutcome::Converted)
            ++summary.converted;
        else if (result.outcome == EConvertOutcome::Unchanged)
            ++summary.unchanged;
        else
            ++summary.refused;
    }
    summary.cancelled = summary.converted + summary.unchanged + summary.refused < total;
    return summary;
}
