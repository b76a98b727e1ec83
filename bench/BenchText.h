#pragma once

#include "core/Codes.h"

#include <QByteArray>

// Inputs of the benchmarks, made in memory at start.
enum class BenchKind { AsciiSource, JapaneseComments, JapaneseProse };

// About `size` bytes of the kind, in `code` (ICU's strict encoders).
QByteArray benchText(BenchKind kind, ECharacterCode code, int size);

// ICU's converter name for the code.
const char* icuConverterName(ECharacterCode code);
