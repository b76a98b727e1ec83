// The kanji filter's conversion as it was before it had its own tables: straight through ICU's
// converters. Kept as the oracle the table-driven conversion is compared with.
#include "icu_convert.h"
#include "kanjifilter/tables.h"

#include <algorithm>
#include <cstring>
#include <unicode/ucnv.h>
#include <vector>

namespace kf {
namespace icuref {
namespace {

// Conversion is lossless or refused: the tool rewrites files in place, so a guessed-wrong or
// damaged file must stay untouched rather than come out with replacement or folded characters.
// Every converter therefore runs with stop callbacks and without fallbacks, and every output is
// decoded again and compared with the text it came from.

struct Converter
{
    explicit Converter(const char* name)
    {
        UErrorCode err = U_ZERO_ERROR;
        cnv = ucnv_open(name, &err);
        if (U_FAILURE(err)) {
            cnv = nullptr;
            return;
        }
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFallback(cnv, false);
        if (U_FAILURE(err)) {
            ucnv_close(cnv);
            cnv = nullptr;
        }
    }
    ~Converter()
    {
        if (cnv)
            ucnv_close(cnv);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    UConverter* cnv = nullptr;
};

const char* converterName(Code code)
{
    switch (code) {
    case Code::ShiftJis:
        return kSjisConverter;
    case Code::EucJp:
        return kEucConverter;
    case Code::Jis:
        return kJisConverter;
    case Code::Utf8:
        return "UTF-8";
    case Code::Utf16Le:
        return "UTF-16LE";
    case Code::Utf16Be:
        return "UTF-16BE";
    }
    return "UTF-8";
}

// ICU's code page 932 table follows IBM for three controls (1A, 1C, 7F rotated); Windows and every
// other code here keep ASCII as it is, so the rotation is undone around the converter.
char16_t undoIbmControls(char16_t u)
{
    return u == 0x1C ? 0x1A : u == 0x7F ? 0x1C : u == 0x1A ? 0x7F : u;
}
char16_t applyIbmControls(char16_t u)
{
    return u == 0x1A ? 0x1C : u == 0x1C ? 0x7F : u == 0x7F ? 0x1A : u;
}

// Seven-bit without an ISO-2022 escape (ESC and a byte 20-2F), as the guesser tells ASCII apart.
bool isPlainSevenBit(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (data[i] >= 0x80 ||
            (data[i] == 0x1B && i + 1 < size && data[i + 1] >= 0x20 && data[i + 1] <= 0x2F))
            return false;
    }
    return true;
}

// Text moves through a conversion in pieces of this many UTF-16 units (and bytes), so that the
// memory a conversion needs beyond its input and its output stays constant.
constexpr size_t kPieceUnits = 16 * 1024;

// Strict decoding of the whole input, handed to `sink` piece by piece; a leading BOM is dropped.
// False on any invalid sequence, on a NUL byte in any code but UTF-16, or when `sink` says stop.
// Seven-bit input without an ISO-2022 escape is ASCII when `code` is Jis.
template <typename Sink> bool decodePieces(const uint8_t* data, size_t size, Code code, Sink&& sink)
{
    // Text in a byte code never holds NUL: such input is UTF-16 or binary guessed wrongly, and
    // converting it would damage it. Refusing it here also keeps U+0000 out of these codes.
    if (code != Code::Utf16Le && code != Code::Utf16Be && size > 0 && std::memchr(data, 0, size))
        return false;
    std::vector<char16_t> units(kPieceUnits);
    switch (code) {
    case Code::Utf8:
        if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
            data += 3;
            size -= 3;
        }
        break;
    case Code::Utf16Le:
    case Code::Utf16Be: {
        if (size % 2 != 0)
            return false;
        const uint8_t bom0 = code == Code::Utf16Le ? 0xFF : 0xFE;
        if (size >= 2 && data[0] == bom0 && data[1] == (bom0 ^ 0x01)) {
            data += 2;
            size -= 2;
        }
        break;
    }
    case Code::Jis:
        if (isPlainSevenBit(data, size)) {
            for (size_t from = 0; from < size; from += kPieceUnits) {
                const size_t n = std::min(kPieceUnits, size - from);
                std::copy(data + from, data + from + n, units.begin());
                if (!sink(units.data(), n))
                    return false;
            }
            return true;
        }
        break;
    default:
        break;
    }
    if (size == 0)
        return true;
    Converter c(converterName(code));
    if (!c.cnv)
        return false;
    const char* source = reinterpret_cast<const char*>(data);
    const char* const end = source + size;
    for (;;) {
        UChar* target = units.data();
        UErrorCode err = U_ZERO_ERROR;
        ucnv_toUnicode(c.cnv, &target, units.data() + units.size(), &source, end, nullptr, true, &err);
        const size_t n = size_t(target - units.data());
        if (code == Code::ShiftJis)
            std::transform(units.data(), target, units.data(), undoIbmControls);
        if (n > 0 && !sink(units.data(), n))
            return false;
        if (err != U_BUFFER_OVERFLOW_ERROR)
            return U_SUCCESS(err);
    }
}

// Rewrites the line feeds of text that arrives in pieces: a CR ending one piece may pair with an
// LF opening the next.
class LineFeedWriter
{
public:
    explicit LineFeedWriter(LineFeed lineFeed) : lineFeed(lineFeed)
    {
        target = lineFeed == LineFeed::Lf ? u"\n" : lineFeed == LineFeed::Cr ? u"\r" : u"\r\n";
    }

