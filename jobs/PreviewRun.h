#pragma once

#include "engine/Preview.h"
#include "jobs/ConvertRun.h"

#include <QVector>

// What a run would do with one file, and the 0x5C hazards it would leave.
struct JobPreview
{
    // As the run would report it, but for what only the replacement itself meets (another
    // program holding the file, a full disk).
    ConvertResult result;
    QVector<BackslashHazard> hazards;
};

// What a convert run with these jobs and settings would do, file by file, found on the job pool
// by the run's own steps up to the write; nothing is written.
QVector<JobPreview> previewJobs(const QVector<ConvertJob>& jobs, const ConvertSettings& settings);

// The counts a preview shows before a run.
struct PreviewSummary
{
    int rewritten = 0;
    int unchanged = 0;
    int refused = 0;
    int withHazards = 0;
};

PreviewSummary summarize(const QVector<JobPreview>& previews);
