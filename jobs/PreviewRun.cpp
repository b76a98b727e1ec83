#include "jobs/PreviewRun.h"

#include "jobs/Parallel.h"

#include <QFileInfo>

namespace {

ConversionRequest requestOf(const ConvertJob& job, const ConvertSettings& settings)
{
    ConversionRequest request{settings.target, settings.lineFeed, settings.bom, job.from};
    request.keepBom = settings.keepBom;
    // A file held to its .editorconfig carries its own request.
    if (job.request) {
        request = *job.request;
        request.from = job.from;
    }
    return request;
}

} // namespace

QVector<ConversionPreview> previewJobs(const QVector<ConvertJob>& jobs, const ConvertSettings& settings)
{
    QVector<ConversionPreview> previews(jobs.size());
    forEachIndex(jobs.size(), conversionWidth(), [&](int i) {
        const ConversionRequest request = requestOf(jobs.at(i), settings);
        const ByteBudget::Hold inHand(conversionBudget(), QFileInfo(jobs.at(i).path).size());
        previews[i] = previewFile(jobs.at(i).path, request);
    });
    return previews;
}

QVector<CompilerReading> compilerReadings(const QVector<ConvertJob>& jobs, const ConvertSettings& settings,
                                          const QVector<ConversionPreview>& previews)
{
    QVector<CompilerReading> readings(jobs.size());
    CompilerReadings projects;
    for (int i = 0; i < jobs.size(); ++i) {
        const ConversionPreview& p = previews.at(i);
        if (!p.result.ok() || p.unchanged)
            continue;
        const ConversionRequest request = requestOf(jobs.at(i), settings);
        const bool bom = request.keepBom ? p.result.source.bom : request.bom;
        // The text is kept: ASCII read is ASCII written.
        const bool asciiOnly = p.result.source.code == ECharacterCode::ASCII;
        readings[i] = projects.judge(jobs.at(i).path, request.code, bom, asciiOnly);
    }
    return readings;
}

RunPreview previewRun(const QVector<ConvertJob>& jobs, const ConvertSettings& settings)
{
    RunPreview found;
    found.previews = previewJobs(jobs, settings);
    found.readings = compilerReadings(jobs, settings, found.previews);
    return found;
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
        if (!p.hazards.isEmpty())
            ++summary.withHazards;
    }
    return summary;
}
