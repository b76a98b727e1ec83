// The kanji filter's conversion straight through ICU's converters, as the filter did before it
// converted through generated tables: the oracle of test_kanjifilter_charsets.
#pragma once

#include "kanjifilter/kf.h"

namespace kf::icuref {

Status convert(const uint8_t* data, size_t size, const Options& options, Guess& guessed, Output& out);

} // namespace kf::icuref
