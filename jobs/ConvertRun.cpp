#include "jobs/ConvertRun.h"

#include "core/Config.h"
#include "engine/Encoding.h"
#include "jobs/Parallel.h"
#include "lib/FileAccess.h"
#include "lib/PathUtil.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>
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

} // namespace

ConvertSettings ConvertSettings::current()
{
    ConvertSettings settings{gConfig.characterCodeValue(), gConfig.lineFeedCodeValue(), gConfig.BOM};
    settings.keepBom = gConfig.keepBOM;
    return settings;
}

ConvertRun::ConvertRun(QVector<ConvertJob> jobs, const ConvertSettings& settings, QObject* parent)
    : QObject(parent), jobs(std::move(jobs)), settings(settings)
{
    qRegisterMetaType<ConvertResult>();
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

ConvertSummary ConvertRun::work()
{
    const int total = jobs.size();
    QVector<ConvertResult> results(total);
    int done = 0;
    // One file's report at a time: a receiver called directly on the converting threads is never
    // entered twice at once, and the counts it gets only grow.
    std::mutex reporting;
    // Each listed folder is opened once for the run: a folder swapped for a link afterwards
    // changes nothing, as every file is reached from the opening.
    QMap<QString, std::shared_ptr<const ListedFolder>> listedFolders;
    QMap<QString, EFileRefusal> unopened;
    for (const ConvertJob& job : jobs) {
        if (job.root.isEmpty() || listedFolders.contains(job.root) || unopened.contains(job.root))
            continue;
        EFileRefusal refusal = EFileRefusal::None;
        if (std::shared_ptr<const ListedFolder> folder = ListedFolder::open(job.root, &refusal))
            listedFolders.insert(job.root, folder);
        else
            unopened.insert(job.root, refusal);
    }
    forEachIndex(
        total, conversionWidth(),
        [&](int i) {
            ConvertResult& result = results[i];
            result.index = i;
            result.path = jobs.at(i).path;
            result.stale = staleness(jobs.at(i));
            bool converted = false;
            bool unchanged = false;
            // Held over the conversion and the detection after it, which reads the file again.
            std::optional<ByteBudget::Hold> inHand;
            if (result.stale == EStale::None) {
                const ConvertJob& job = jobs.at(i);
                inHand.emplace(conversionBudget(),
                               job.listedSize >= 0 ? job.listedSize : QFileInfo(job.path).size());
                ConversionRequest request{settings.target, settings.lineFeed, settings.bom, job.from, {}};
                request.keepBom = settings.keepBom;
                if (job.request) {
                    request = *job.request;
                    request.from = job.from;
                }
                request.root = job.root;
                request.listedFolder = listedFolders.value(job.root);
                if (job.listedModified >= 0)
                    request.listed = FileStamp{job.listedSize, job.listedModified};
                // The journal by value: its name ends with the if, before the call. The record
                // names the replacement before it is made, then the original.
                int record = 0;
                QString temporary;
                if (RunJournal* journal = settings.journal) {
                    request.announceTemporary = [&, journal](const QString& root, const QByteArray& identity,
                                                             const QString& relative, const QString& name) {
                        temporary = name;
                        record = journal->announce(root, identity, relative, name);
                        return record > 0;
                    };
                    request.keepOriginal = [&, journal](const QString& root, const QByteArray& identity,
                                                        const QString& relative, const QByteArray& before,
                                                        const QByteArray& afterHash, OpenedFile& file) {
                        return journal->keepHashed(root, identity, relative, before, afterHash, record, temporary,
                                                   &file);
                    };
                }
                if (unopened.contains(job.root)) {
                    result.conversion.refusal = ERefusal::File;
                    result.conversion.file = unopened.value(job.root);
                } else {
                    result.conversion = convertFile(result.path, request);
                }
                result.stale = stalenessOf(result.conversion, result.path);
                converted = result.conversion.ok();
                unchanged = result.conversion.unchanged;
            }
            result.outcome = unchanged   ? EConvertOutcome::Unchanged
                             : converted ? EConvertOutcome::Converted
                                         : EConvertOutcome::Refused;
            if (converted && settings.detectAfter) {
                FileStamp stamp;
                result.detection = detectAndStat(result.path, stamp);
                result.size = stamp.size;
                result.modified = stamp.modified;
            }
            inHand.reset();
            std::lock_guard<std::mutex> lock(reporting);
            emit fileDone(result);
            emit progress(++done, total);
        },
        &cancelRequested);
    ConvertSummary summary;
    summary.total = total;
    for (const ConvertResult& result : results) {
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
