#pragma once

#include "engine/Encoding.h"
#include "jobs/ConvertRun.h"
#include "lib/DirWalk.h"

#include <QString>

// The window's Japanese words for the typed reasons; ruvex-cli words them in English.
QString windowText(ERefusal refusal);
QString windowText(EFileRefusal refusal);
QString windowText(EStale stale);
QString windowText(const WalkProblem& problem);
// Why a run refused the file; an uncertain file names the codes it reads as.
QString windowReason(const ConvertResult& result);
