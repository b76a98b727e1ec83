#pragma once

#include "core/Config.h"
#include "engine/Encoding.h"
#include "engine/Hazards.h"
#include "jobs/ConvertPlan.h"
#include "jobs/ConvertRun.h"
#include "jobs/Restore.h"
#include "jobs/RunJournal.h"
#include "lib/DirWalk.h"
#include "lib/FileAccess.h"

#include <QString>

// ruvex-cli's English words for the typed reasons; the window words them in Japanese.

// "cannot read the file", "not text in a supported character code", ...
QString refusalText(ERefusal refusal);
// "cannot read the file", "hard-linked", ...: why the file layer did not read or replace a file.
QString refusalText(EFileRefusal refusal);
// "cannot read the folder: Permission denied", "a link that leads nowhere", ...
QString walkProblemText(const WalkProblem& problem);
// "the file no longer exists", "the file changed since it was listed", ...
QString staleText(EStale stale);
// The refusal's words; an uncertain file names its readings ("uncertain: reads as EUC-JP or
// Shift_JIS"); one the target cannot hold names the characters ("...: 12:5 '𠮷' has no
// Shift_JIS form").
QString reasonText(const ConversionResult& result);
// Why a run refused the file.
QString reasonText(const RunFileResult& result);
// "the originals need 2 MiB, more than the restore area's limit of 1 MiB", ...
QString journalText(const JournalProblem& problem);
// "settings file ruvex.json moved aside to ruvex.json.broken: it is not valid JSON"; empty when
// the last load moved nothing.
QString movedAsideText(const Config::MovedAside& moved);
// Says it on stderr, when there is something to say.
void tellSettingsMovedAside();
// "removed PATH, a temporary file left by a run that was killed", or for one that could not be
// removed, "left PATH, ...: it is not a regular file or a link stands on its way".
QString leftoverText(const QString& path, bool removed);
// Why a folder of the restore area is not used: "it is a link", "it belongs to another user", ...
QString privateFolderText(EPrivateFolderProblem problem);
// "restored", "already as before the run", "not restored: changed after the run; kept as it is", ...
QString restoreOutcomeText(const RestoreResult& result);
// "0x5C after 表 ends a // comment line"
QString hazardText(const BackslashHazard& hazard);
// "skipped: in an ignored folder", "refused: .editorconfig asks for latin1, ...": why a file is
// not among a run's jobs, with the word that says which.
QString notPlannedText(const NotPlanned& left);
