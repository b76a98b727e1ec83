// Core of the kanji filter: guessing, decoding, encoding and line-feed handling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kf {

// Numbers match the C interface's code numbers.
enum class Code : int { ShiftJis = 0, EucJp = 1, Jis = 2, Utf8 = 3, Utf16Le = 4, Utf16Be = 5 };

struct LineFeedCounts
{
    uint64_t lf = 0;   // lone LF
    uint64_t crlf = 0; // CR LF pairs
    uint64_t cr = 0;   // lone CR
};

// Why a conversion was refused.
enum class Refusal { None, Unknown, Uncertain, Invalid, Unholdable };

struct Guess
{
    Code code = Code::Jis;
    // Text in none of the codes: binary, or a code the filter does not handle (Latin-1, GBK...).
    // `code` then still names the reading that came closest.
    bool unknown = false;
    // Another code also reads the whole input as plausible text; `others` holds those codes, one
    // bit per code number, and `otherUnknown` a code the filter does not handle (GBK, Big5,
    // EUC-KR), whose bytes take the same form.
    bool certain = true;
    unsigned others = 0;
    bool otherUnknown = false;
    bool sevenBit = true; // no byte above 0x7F (Jis only)
    bool escape = false;  // an ISO-2022 escape (ESC and a byte 20-2F) occurred (Jis only)
    bool bom = false;
    uint64_t size = 0;
    int64_t firstInvalid = -1; // byte offset of the first sequence invalid in `code`, -1 when none
    LineFeedCounts lineFeeds;  // counted in characters of `code`
    // Set by a refused conversion: the reason and, for invalid input, the byte offset (-1 unknown).
    Refusal refusal = Refusal::None;
    int64_t refusalOffset = -1;
};

Guess guess(const uint8_t* data, size_t size);
// Whether the guess may take the wider vector instructions of the processor (AVX2) where it has
// them; without, it takes the portable path to the same guess. For tests, which compare the two.
void allowWideVectors(bool allowed);
// Whether the guess takes them: allowed, and the processor has them.
bool wideVectors();
// "Shift_JIS", "EUC-JP", "ISO-2022-JP", "UTF-8", "UTF-16LE", "UTF-16BE", "ASCII" or "UNKNOWN".
const char* guessName(const Guess& g);
const char* codeName(Code code);
// The guess as one line: the name, the other plausible codes in brackets when uncertain, the
// line-feed counts, the BOM and a refusal, e.g. "EUC-JP (Shift_JIS) lf=3 crlf=0 cr=0 bom=0".
std::string guessText(const Guess& g);

enum class LineFeed { Keep, Lf, CrLf, Cr };

struct Options
{
    bool guessOnly = false;
    // Read the input in this code instead of the guess (strictly); none when `hasSource` is false.
    bool hasSource = false;
    Code source = Code::Jis;
    Code target = Code::Jis;
    bool bom = false;
    LineFeed lineFeed = LineFeed::Keep;
};

Options parseOptions(const char* text);

// Where a conversion writes: the caller's buffer, never beyond `capacity` (`size` still counts
// what did not fit), a string that grows, or a sink that takes each piece as it comes and may
// stop the conversion by answering 0.
struct Output
{
    char* data = nullptr;
    size_t capacity = 0;
    size_t size = 0;
    std::string* grow = nullptr;
    int (*sink)(void* context, const char* bytes, uint32_t count) = nullptr;
    void* context = nullptr;
    bool stopped = false;
    // False once the sink stopped the conversion.
    bool put(const char* bytes, size_t count);
};

enum class Status { Ok, Refused, Stopped };

// Guesses `data`, then decodes, converts line feeds and encodes it as `options` say, piece by
// piece: beyond the input and the output a conversion holds a constant amount of memory. The
// output is lossless or refused; a refused conversion may leave a part of it in the buffer.
Status convert(const uint8_t* data, size_t size, const Options& options, Guess& guessed, Output& out);

} // namespace kf
