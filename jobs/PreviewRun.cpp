#include "jobs/PreviewRun.h"

#include "jobs/Parallel.h"

QVector<JobPreview> previewJobs(const QVector<ConvertJob>& jobs, const ConvertSettings& settings)
{
    QVector<JobPreview> previews(jobs.size());
    forEachIndex(jobs.size(), conversionWidth(), [&](int i) {
        ConversionPreview found;
        previews[i].result = convertJob(i, jobs.at(i), settings, &found);
        previews[i].hazards = found.hazards;
    });
    return previews;
}

PreviewSummary summarize(const QVector<JobPreview>& previews)
{
    PreviewSummary summary;
    for (const JobPreview& p : previews) {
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
