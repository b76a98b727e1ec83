#pragma once

#include "engine/Encoding.h"

// The one rule for telling, from a detection alone, which files a conversion would touch: the
// row tint and the hide switch of the window, and ruvex-cli check.

// Converting the file so detected with `request` would change its bytes, or its code is a guess
// nobody confirmed (`request.from` confirms it). An ASCII file is already in every code that
// reads ASCII as itself; KEEP, or `keepBom`, asks nothing of those.
bool wouldChange(const Detection& detection, const ConversionRequest& request);

// The file has line feeds other than `wanted`; a file without any has none to change.
bool lineFeedsDiffer(const LineFeedCounts& counts, ELineFeedCode wanted);

// UTF-8, UTF-16LE and UTF-16BE: the codes a file may have a BOM in.
bool hasBomChoice(ECharacterCode code);
