#pragma once

#include "engine/Encoding.h"
#include "jobs/ConvertPlan.h"
#include "jobs/ConvertRun.h"
#include "jobs/FolderScan.h"
#include "jobs/Restore.h"
#include "lib/DirWalk.h"

#include <QString>

// The window's Japanese words for the typed reasons; ruvex-cli words them in English.
QString windowText(ERefusal refusal);
QString windowText(EFileRefusal refusal);
QString windowText(EStale stale);
QString windowText(const WalkProblem& problem);
// Why a run refused the file; an uncertain file names the codes it reads as.
QString windowReason(const ConvertResult& result);
// What a restore did with the file.
QString windowText(const RestoreResult& result);
// Why the restore area cannot keep a run's originals.
QString windowText(const JournalProblem& problem);
// The temporary files of a killed run removed at start, one a line; empty when none.
QString windowText(const LeftoversRemoved& leftovers);
// Why a folder of the restore area is not used.
QString windowText(EPrivateFolderProblem problem);
// What .gitignore left out of a listing (「.gitignore で除外: 3 ファイル、1 フォルダー」), or empty.
QString gitIgnoredText(const LeftOut& leftOut);
// The files of other source suffixes a listing left out
// (「ほかに .c 3、.hpp 2 ファイルは対象の拡張子ではありません」), or empty.
QString otherSuffixesText(const LeftOut& leftOut);
// Why a conversion refuses the file; a character the target lacks is named with its place.
QString windowReason(const ConversionResult& conversion);
// Why a ticked file is not among a run's jobs.
QString windowText(const NotPlanned& left);
