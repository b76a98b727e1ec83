#pragma once

#include "engine/Preview.h"
#include "jobs/ConvertRun.h"
#include "projects/CompilerReading.h"

#include <QVector>

#include <atomic>
#include <functional>

// What a run would do with one file, and the 0x5C hazards it would leave.
struct JobPreview
{
    // As the run would report it, but for what only the replacement itself meets (another
    // program holding the file, a full disk).
    RunFileResult result;
    QVector<BackslashHazard> hazards;
    // Hazards beyond those listed, only counted.
    int hazardsNotListed = 0;
};

// How a preview under way tells its progress and is stopped, as the run is: between files.
struct PreviewControl
{
    // Once set, no further file is taken; the files in hand are finished.
    const std::atomic_bool* stop = nullptr;
    // Called after each file, on the thread that did it, possibly on several at once.
    std::function<void()> fileDone = nullptr;
};

// What a convert run with these jobs and settings would do, file by file, found on the job pool
// by the run's own steps up to the write; nothing is written. A stopped preview leaves the files
// it did not take with a default result.
QVector<JobPreview> previewJobs(const QVector<ConvertJob>& jobs, const ConvertSettings& settings,
                                const PreviewControl& control = {});

// The counts a preview shows before a run.
struct PreviewSummary
{
    int rewritten = 0;
    int unchanged = 0;
    int refused = 0;
    int withHazards = 0;
};

PreviewSummary summarize(const QVector<JobPreview>& previews);

// How MSVC would read each file the previews say a run rewrites, in the code and BOM it would be
// written in; Fine for the files it leaves alone. Each project file is read once.
QVector<CompilerReading> compilerReadings(const QVector<ConvertJob>& jobs, const ConvertSettings& settings,
                                          const QVector<JobPreview>& previews);

// A preview and the compiler's reading of its files, one of each per job.
struct RunPreview
{
    QVector<JobPreview> previews;
    QVector<CompilerReading> readings;
    // Stopped: previews of files not taken are default ones, and the readings are empty.
    bool stopped = false;
};

RunPreview previewRun(const QVector<ConvertJob>& jobs, const ConvertSettings& settings,
                      const PreviewControl& control = {});
