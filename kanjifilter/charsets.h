// Strict conversion between the filter's codes and UTF-16, driven by tables generated from ICU's
// converters (gen/) with the rules the filter applied around them: no fallbacks, only characters
// that read back as themselves, code page 932's controls 1A, 1C and 7F as themselves, ISO-2022-JP
// within ASCII and JIS X 0208 rows 1-8 and 16-84. The filter converts as it did through ICU,
// without ICU at run time.
#pragma once

#include "kf.h"

#include <cstddef>
#include <cstdint>

namespace kf {

// Reads a whole input piece by piece. No BOM handling: the caller drops a BOM.
class Decoder
{
public:
    enum Result { Done, Full, Invalid };

    explicit Decoder(Code code) : code(code) {}
    // Decodes from `in` up to `end` into `out` (at least 2 units of room), moving both on. Full when
    // `out` has no room for another character, Invalid at the first sequence that is not a character
    // (an incomplete one at `end` included).
    Result decode(const uint8_t*& in, const uint8_t* end, char16_t*& out, char16_t* outEnd);

private:
    enum JisSet : uint8_t { Ascii, Roman, Kana, Kanji };
    Result decodeJis(const uint8_t*& in, const uint8_t* end, char16_t*& out, char16_t* outEnd);

    Code code;
    JisSet jisSet = Ascii;
    bool emptySegment = false; // an ISO-2022-JP escape with no character after it yet
};

// Writes text that arrives piece by piece. A character the code cannot hold, an unpaired surrogate or,
// in a byte code, U+0000 fails the conversion.
class Encoder
{
public:
    // The most bytes one UTF-16 unit may give, escapes included.
    static constexpr size_t kMaxBytesPerUnit = 6;

    explicit Encoder(Code code) : code(code) {}
    // Encodes `text` into `out`, which has room for kMaxBytesPerUnit bytes a unit (plus the pending
    // high surrogate). Answers the end of the bytes written, or nullptr on failure.
    char* encode(const char16_t* text, size_t count, char* out);
    // The bytes that end the text (ISO-2022-JP's return to ASCII); nullptr when a high surrogate is
    // left unpaired.
    char* finish(char* out);

private:
    Code code;
    char16_t high = 0;  // a high surrogate waiting for its pair
    bool kanji = false; // ISO-2022-JP: after ESC $ B
};

// One character of two or three bytes as the guesser reads it; 0 when the bytes are not exactly one
// character.
uint16_t sjisPair(uint8_t lead, uint8_t trail);
uint16_t eucPair(uint8_t first, uint8_t second);
uint16_t eucTriple(uint8_t second, uint8_t third); // after 8F

} // namespace kf
