// The oracle of conversions: what converting a text must give, by ICU's converters alone and a
// table of the few places where the filter is meant to differ from them. It shares no code with
// the filter's conversion; only a guessed source code comes from the filter's guess.
#pragma once

#include "kanjifilter/kf.h"

#include <string>

namespace kf::icuref {

struct Expected
{
    Refusal refusal = Refusal::None; // Invalid or Unholdable, None when it converts
    int64_t invalidAt = -1;          // for Invalid: the offset of the first invalid byte
    std::string bytes;               // the output when it converts
};

// Converting `size` bytes read as `source` to the options' target, line feeds and BOM.
Expected convertAs(const uint8_t* data, size_t size, Code source, const Options& options);

// Whether kf::convert's answer (`status`, the refusal in `guessed`, the output `out`) is the
// oracle's; `why` says how it is not.
bool agrees(const uint8_t* data, size_t size, const Options& options, Status status, const Guess& guessed,
            const std::string& out, std::string& why);

} // namespace kf::icuref
