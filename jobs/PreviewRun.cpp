/*
 * Works out what a convert run would do to each job without writing, then how the compiler would
 * read the files it would rewrite. The per-file previews are found side by side on the job pool;
 * the readings follow on the calling thread, since they start from the finished outcomes. Jobs,
 * previews and readings share one index, so the three lists must stay in the same order and of the
 * same length.
 */
#include "jobs/PreviewRun.h"

#include "jobs/Parallel.h"

namespace {

ConversionRequest requestOf(const ConvertJob& job, const ConvertSettings& settings)
{
    ConversionRequest request{settings.target, settings.lineFeed, settings.bom, job.from};
    // A file held to its .editorconfig carries its own request.
    if (job.request) {
        // This replaces the whole request, the source code included, so job.from has to be put
        // back afterwards.
        request = *job.request;
        request.from = job.from;
    }
    return request;
}

} // namespace

QVector<JobPreview> previewJobs(const QVector<ConvertJob>& jobs, const ConvertSettings& settings,
                                const PreviewControl& control)
{
    QVector<JobPreview> previews(jobs.size());
    // Opened once, as the run opens them.
    const ListedFolders folders = ListedFolders::open(jobs);
    forEachIndex(
        jobs.size(), conversionWidth(),
        [&](int i) {
            // Each call writes only the element of its own index in a vector sized beforehand, so
            // the threads need no lock.
            ConversionPreview found;
            previews[i].result = convertJob(i, jobs.at(i), settings, folders, &found);
            previews[i].hazards = found.hazards;
            previews[i].hazardsNotListed = found.hazardsNotListed;
            if (control.fileDone)
                control.fileDone();
        },
        control.stop);
    return previews;
}

QVector<CompilerReading> compilerReadings(const QVector<ConvertJob>& jobs, const ConvertSettings& settings,
                                          const QVector<JobPreview>& previews)
{
    QVector<CompilerReading> readings(jobs.size());
    // Kept across the loop, so that what it read of a project for one job can serve the next.
    CompilerReadings projects;
    for (int i = 0; i < jobs.size(); ++i) {
        const RunFileResult& r = previews.at(i).result;
        if (r.outcome != EConvertOutcome::Converted)
            continue;
        const ConversionRequest request = requestOf(jobs.at(i), settings);
        const bool bom = bomAfter(request.bom, r.conversion.source.bom);
        // The text is kept: ASCII read is ASCII written.
        const bool asciiOnly = r.conversion.source.code == ECharacterCode::ASCII;
        readings[i] = projects.judge(jobs.at(i).path, request.code, bom, asciiOnly);
    }
    return readings;
}

RunPreview previewRun(const QVector<ConvertJob>& jobs, const ConvertSettings& settings,
                      const PreviewControl& control)
{
    RunPreview found;
    found.previews = previewJobs(jobs, settings, control);
    // A stop after the last file was taken still spares the projects' reading.
    found.stopped = control.stop && *control.stop;
    // When stopped, readings stays empty rather than one per job: check `stopped` before indexing
    // it.
    if (!found.stopped)
        found.readings = compilerReadings(jobs, settings, found.previews);
    return found;
}

PreviewSummary summarize(const QVector<JobPreview>& previews)
{
    PreviewSummary summary;
    for (const JobPreview& p : previews) {
        // Hazards are counted apart from the outcome: one converted file with hazards and one
        // refused without give rewritten 1, refused 1, withHazards 1.
        if (p.result.outcome == EConvertOutcome::Refused)
            ++summary.refused;
        else if (p.result.outcome == EConvertOutcome::Unchanged)
            ++summary.unchanged;
        else
            ++summary.rewritten;
        if (!p.hazards.isEmpty())
            ++summary.withHazards;
    }
    return summary;
}
