// The oracle of conversions: a whole text decoded, its line feeds rewritten, encoded and read back
// through ICU's converters, strictly (stop callbacks, no fallbacks). Where the filter is meant to
// differ from ICU, a row of kDifferences says how and why; nothing else is taken from the filter.
#include "icu_convert.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unicode/ucnv.h>

namespace kf::icuref {
namespace {

using Bytes = std::string;
using Units = std::u16string;

// The UTF-16 names state their byte order, so ICU neither looks for a BOM nor writes one for them;
// a BOM in the input arrives as U+FEFF in the text and is left to kDifferences and convertAs.
const char* icuName(Code code)
{
    switch (code) {
    case Code::ShiftJis:
        return "windows-31j";
    case Code::EucJp:
        return "euc-jp-2007";
    case Code::Jis:
        return "ISO-2022-JP";
    case Code::Utf8:
        return "UTF-8";
    case Code::Utf16Le:
        return "UTF-16LE";
    case Code::Utf16Be:
        return "UTF-16BE";
    }
    return "UTF-8";
}

// A zero byte is ordinary in UTF-16, where "a" is 61 00 or 00 61, so the rule against NUL must not
// reach those two codes.
bool isByteCode(Code code)
{
    return code != Code::Utf16Le && code != Code::Utf16Be;
}

// Decides both directions: whether a leading U+FEFF is dropped after reading, and whether
// options.bom has an effect on the output. For the other codes the option is ignored.
bool takesBom(Code code)
{
    return code == Code::Utf8 || code == Code::Utf16Le || code == Code::Utf16Be;
}

// The caller owns the converter and must close it. A new one is opened for each conversion, so no
// shift state is carried from one text to the next.
UConverter* open(Code code)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open(icuName(code), &err);
    // ICU's default callbacks put a substitute character in place of what they cannot convert and
    // report success. With the stop callbacks, a malformed or unmappable sequence becomes an
    // error, which the oracle needs in order to refuse.
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFallback(c, false);
    return U_SUCCESS(err) ? c : nullptr;
}

// The whole input in one call; on an invalid sequence, its offset.
std::optional<Units> icuDecode(Code code, const Bytes& in, int64_t* invalidAt = nullptr)
{
    UConverter* c = open(code);
    // No code here gives more units than it has bytes: one Shift_JIS byte gives at most one unit,
    // and four bytes of UTF-8 give two. The buffer therefore cannot run out.
    Units out(in.size() + 1, u'\0');
    const char* source = in.data();
    UChar* target = out.data();
    UErrorCode err = U_ZERO_ERROR;
    // The flush argument (true) says that the input ends here, so a character cut off at the end
    // is an error instead of being held for another call.
    ucnv_toUnicode(c, &target, out.data() + out.size(), &source, in.data() + in.size(), nullptr, true, &err);
    std::optional<Units> result;
    if (U_SUCCESS(err)) {
        out.resize(size_t(target - out.data()));
        result = out;
    } else if (invalidAt) {
        char bad[32];
        int8_t length = sizeof bad;
        UErrorCode e = U_ZERO_ERROR;
        // ICU's source pointer stands behind the bytes it refused, so their number is taken off to
        // reach the first of them. For 41 FF read as UTF-8 the pointer is at 2 and one byte is
        // invalid, which gives offset 1. `length` goes in as the room in `bad` and comes out as
        // the number of bytes.
        ucnv_getInvalidChars(c, bad, &length, &e);
        *invalidAt = int64_t(source - in.data()) - length;
    }
    ucnv_close(c);
    return result;
}

std::optional<Bytes> icuEncode(Code code, const Units& in)
{
    UConverter* c = open(code);
    // A single character of ISO-2022-JP can cost eight bytes: three for the escape to kanji, two
    // for the character and three for the return to ASCII.
    Bytes out(in.size() * 8 + 16, '\0');
    const UChar* source = in.data();
    char* target = out.data();
    UErrorCode err = U_ZERO_ERROR;
    // Flushing matters here too: it refuses a high surrogate left alone at the end and has
    // ISO-2022-JP return to ASCII.
    ucnv_fromUnicode(c, &target, out.data() + out.size(), &source, in.data() + in.size(), nullptr, true, &err);
    ucnv_close(c);
    if (U_FAILURE(err))
        return std::nullopt;
    out.resize(size_t(target - out.data()));
    return out;
}

// Forward, 1A becomes 1C, 1C becomes 7F and 7F becomes 1A; `back` is the exact inverse. ICU reads
// the byte 1A as U+001C, which `back` turns into U+001A; for writing, U+001A goes forward to
// U+001C, which ICU writes as the byte 1A.
char16_t rotateIbmControls(char16_t u, bool back)
{
    if (back)
        return u == 0x1C ? 0x1A : u == 0x7F ? 0x1C : u == 0x1A ? 0x7F : u;
    return u == 0x1A ? 0x1C : u == 0x1C ? 0x7F : u == 0x7F ? 0x1A : u;
}

// Seven-bit without an ISO-2022 escape (ESC and a byte 20-2F).
bool plainSevenBit(const Bytes& b)
{
    for (size_t i = 0; i < b.size(); ++i) {
        const uint8_t c = uint8_t(b[i]);
        // An ESC as the last byte passes, and so does ESC [ of a colour sequence, as 5B lies
        // outside 20-2F. ESC $ and ESC ( do not pass.
        if (c >= 0x80 || (c == 0x1B && i + 1 < b.size() && uint8_t(b[i + 1]) >= 0x20 && uint8_t(b[i + 1]) <= 0x2F))
            return false;
    }
    return true;
}

// ISO-2022-JP within ASCII and JIS X 0208 (rows 1-8, 16-84), ending in ASCII.
bool plainIso2022Jp(const Bytes& b)
{
    bool kanji = false;
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i] == 0x1B) {
            // Near the end substr gives fewer than three bytes, so an escape cut short matches
            // neither designation and is refused, as ESC ( J is.
            const Bytes sequence = b.substr(i, 3);
            if (sequence != "\x1B$B" && sequence != "\x1B(B")
                return false;
            kanji = sequence == "\x1B$B";
            i += 2;
        } else if (kanji) {
            // The row is the lead byte less 20: 21 is row 1 and 30 is row 16, while 2D, the NEC
            // row 13, is refused. A line end inside kanji gives a negative row and is refused as
            // well.
            const int row = uint8_t(b[i]) - 0x20;
            if (!((row >= 1 && row <= 8) || (row >= 16 && row <= 84)))
                return false;
            ++i;
        }
    }
    return !kanji;
}

