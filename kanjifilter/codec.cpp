#include "kf.h"
#include "tables.h"

#include <algorithm>
#include <cstring>
#include <unicode/ucnv.h>

namespace kf {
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

bool icuDecode(Code code, const uint8_t* data, size_t size, std::u16string& out)
{
    out.clear();
    if (size == 0)
        return true;
    if (size > 0x7FFFFFFF)
        return false;
    Converter c(converterName(code));
    if (!c.cnv)
        return false;
    // Every code here needs at most one UTF-16 unit per byte, plus one for UTF-8 4-byte sequences.
    out.resize(size + 1);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(c.cnv, out.data(), int32_t(out.size()), reinterpret_cast<const char*>(data),
                              int32_t(size), &err);
    if (U_FAILURE(err))
        return false;
    out.resize(size_t(n));
    if (code == Code::ShiftJis) {
        for (char16_t& u : out)
            u = undoIbmControls(u);
    }
    return true;
}

bool icuEncode(Code code, const std::u16string& text, std::string& out)
{
    out.clear();
    if (text.empty())
        return true;
    if (text.size() > 0x0FFFFFFF)
        return false;
    Converter c(converterName(code));
    if (!c.cnv)
        return false;
    const std::u16string* src = &text;
    std::u16string mapped;
    if (code == Code::ShiftJis) {
        mapped = text;
        for (char16_t& u : mapped)
            u = applyIbmControls(u);
        src = &mapped;
    }
    // Eight bytes per unit covers every code, escape sequences around single kanji included.
    out.resize(src->size() * 8 + 8);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(c.cnv, out.data(), int32_t(out.size()),
                                reinterpret_cast<const UChar*>(src->data()), int32_t(src->size()), &err);
    if (U_FAILURE(err))
        return false;
    out.resize(size_t(n));
    return true;
}

// ISO-2022-JP output must stay within ASCII and JIS X 0208 (rows 1-8 and 16-84); ICU's converter
// would also reach for JIS X 0201 Roman and the NEC row 13, which other readers may not know.
bool isPlainIso2022Jp(const std::string& bytes)
{
    bool kanji = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = bytes[i];
        if (b == 0x1B) {
            if (bytes.compare(i, 3, "\x1B$B") == 0)
                kanji = true;
            else if (bytes.compare(i, 3, "\x1B(B") == 0)
                kanji = false;
            else
                return false;
            i += 2;
        } else if (kanji) {
            const int row = b - 0x20;
            if (!((row >= 1 && row <= 8) || (row >= 16 && row <= 84)))
                return false;
            ++i;
        }
    }
    return !kanji;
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

} // namespace

bool decode(const uint8_t* data, size_t size, Code code, std::u16string& out)
{
    // Text in a byte code never holds NUL: such input is UTF-16 or binary guessed wrongly, and
    // converting it would damage it. Refusing it here also keeps U+0000 out of these codes.
    if (code != Code::Utf16Le && code != Code::Utf16Be && size > 0 && std::memchr(data, 0, size))
        return false;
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
            out.assign(data, data + size);
            return true;
        }
        break;
    default:
        break;
    }
    return icuDecode(code, data, size, out);
}

bool encode(const std::u16string& text, Code code, bool bom, std::string& out)
{
    // Seven-bit text is its own ISO-2022-JP form; ICU's converter would refuse an ESC of the
    // text itself, such as a terminal colour sequence. The read-back below still checks it.
    const bool sevenBit =
        code == Code::Jis && std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
    if (sevenBit)
        out.assign(text.begin(), text.end());
    else if (!icuEncode(code, text, out))
        return false;
    if (code == Code::Jis && !sevenBit && !isPlainIso2022Jp(out))
        return false;
    if (bom) {
        if (code == Code::Utf8)
            out.insert(0, "\xEF\xBB\xBF", 3);
        else if (code == Code::Utf16Le)
            out.insert(0, "\xFF\xFE", 2);
        else if (code == Code::Utf16Be)
            out.insert(0, "\xFE\xFF", 2);
    }
    // Read back as a reader would, BOM dropped: a text opening with U+FEFF written without a BOM
    // would lose that character the next time the file is read.
    std::u16string back;
    return decode(reinterpret_cast<const uint8_t*>(out.data()), out.size(), code, back) && back == text;
}

void convertLineFeeds(std::u16string& text, LineFeed lineFeed)
{
    if (lineFeed == LineFeed::Keep)
        return;
    const std::u16string target = lineFeed == LineFeed::Lf   ? u"\n"
                                  : lineFeed == LineFeed::Cr ? u"\r"
                                                             : u"\r\n";
    std::u16string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += target;
        } else if (u == u'\n') {
            out += target;
        } else {
            out += u;
        }
    }
    text.swap(out);
}

Status convert(const uint8_t* data, size_t size, const Options& options, Guess& guessed, std::string& out)
{
    out.clear();
    guessed = guess(data, size);
    if (options.guessOnly) {
        out.assign(reinterpret_cast<const char*>(data), size);
        return Status::Ok;
    }
    if (size == 0)
        return Status::Ok;
    auto refuse = [&](Refusal why, int64_t offset) {
        guessed.refusal = why;
        guessed.refusalOffset = offset;
        out.clear();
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
        guessed.firstInvalid = firstInvalid;
    } else if (guessed.unknown) {
        return refuse(Refusal::Unknown, -1);
    } else if (!guessed.certain) {
        return refuse(Refusal::Uncertain, -1);
    }
    std::u16string text;
    if (!decode(data, size, guessed.code, text))
        return refuse(Refusal::Invalid, guessed.firstInvalid);
    convertLineFeeds(text, options.lineFeed);
    if (!encode(text, options.target, options.bom, out))
        return refuse(Refusal::Unholdable, -1);
    return Status::Ok;
}

} // namespace kf
