#pragma once

#include "engine/Encoding.h"
#include "engine/Hazards.h"
#include "jobs/ConvertPlan.h"
#include "jobs/ConvertRun.h"
#include "jobs/FolderScan.h"
#include "jobs/Restore.h"
#include "lib/DirWalk.h"
#include "lib/PathUtil.h"
#include "projects/CompilerReading.h"

#include <QString>

#include <optional>

// The window's Japanese words, one table for its layers (rows, main window, dialogs): every
// reason and outcome the layers below hand up as a typed value is worded here, each by a switch
// without a default, so that the build names a value left without words. ruvex-cli words the
// same values in English (cli/Reasons).
QString windowText(ERefusal refusal);
QString windowText(EFileRefusal refusal);
QString windowText(EStale stale);
QString windowText(const WalkProblem& problem);
// Why a run refused the file; an uncertain file names the codes it reads as.
QString windowReason(const RunFileResult& result);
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
// Why a typed entry of the ignored folders is not added, with %1 for the entry where it names it.
QString windowText(EIgnoreEntryProblem problem);

// The window's words for a 0x5C hazard, shown in a row's tooltip and in the preview:
// "「表」の 0x5C が // コメントの行末に".
QString windowText(const BackslashHazard& hazard);
// How MSVC would read a file, naming the project that decides, shown in a row's tooltip and in
// the preview: "Visual Studio は CP932 で読みます (app.vcxproj に /utf-8 なし)"; empty when it
// reads the file as meant. A project below the folder `listed` is named from there.
QString windowText(const CompilerReading& reading, const QString& listed = {});

// A file row's cells and its code's tooltip.
// The code column: "Shift JIS", "EUC-JP ?" (uncertain), "不明", "UTF-8 (指定)" (the user's choice).
QString rowCodeText(const Detection& detection, std::optional<ECharacterCode> chosen);
// The line-feed column: LF, CRLF, CR, 混在 (mixed) or empty.
QString rowLineFeedText(const LineFeedCounts& counts);
// The BOM column.
QString rowBomText(bool bom);
// The tooltip of a row the last run refused, with the reason in the window's words.
QString rowRefusedTip(const QString& reason);
// The other codes an uncertain file reads as.
QString rowReadingsTip(const QList<ECharacterCode>& codes);
// The lines whose meaning a compiler reading 0x5C as a backslash would change.
QString rowHazardsTip(const QVector<BackslashHazard>& hazards, int notListed);
// How MSVC would read the converted file, and what keeps the build; empty when it reads it as meant.
QString rowCompilerTip(const CompilerReading& reading, const QString& listed);
// The log's line for a file to open that is gone.
QString fileNotFoundText(const QString& path);
