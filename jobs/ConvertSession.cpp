#include "jobs/ConvertSession.h"

#include "core/Config.h"
#include "jobs/Parallel.h"
#include "lib/FileAccess.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

qint64 undoLimit()
{
    return qint64(gConfig.undoLimitMiB) * 1024 * 1024;
}

QStringList pathsOf(const QVector<ConvertJob>& jobs)
{
    QStringList paths;
    for (const ConvertJob& job : jobs)
        paths << job.path;
    return paths;
}

} // namespace

ConvertSession::ConvertSession(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<RunFileResult>();
    qRegisterMetaType<ConvertSummary>();
    connect(&previewWatcher, &QFutureWatcherBase::finished, this, [this] {
        if (previewed != current) {
            emit previewVoided(previewed);
            return;
        }
        if (previewCancelRequested) {
            emit previewCancelled(previewed);
            return;
        }
        const RunPreview found = previewWatcher.result();
        previewReadyForRun = true;
        emit previewReady(previewed, found, undoRoom(jobs));
    });
}

ConvertSession::~ConvertSession()
{
    // Its end must not reach a receiver that is going.
    previewWatcher.disconnect();
    previewStop = true;
    previewWatcher.waitForFinished();
    stop();
}

void ConvertSession::setListing(quint64 listing)
{
    current = listing;
    previewReadyForRun = false;
    // A preview of another listing is void: its remaining files are not worth reading.
    if (previewWatcher.isRunning() && previewed != current)
        previewStop = true;
}

bool ConvertSession::busy() const
{
    return run || previewWatcher.isRunning();
}

bool ConvertSession::preview(const ConvertPlan& plan, const ConvertSettings& settings)
{
    if (busy())
        return false;
    previewed = current;
    jobs = plan.jobs;
    this->settings = settings;
    previewReadyForRun = false;
    previewStop = false;
    previewCancelRequested = false;
    previewDone = 0;
    previewTelling = false;
    const QVector<ConvertJob> copied = jobs;
    PreviewControl control;
    control.stop = &previewStop;
    const int total = jobs.size();
    const quint64 listing = previewed;
    // The members outlive the preview: the destructor waits for it.
    control.fileDone = [this, total, listing] {
        ++previewDone;
        if (previewTelling.exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this, total, listing] {
                // Cleared before the count is read: a file done meanwhile posts the next call.
                previewTelling = false;
                if (previewWatcher.isRunning() && !previewCancelRequested)
                    emit previewProgress(listing, previewDone, total);
            },
            Qt::QueuedConnection);
    };
    previewWatcher.setFuture(QtConcurrent::run(
        &jobPool(), [copied, settings, control] { return previewRun(copied, settings, control); }));
    return true;
}

ConvertSession::EStart ConvertSession::startRun(quint64 listing)
{
    if (busy())
        return EStart::Busy;
    // Only the files the user saw in the preview of the listing still shown.
    if (listing != current || previewed != current || !previewReadyForRun)
        return EStart::Stale;
    previewReadyForRun = false;
    // The area is read to make room on the run's worker: with many kept runs that takes seconds.
    run = std::make_unique<ConvertRun>(jobs, settings, JournalStart{undoLimit(), runsFolder()});
    runListing = listing;
    // Emitted on the pool, queued to this thread.
    connect(run.get(), &ConvertRun::fileDone, this, [this](const RunFileResult& result) {
        if (run)
            emit fileDone(runListing, result);
    });
    connect(run.get(), &ConvertRun::finished, this, [this](const ConvertSummary& summary) { finishRun(summary); });
    run->start();
    return EStart::Started;
}

void ConvertSession::finishRun(const ConvertSummary& summary)
{
    // A run stopped meanwhile has told its end already.
    if (!run)
        return;
    // Results queued before the end arrive first; its record ended on its worker.
    run.reset();
    emit runFinished(runListing, summary);
}

void ConvertSession::cancel()
{
    if (run)
        run->cancel();
    if (previewWatcher.isRunning()) {
        previewCancelRequested = true;
        previewStop = true;
    }
}

void ConvertSession::stop()
{
    cancel();
    run.reset();
}

RunPreview ConvertSession::previewNow(const ConvertPlan& plan, const ConvertSettings& settings)
{
    return previewRun(plan.jobs, settings);
}

ConvertSummary ConvertSession::runNow(const ConvertPlan& plan, ConvertSettings settings,
                                      const std::function<void(const RunFileResult&)>& each,
                                      JournalProblem* why)
{
    // The originals are kept before any file is rewritten, or nothing is converted; a
    // benchmark's floor alone runs without them.
    settings.journal = nullptr;
    std::unique_ptr<ConvertRun> run =
        benchWithoutSafety() ? std::make_unique<ConvertRun>(plan.jobs, settings)
                             : std::make_unique<ConvertRun>(plan.jobs, settings, JournalStart{undoLimit()});
    QObject::connect(run.get(), &ConvertRun::fileDone, run.get(), each, Qt::DirectConnection);
    const ConvertSummary summary = run->exec();
    if (why)
        *why = summary.notKept;
    return summary;
}

JournalProblem ConvertSession::undoRoom(const QVector<ConvertJob>& jobs)
{
    return RunJournal::roomProblem(sizeOfFiles(pathsOf(jobs)), undoLimit());
}
