#pragma once

#include "engine/Preview.h"
#include "jobs/ConvertRun.h"
#include "projects/CompilerReading.h"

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

// How MSVC would read each file the previews say a run rewrites, in the code and BOM it would be
// written in; Fine for the files it leaves alone. Each project file is read once.
QVector<CompilerReading> compilerReadings(const QVector<ConvertJob>& jobs, const ConvertSettings& settings,
                                          const QVector<ConversionPreview>& previews);

// A preview and the compiler's reading of its files, one of each per job.
struct RunPreview
{
    QVector<ConversionPreview> previews;
    QVector<CompilerReading> readings;
};

RunPreview previewRun(const QVector<ConvertJob>& jobs, const ConvertSettings& settings);
