/*
 * Turns a job list into one preview per job, then into counts. The pool's threads each write only
 * the slot of their own index, so the previews need no lock and keep the order of the jobs.
 */
#include "jobs/PreviewRun.h"

#include "jobs/Parallel.h"

#include <QFileInfo>

QVector<ConversionPreview> previewJobs(const QVector<ConvertJob>& jobs, const ConvertSettings& settings)
{
    QVector<ConversionPreview> previews(jobs.size());
    forEachIndex(jobs.size(), conversionWidth(), [&](int i) {
        ConversionRequest request{settings.target, settings.lineFeed, settings.bom, jobs.at(i).from};
        request.keepBom = settings.keepBom;
        // A file held to its .editorconfig carries its own request.
        if (jobs.at(i).request) {
            request = *jobs.at(i).request;
            // The assignment above replaced the whole request, so the code named for this job is
            // put back.
            request.from = jobs.at(i).from;
        }
        const ByteBudget::Hold inHand(conversionBudget(), QFileInfo(jobs.at(i).path).size());
        previews[i] = previewFile(jobs.at(i).path, request);
    });
    return previews;
}

PreviewSummary summarize(const QVector<ConversionPreview>& previews)
{
    PreviewSummary summary;
    for (const ConversionPreview& p : previews) {
        if (!p.result.ok()) {
            ++summary.refused;
        } else if (p.unchanged) {
            ++summary.unchanged;
        } else {
            ++summary.rewritten;
        }
        // Counted beside the three outcomes: one rewritten file with hazards adds to both
        // rewritten and withHazards.
        if (!p.hazards.isEmpty())
            ++summary.withHazards;
    }
    return summary;
}