// Where the filter is meant to differ from ICU's converters. Each hook may be left out.
struct Difference
{
    // For the reader of the table only; the functions below go by the hooks.
    const char* what;
    // Refuses the input as invalid at the returned offset, or -1.
    int64_t (*invalidInput)(Code source, const Bytes& in);
    // Reads the input itself instead of ICU.
    bool (*readsInstead)(Code source, const Bytes& in, Units& text);
    // Mends ICU's reading, or prepares a text for ICU's writing.
    void (*afterRead)(Code source, Units& text);
    void (*beforeWrite)(Code target, Units& text);
    // Writes the text itself instead of ICU.
    bool (*writesInstead)(Code target, const Units& text, Bytes& out);
    // Refuses output ICU wrote as unholdable.
    bool (*refusesOutput)(Code target, const Units& text, const Bytes& out);
};

// Order counts. The first row whose readsInstead or writesInstead returns true does the work and
// later ones are not asked, while afterRead and beforeWrite run through all rows in turn. A hook
// left out is null, and the callers test for that before calling.
const Difference kDifferences[] = {
    {"Text in a byte code holds no NUL: such input is UTF-16 or binary read wrongly, and output "
     "with one would not read back.",
     [](Code source, const Bytes& in) {
         const size_t at = in.find('\0');
         return isByteCode(source) && at != Bytes::npos ? int64_t(at) : int64_t(-1);
     },
     nullptr, nullptr, nullptr, nullptr,
     [](Code target, const Units&, const Bytes& out) { return isByteCode(target) && out.find('\0') != Bytes::npos; }},
    {"ICU's code page 932 follows IBM in rotating 1A, 1C and 7F; Windows keeps ASCII as it is.", nullptr,
     nullptr,
     [](Code source, Units& text) {
         if (source == Code::ShiftJis)
             std::transform(text.begin(), text.end(), text.begin(), [](char16_t u) { return rotateIbmControls(u, true); });
     },
     [](Code target, Units& text) {
         if (target == Code::ShiftJis)
             std::transform(text.begin(), text.end(), text.begin(), [](char16_t u) { return rotateIbmControls(u, false); });
     },
     nullptr, nullptr},
    {"A leading BOM of UTF-8 and UTF-16 is no part of the text.", nullptr, nullptr,
     [](Code source, Units& text) {
         // One U+FEFF is dropped, not a run of them: a second one belongs to the text and stays.
         if (takesBom(source) && !text.empty() && text[0] == 0xFEFF)
             text.erase(0, 1);
     },
     nullptr, nullptr, nullptr},
    {"Seven-bit bytes without an ISO-2022 escape named ISO-2022-JP are ASCII, terminal colour "
     "sequences included, which ICU's converter refuses.",
     nullptr,
     [](Code source, const Bytes& in, Units& text) {
         if (source != Code::Jis || !plainSevenBit(in))
             return false;
         // Every byte is below 80 here, so widening it to a unit gives the same number whether
         // char is signed or not.
         text.assign(in.begin(), in.end());
         return true;
     },
     nullptr, nullptr, nullptr, nullptr},
    {"Seven-bit text is its own ISO-2022-JP form, unless an ESC in it reads as a designation.", nullptr,
     nullptr, nullptr, nullptr,
     [](Code target, const Units& text, Bytes& out) {
         if (target != Code::Jis || std::any_of(text.begin(), text.end(), [](char16_t u) { return u >= 0x80; }))
             return false;
         out.assign(text.begin(), text.end());
         return true;
     },
     [](Code target, const Units& text, const Bytes& out) {
         // Looks at what the writesInstead hook of this row has just written. The text ESC $ B
         // would go out unchanged and be read back as a switch to kanji, so it is refused.
         const bool sevenBit = std::none_of(text.begin(), text.end(), [](char16_t u) { return u >= 0x80; });
         return target == Code::Jis && sevenBit && !plainSevenBit(out);
     }},
    {"ISO-2022-JP is written in ASCII and JIS X 0208 only; ICU also reaches for JIS X 0201 Roman and "
     "the NEC row 13, which other readers may not know.",
     nullptr, nullptr, nullptr, nullptr, nullptr,
     [](Code target, const Units& text, const Bytes& out) {
         // Seven-bit text is left to the row above. plainIso2022Jp would otherwise refuse the ESC
         // [ of a colour sequence, which that row allows.
         const bool sevenBit = std::none_of(text.begin(), text.end(), [](char16_t u) { return u >= 0x80; });
         return target == Code::Jis && !sevenBit && !plainIso2022Jp(out);
     }},
};

