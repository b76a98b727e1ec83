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
    Failed,   // see `file`, or the kept original is damaged
    NotBelow, // the record names a path outside the folders its run was given: never touched
};

struct RestoreResult
{
    QString path;
    ERestoreOutcome outcome = ERestoreOutcome::Failed;
    EFileRefusal file = EFileRefusal::None;
    // The path for the user: as the run was given it from the run's working folder, else absolute.
    QString shown = {};
};

struct RestoreSummary
{
    // Why nothing was restored: the run's folder is not trusted, or the restore's own originals
    // could not be kept.
    JournalProblem refusedToStart;
    // The restore's own run, which can undo it in turn.
    QString runId;
    // In the order of the paths.
    QVector<RestoreResult> results;
    int count(ERestoreOutcome outcome) const;
};

// Puts back the originals of `run`'s files that still hold what the run wrote, each replaced
// like a conversion replaces a file, and records the restore as a run of its own. The run's
// records are read again from its folder, trusted as the area is; each file is reached from the
// folder it was listed in (opened once) without following a link, so a link standing on the way
// now is refused (Failed, Moved) and nothing outside is written. A record of an earlier version,
// which names only a path, is reached from the top folder without following any link; in a run
// whose header names its roots, such a record is not the run's own (NotBelow).
RestoreSummary restoreRun(const RunInfo& run, qint64 limit, const QString& folder = runsFolder());