    template <typename Next> bool put(const char16_t* text, size_t count, Next& next)
    {
        if (lineFeed == LineFeed::Keep)
            return next.put(text, count);
        piece.clear();
        for (size_t i = 0; i < count; ++i) {
            const char16_t u = text[i];
            if (pendingCr) {
                pendingCr = false;
                piece += target;
                if (u == u'\n')
                    continue;
            }
            if (u == u'\r')
                pendingCr = true;
            else if (u == u'\n')
                piece += target;
            else
                piece += u;
        }
        return piece.empty() || next.put(piece.data(), piece.size());
    }

    template <typename Next> bool finish(Next& next)
    {
        if (!pendingCr)
            return true;
        pendingCr = false;
        return next.put(target.data(), target.size());
    }

private:
    LineFeed lineFeed;
    std::u16string target;
    std::u16string piece;
    bool pendingCr = false;
};

// ISO-2022-JP output must stay within ASCII and JIS X 0208 (rows 1-8 and 16-84); ICU's converter
// would also reach for JIS X 0201 Roman and the NEC row 13, which other readers may not know.
// Fed the output piece by piece.
class PlainIso2022Jp
{
public:
    bool feed(const char* bytes, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (escape > 0) {
                sequence[escape++] = char(b);
                if (escape < 3)
                    continue;
                escape = 0;
                if (std::memcmp(sequence, "\x1B$B", 3) == 0)
                    kanji = true;
                else if (std::memcmp(sequence, "\x1B(B", 3) == 0)
                    kanji = false;
                else
                    return false;
            } else if (secondByte) {
                secondByte = false;
            } else if (b == 0x1B) {
                sequence[0] = char(b);
                escape = 1;
            } else if (kanji) {
                const int row = b - 0x20;
                if (!((row >= 1 && row <= 8) || (row >= 16 && row <= 84)))
                    return false;
                secondByte = true;
            }
        }
        return true;
    }
    bool finished() const { return !kanji && escape == 0; }

private:
    bool kanji = false;
    bool secondByte = false;
    int escape = 0; // bytes of an escape sequence seen so far
    char sequence[3] = {};
};

// Encodes text that arrives in pieces and reads each piece of output back as a reader would (a
// leading BOM dropped): the output is taken only when it gives the same text again. A text
// opening with U+FEFF written without a BOM would lose that character the next time it is read.
class Encoder
{
public:
    // Seven-bit text is its own ISO-2022-JP form; ICU's converter would refuse an ESC of the
    // text itself, such as a terminal colour sequence. Such output is checked to read back as
    // ASCII, without an ISO-2022 escape.
    Encoder(Code code, bool sevenBitJis, Output& out)
        : code(code), sevenBit(sevenBitJis), out(out), encoder(converterName(code)),
          reader(converterName(code)), bytes(kPieceUnits * 4), units(kPieceUnits)
    {
    }

    bool start(bool bom)
    {
        if (!sevenBit && (!encoder.cnv || !reader.cnv))
            return false;
        if (!bom)
            return true;
        if (code == Code::Utf8)
            return emit("\xEF\xBB\xBF", 3);
        if (code == Code::Utf16Le)
            return emit("\xFF\xFE", 2);
        if (code == Code::Utf16Be)
            return emit("\xFE\xFF", 2);
        return true;
    }

    bool put(const char16_t* text, size_t count)
    {
        if (sevenBit) {
            std::copy(text, text + count, bytes.begin());
            return emit(bytes.data(), count);
        }
        expected.append(text, count);
        if (code != Code::ShiftJis)
            return encode(text, count, false);
        mapped.resize(count);
        std::transform(text, text + count, mapped.begin(), applyIbmControls);
        return encode(mapped.data(), count, false);
    }

    bool finish()
    {
        if (sevenBit)
            return true;
        static const char none = 0;
        return encode(nullptr, 0, true) && readBack(&none, 0, true) && done == expected.size() &&
               (code != Code::Jis || iso.finished());
    }

private:
    bool encode(const char16_t* text, size_t count, bool flush)
    {
        static const char16_t none = 0;
        const UChar* source = text ? text : &none;
        const UChar* const end = source + count;
        for (;;) {
            char* target = bytes.data();
            UErrorCode err = U_ZERO_ERROR;
            ucnv_fromUnicode(encoder.cnv, &target, bytes.data() + bytes.size(), &source, end, nullptr, flush,
                             &err);
            if (target != bytes.data() && !emit(bytes.data(), size_t(target - bytes.data())))
                return false;
            if (err != U_BUFFER_OVERFLOW_ERROR)
                return U_SUCCESS(err);
        }
    }

