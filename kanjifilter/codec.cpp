#include "charsets.h"
#include "kf.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kf {
namespace {

// Conversion is lossless or refused: the tool rewrites files in place, so a guessed-wrong or
// damaged file must stay untouched rather than come out with replacement or folded characters.
// The converters (charsets.h) stop at any error and convert only characters that read back as
// themselves, as ICU's converters did with stop callbacks, without fallbacks and with every output
// read back.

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
// Seven-bit input without an ISO-2022 escape is ASCII when `code` is Jis. `invalidAt` takes the
// offset of the sequence the decoder found invalid (the guess knows the others).
template <typename Sink>
bool decodePieces(const uint8_t* data, size_t size, Code code, Sink&& sink, int64_t* invalidAt = nullptr)
{
    const uint8_t* const start = data;
    // Text in a byte code never holds NUL: such input is UTF-16 or binary guessed wrongly, and
    // converting it would damage it. Refusing it here also keeps U+0000 out of these codes.
    if (code != Code::Utf16Le && code != Code::Utf16Be && size > 0 && std::memchr(data, 0, size))
        return false;
    // Every unit takes at least one byte: a small input needs no more room than its size.
    std::vector<char16_t> units(std::min(kPieceUnits, size + 2));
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
    Decoder decoder(code);
    const uint8_t* const end = data + size;
    for (;;) {
        char16_t* target = units.data();
        const Decoder::Result result = decoder.decode(data, end, target, units.data() + units.size());
        const size_t n = size_t(target - units.data());
        if (n > 0 && !sink(units.data(), n))
            return false;
        if (result == Decoder::Invalid && invalidAt)
            *invalidAt = data - start;
        if (result != Decoder::Full)
            return result == Decoder::Done;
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

// Encodes text that arrives in pieces. A text opening with U+FEFF written in UTF-8 or UTF-16 without
// a BOM would lose that character the next time it is read, so it is refused.
class Writer
{
public:
    // Seven-bit text is its own ISO-2022-JP form, ESC of the text included (a terminal colour
    // sequence), as long as it does not read as an ISO-2022 escape.
    Writer(Code code, bool sevenBitJis, Output& out)
        : code(code), sevenBit(sevenBitJis), out(out), encoder(code)
    {
    }

    bool start(bool bom)
    {
        withBom = bom;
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
            for (size_t from = 0; from < count; from += kPieceUnits) {
                const size_t n = std::min(kPieceUnits, count - from);
                room(n);
                std::copy(text + from, text + from + n, bytes.begin());
                if (!emit(bytes.data(), n))
                    return false;
            }
            return true;
        }
        if (atStart && count > 0) {
            atStart = false;
            if (text[0] == 0xFEFF && !withBom &&
                (code == Code::Utf8 || code == Code::Utf16Le || code == Code::Utf16Be))
                return false;
        }
        for (size_t from = 0; from < count; from += kPieceUnits) {
            const size_t n = std::min(kPieceUnits, count - from);
            room(n * Encoder::kMaxBytesPerUnit);
            char* end = encoder.encode(text + from, n, bytes.data());
            if (!end || !emit(bytes.data(), size_t(end - bytes.data())))
                return false;
        }
        return true;
    }

    bool finish()
    {
        if (sevenBit)
            return true;
        room(0);
        char* end = encoder.finish(bytes.data());
        return end && emit(bytes.data(), size_t(end - bytes.data()));
    }

private:
    // Grows the output buffer as pieces need it, so that a small file takes a small one.
    void room(size_t count)
    {
        if (bytes.size() < count + 16)
            bytes.resize(count + 16);
    }

    bool emit(const char* piece, size_t count)
    {
        if (sevenBit) {
            // A reader of a byte code refuses NUL, as the input side does.
            if (std::memchr(piece, 0, count))
                return false;
            for (size_t i = 0; i < count; ++i) {
                const unsigned char b = static_cast<unsigned char>(piece[i]);
                if (afterEscape && b >= 0x20 && b <= 0x2F)
                    return false;
                afterEscape = b == 0x1B;
            }
        }
        return out.put(piece, count);
    }

    const Code code;
    const bool sevenBit;
    Output& out;
    Encoder encoder;
    std::vector<char> bytes;
    bool withBom = false;
    bool atStart = true;
    bool afterEscape = false;
};

} // namespace

bool Output::put(const char* bytes, size_t count)
{
    if (stopped)
        return false;
    if (count == 0) // an empty input has no bytes to copy from
        return true;
    if (sink) {
        // Pieces are small: a piece of text and its encoding never near 4 GiB.
        if (sink(context, bytes, uint32_t(count)) == 0) {
            stopped = true;
            return false;
        }
    } else if (grow) {
        grow->append(bytes, count);
    } else if (count <= capacity && size <= capacity - count) {
        std::memcpy(data + size, bytes, count);
    }
    size += count;
    return true;
}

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
        int64_t invalidAt = -1;
        const bool read = decodePieces(
            data, size, guessed.code,
            [&](const char16_t* text, size_t count) {
                high = std::any_of(text, text + count, [](char16_t c) { return c >= 0x80; });
                return !high;
            },
            &invalidAt);
        if (!read && !high)
            return refuse(Refusal::Invalid, invalidAt >= 0 ? invalidAt : guessed.firstInvalid);
        sevenBit = !high;
    }
    Writer encoder(options.target, sevenBit, out);
    LineFeedWriter lineFeeds(options.lineFeed);
    // After a character the target cannot hold the rest is still read: invalid input is told
    // as such wherever it lies.
    bool held = encoder.start(options.bom);
    int64_t invalidAt = -1;
    const bool read = decodePieces(
        data, size, guessed.code,
        [&](const char16_t* text, size_t count) {
            held = held && lineFeeds.put(text, count, encoder);
            return !out.stopped;
        },
        &invalidAt);
    if (out.stopped)
        return Status::Stopped;
    // The decoder tells where the first invalid sequence lies; the guess's reading tells a NUL.
    if (!read)
        return refuse(Refusal::Invalid, invalidAt >= 0 ? invalidAt : guessed.firstInvalid);
    if (!held || !lineFeeds.finish(encoder) || !encoder.finish())
        return out.stopped ? Status::Stopped : refuse(Refusal::Unholdable, -1);
    return Status::Ok;
}

} // namespace kf