Units withLineFeeds(const Units& text, LineFeed lineFeed)
{
    if (lineFeed == LineFeed::Keep)
        return text;
    const Units end = lineFeed == LineFeed::Lf ? u"\n" : lineFeed == LineFeed::Cr ? u"\r" : u"\r\n";
    Units out;
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF is one line end: the index moves on to the LF and a single `end` is written.
        // Rewritten to LF, "a\r\n\rb" becomes "a\n\nb".
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        if (text[i] == u'\r' || text[i] == u'\n')
            out += end;
        else
            out += text[i];
    }
    return out;
}

// The first invalid byte is the earlier of ICU's and a difference's.
std::optional<Units> read(Code code, const Bytes& in, int64_t* invalidAt)
{
    // -1 means that no row refuses. `invalidAt` is written on failure only and must not be null.
    int64_t refused = -1;
    for (const Difference& d : kDifferences) {
        const int64_t at = d.invalidInput ? d.invalidInput(code, in) : -1;
        if (at >= 0 && (refused < 0 || at < refused))
            refused = at;
    }
    Units text;
    const bool instead = std::any_of(std::begin(kDifferences), std::end(kDifferences),
                                     [&](const Difference& d) { return d.readsInstead && d.readsInstead(code, in, text); });
    // ICU decodes even when a row has already refused, because its own error may lie further
    // forward. For "a", 00, FF as UTF-8 the row's offset 1 wins over ICU's 2; with FF in front,
    // ICU's 0 wins.
    if (!instead) {
        int64_t icuAt = -1;
        const std::optional<Units> icu = icuDecode(code, in, &icuAt);
        if (!icu) {
            *invalidAt = refused >= 0 && refused < icuAt ? refused : icuAt;
            return std::nullopt;
        }
        text = *icu;
    }
    if (refused >= 0) {
        *invalidAt = refused;
        return std::nullopt;
    }
    // Runs on a text from a readsInstead hook as well as on ICU's.
    for (const Difference& d : kDifferences) {
        if (d.afterRead)
            d.afterRead(code, text);
    }
    return text;
}