    bool emit(const char* piece, size_t count)
    {
        // A reader of a byte code refuses NUL, as the input side does.
        if (code != Code::Utf16Le && code != Code::Utf16Be && std::memchr(piece, 0, count))
            return false;
        if (sevenBit) {
            for (size_t i = 0; i < count; ++i) {
                const unsigned char b = static_cast<unsigned char>(piece[i]);
                if (afterEscape && b >= 0x20 && b <= 0x2F)
                    return false;
                afterEscape = b == 0x1B;
            }
        } else if ((code == Code::Jis && !iso.feed(piece, count)) || !readBack(piece, count, false)) {
            return false;
        }
        out.put(piece, count);
        return true;
    }

    bool readBack(const char* piece, size_t count, bool flush)
    {
        const char* source = piece;
        const char* const end = piece + count;
        for (;;) {
            UChar* target = units.data();
            UErrorCode err = U_ZERO_ERROR;
            ucnv_toUnicode(reader.cnv, &target, units.data() + units.size(), &source, end, nullptr, flush,
                           &err);
            if (!matches(units.data(), size_t(target - units.data())))
                return false;
            if (err != U_BUFFER_OVERFLOW_ERROR)
                return U_SUCCESS(err);
        }
    }

    bool matches(char16_t* read, size_t count)
    {
        if (code == Code::ShiftJis)
            std::transform(read, read + count, read, undoIbmControls);
        if (atStart && count > 0) {
            atStart = false;
            if (read[0] == 0xFEFF && (code == Code::Utf8 || code == Code::Utf16Le || code == Code::Utf16Be)) {
                ++read;
                --count;
            }
        }
        if (count > expected.size() - done ||
            std::memcmp(read, expected.data() + done, count * sizeof(char16_t)) != 0)
            return false;
        done += count;
        // Text read back is dropped, so that only the few units still on their way are held.
        if (done >= kPieceUnits) {
            expected.erase(0, done);
            done = 0;
        }
        return true;
    }

    const Code code;
    const bool sevenBit;
    Output& out;
    Converter encoder;
    Converter reader;
    std::vector<char> bytes;
    std::vector<char16_t> units;
    std::u16string mapped;
    std::u16string expected; // encoded, not yet read back from `done` on
    size_t done = 0;
    bool atStart = true;
    bool afterEscape = false;
    PlainIso2022Jp iso;
};

} // namespace

Status convert(const uint8_t* data, size_t size, const Options& options, Guess& guessed, Output& out)
{
    guessed = guess(data, size);
    if (options.guessOnly) {
        out.put(reinterpret_cast<const char*>(data), size);
        return Status::Ok;
    }
    if (size == 0)
        return Status::Ok;
    auto refuse = [&](Refusal why, int64_t offset) {
        guessed.refusal = why;
        guessed.refusalOffset = offset;
        if (out.grow)
            out.grow->clear();
        out.size = 0;
        return Status::Refused;
    };
    if (options.hasSource) {
        // The caller knows the code: the guess no longer matters, only whether the bytes are valid.
        const bool sameReading = guessed.code == options.source && !guessed.unknown;
        const int64_t firstInvalid = sameReading ? guessed.firstInvalid : -1;
        guessed.code = options.source;
        guessed.unknown = false;
        guessed.certain = true;
        guessed.others = 0;
        guessed.otherUnknown = false;
        guessed.firstInvalid = firstInvalid;
    } else if (guessed.unknown) {
        return refuse(Refusal::Unknown, -1);
    } else if (!guessed.certain) {
        return refuse(Refusal::Uncertain, -1);
    }
    // Seven-bit text goes to ISO-2022-JP as it is; only that target needs to know beforehand.
    bool sevenBit = false;
    if (options.target == Code::Jis) {
        bool high = false;
        const bool read = decodePieces(data, size, guessed.code, [&](const char16_t* text, size_t count) {
            high = std::any_of(text, text + count, [](char16_t c) { return c >= 0x80; });
            return !high;
        });
        if (!read && !high)
            return refuse(Refusal::Invalid, guessed.firstInvalid);
        sevenBit = !high;
    }
    Encoder encoder(options.target, sevenBit, out);
    LineFeedWriter lineFeeds(options.lineFeed);
    // After a character the target cannot hold the rest is still read: invalid input is told
    // as such wherever it lies.
    bool held = encoder.start(options.bom);
    const bool read = decodePieces(data, size, guessed.code, [&](const char16_t* text, size_t count) {
        held = held && lineFeeds.put(text, count, encoder);
        return true;
    });
    if (!read)
        return refuse(Refusal::Invalid, guessed.firstInvalid);
    if (!held || !lineFeeds.finish(encoder) || !encoder.finish())
        return refuse(Refusal::Unholdable, -1);
    return Status::Ok;
}

} // namespace icuref
} // namespace kf
