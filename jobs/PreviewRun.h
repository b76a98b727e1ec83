#pragma once

#include "engine/Preview.h"
#include "jobs/ConvertRun.h"

#include <QVector>

// What a convert run with these jobs and settings would do, file by file, found on the job pool
// by converting in memory; nothing is written.
QVector<ConversionPreview> previewJobs(const QVector<ConvertJob>& jobs, const ConvertSettings& settings);

// The counts a preview shows before a run.
struct PreviewSummary
{
    int rewritten = 0;
    int unchanged = 0;
    int refused = 0;
    int withHazards = 0;
};

PreviewSummary summarize(const QVector<ConversionPreview>& previews);
