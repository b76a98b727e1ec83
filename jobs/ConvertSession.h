#pragma once

#include "jobs/ConvertPlan.h"
#include "jobs/ConvertRun.h"
#include "jobs/PreviewRun.h"
#include "jobs/RunJournal.h"

#include <QFutureWatcher>
#include <QObject>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

// The one place where a listing becomes a run, for the window and for ruvex-cli alike: it
// previews a plan by the run's own steps, runs it with its undo record, and tells each step with
// the listing it belongs to. A listing replaced while its preview is worked out voids the
// preview, and no run starts for a listing that is no longer the current one. The front ends
// keep their rows, arguments and words; the session hands them typed values only.
class ConvertSession : public QObject
{
    Q_OBJECT

public:
    explicit ConvertSession(QObject* parent = nullptr);
    // Cancels a run and waits for the files in hand and for a preview under way.
    ~ConvertSession() override;

    // From now on work for any other listing is void. GUI thread, like the rest.
    void setListing(quint64 listing);
    quint64 listing() const { return current; }
    // A preview is worked out or a run goes on.
    bool busy() const;
    bool running() const { return run != nullptr; }

    // Previews the plan's jobs on the pool; previewProgress as files are done, then previewReady,
    // previewVoided or previewCancelled follows. False when busy.
    bool preview(const ConvertPlan& plan, const ConvertSettings& settings);
    // Runs the jobs of the last preview, if it was made for `listing` and that listing is still
    // current. The run's worker keeps the originals first; when it cannot, runFinished comes
    // with nothing converted and the reason (ConvertSummary::notKept). Else fileDone for each
    // file and runFinished follow.
    enum class EStart { Started, Stale, Busy };
    EStart startRun(quint64 listing);
    // Stops a run or a preview between files; a file in hand is finished.
    void cancel();
    // Cancels and waits for the files in hand; nothing more is told of the run.
    void stop();

    // ruvex-cli's way: the same steps on this thread, without events. `each` is called for
    // every file as it is done, one at a time, on the thread that did it.
    static RunPreview previewNow(const ConvertPlan& plan, const ConvertSettings& settings);
    static ConvertSummary runNow(const ConvertPlan& plan, ConvertSettings settings,
                                 const std::function<void(const RunFileResult&)>& each, JournalProblem* why);

    // Whether the restore area has room for the originals of these jobs, as the run asks it.
    static JournalProblem undoRoom(const QVector<ConvertJob>& jobs);

signals:
    void previewReady(quint64 listing, const RunPreview& preview, const JournalProblem& undo);
    // Files done of the preview under way; a later count may stand for several files.
    void previewProgress(quint64 listing, int done, int total);
    // The listing was replaced while its preview was worked out.
    void previewVoided(quint64 listing);
    // Cancelled before it was shown: nothing of it is told, nothing was written.
    void previewCancelled(quint64 listing);
    void fileDone(quint64 listing, const RunFileResult& result);
    void runFinished(quint64 listing, const ConvertSummary& summary);

private:
    void finishRun(const ConvertSummary& summary);

    quint64 current = 0;
    // The preview's listing, jobs and settings, which a run then takes as they are.
    quint64 previewed = 0;
    QVector<ConvertJob> jobs;
    ConvertSettings settings;
    bool previewReadyForRun = false;
    QFutureWatcher<RunPreview> previewWatcher;
    // The preview's stop, set by cancel, by a new listing and by the destructor; and its count,
    // told to this thread by one queued call at a time however fast files are done.
    std::atomic_bool previewStop{false};
    bool previewCancelRequested = false;
    std::atomic_int previewDone{0};
    std::atomic_bool previewTelling{false};
    std::unique_ptr<ConvertRun> run;
    quint64 runListing = 0;
};
