#pragma once

#include "jobs/RunJournal.h"
#include "lib/FileAccess.h"

#include <QString>
#include <QVector>

enum class ERestoreOutcome {
    Restored,
    AlreadyOriginal, // holds the original bytes already (a run killed before it replaced the file)
    ChangedSince,    // changed after the run wrote it: kept, so no later edit is lost
    Missing,
    Failed, // see `file`, or the kept original is damaged
};

struct RestoreResult
{
    QString path;
    ERestoreOutcome outcome = ERestoreOutcome::Failed;
    EFileRefusal file = EFileRefusal::None;
};

struct RestoreSummary
{
    // Why nothing was restored: the restore's own originals could not be kept.
    JournalProblem refusedToStart;
    // The restore's own run, which can undo it in turn.
    QString runId;
    // In the order of the paths.
    QVector<RestoreResult> results;
    int count(ERestoreOutcome outcome) const;
};

// Puts back the originals of `run`'s files that still hold what the run wrote, each replaced
// like a conversion replaces a file, and records the restore as a run of its own.
RestoreSummary restoreRun(const RunInfo& run, qint64 limit, const QString& folder = runsFolder());
