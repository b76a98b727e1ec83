#pragma once

#include "engine/Hazards.h"

#include <QString>

// The window's words for a 0x5C hazard, shown in a row's tooltip and in the preview:
// "「表」の 0x5C が // コメントの行末に".
QString windowText(const BackslashHazard& hazard);