std::optional<Bytes> write(Code code, const Units& text)
{
    Bytes out;
    const bool instead = std::any_of(std::begin(kDifferences), std::end(kDifferences),
                                     [&](const Difference& d) { return d.writesInstead && d.writesInstead(code, text, out); });
    if (!instead) {
        // The hooks change a copy, since refusesOutput below must judge the text as it was asked
        // for, not as it was prepared for ICU.
        Units prepared = text;
        for (const Difference& d : kDifferences) {
            if (d.beforeWrite)
                d.beforeWrite(code, prepared);
        }
        const std::optional<Bytes> icu = icuEncode(code, prepared);
        if (!icu)
            return std::nullopt;
        out = *icu;
    }
    // Output written by a hook is checked as well as ICU's; the row for seven-bit text relies on
    // that.
    for (const Difference& d : kDifferences) {
        if (d.refusesOutput && d.refusesOutput(code, text, out))
            return std::nullopt;
    }
    return out;
}

} // namespace

Expected convertAs(const uint8_t* data, size_t size, Code source, const Options& options)
{
    Expected e;
    // An empty file stays empty: no BOM is written into it.
    if (size == 0)
        return e;
    const Bytes in(reinterpret_cast<const char*>(data), size);
    const std::optional<Units> text = read(source, in, &e.invalidAt);
    if (!text) {
        e.refusal = Refusal::Invalid;
        return e;
    }
    const Units converted = withLineFeeds(*text, options.lineFeed);
    const std::optional<Bytes> body = write(options.target, converted);
    if (body) {
        // The BOM goes in front before the read-back below, so that check covers the output as a
        // whole.
        if (options.bom && takesBom(options.target))
            e.bytes = options.target == Code::Utf8      ? "\xEF\xBB\xBF"
                      : options.target == Code::Utf16Le ? "\xFF\xFE"
                                                        : "\xFE\xFF";
        e.bytes += *body;
    }
    // Lossless only: the whole output must read back as the text it came from (a leading U+FEFF
    // written without a BOM would be read as one and lost).
    int64_t unused = -1;
    // Reading drops one BOM. A text that itself starts with U+FEFF therefore survives when a BOM
    // is written before it, and is refused when none is.
    const std::optional<Units> back = body ? read(options.target, e.bytes, &unused) : std::nullopt;
    if (!back || *back != converted) {
        e.bytes.clear();
        e.refusal = Refusal::Unholdable;
    }
    return e;
}

// `why` is filled before the verdict is known, so it has a meaning only when the result is false.
bool agrees(const uint8_t* data, size_t size, const Options& options, Status status, const Guess& guessed,
            const std::string& out, std::string& why)
{
    Code source = options.source;
    if (!options.hasSource) {
        // Only a certain guess converts.
        const Guess g = guess(data, size);
        const Refusal refusal = g.unknown ? Refusal::Unknown : !g.certain ? Refusal::Uncertain : Refusal::None;
        // Empty input passes whatever the guess says, as convertAs gives an empty output for it
        // under any code.
        if (refusal != Refusal::None && size > 0) {
            why = "the guess refuses, the filter's answer is " + std::to_string(int(guessed.refusal));
            return status == Status::Refused && guessed.refusal == refusal;
        }
        source = g.code;
    }
    const Expected e = convertAs(data, size, source, options);
    if (e.refusal != Refusal::None) {
        why = "the oracle refuses (" + std::to_string(int(e.refusal)) + " at " + std::to_string(e.invalidAt) +
              "), the filter's refusal is " + std::to_string(int(guessed.refusal)) + " at " +
              std::to_string(guessed.refusalOffset);
        // The filter names the offset when it knows it; it is then the first invalid byte.
        return status == Status::Refused && guessed.refusal == e.refusal &&
               (guessed.refusalOffset < 0 || guessed.refusalOffset == e.invalidAt);
    }
    why = status == Status::Ok ? "the outputs differ" : "the filter refuses (" + std::to_string(int(guessed.refusal)) + ")";
    return status == Status::Ok && out == e.bytes;
}

} // namespace kf::icuref
