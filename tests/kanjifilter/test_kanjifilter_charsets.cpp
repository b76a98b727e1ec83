// The filter's table-driven converters against ICU's converters, which the tables were generated from:
// every one- and two-byte sequence, every BMP character and planes 1 and 2, random texts, and whole
// conversions against the oracle of ICU's converters (icu_convert.cpp).
#include "icu_convert.h"
#include "kanjifilter/charsets.h"
#include "kanjifilter/tables.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <optional>
#include <random>
#include <string>
#include <unicode/ucnv.h>

using kf::Code;
using Bytes = std::string;
using Units = std::u16string;
// Lets QTest keep a kf::Code in a data column and QFETCH take it out again. The macro specialises
// a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(kf::Code)

namespace {

// The three codes with tables take their converter names from the filter's own constants, while
// the oracle in icu_convert.cpp spells its names out.
const char* icuName(Code code)
{
    switch (code) {
    case Code::ShiftJis:
        return kf::kSjisConverter;
    case Code::EucJp:
        return kf::kEucConverter;
    case Code::Jis:
        return kf::kJisConverter;
    case Code::Utf8:
        return "UTF-8";
    case Code::Utf16Le:
        return "UTF-16LE";
    case Code::Utf16Be:
        return "UTF-16BE";
    }
    return "";
}

// ICU's code page 932 rotates three controls (1A, 1C, 7F); the filter keeps them as they are.
char16_t undoIbmControls(char16_t u)
{
    // The inverse of applyIbmControls. The comparisons look at the original u throughout, so a
    // value is moved one step and not carried on along the chain.
    return u == 0x1C ? 0x1A : u == 0x7F ? 0x1C : u == 0x1A ? 0x7F : u;
}
char16_t applyIbmControls(char16_t u)
{
    return u == 0x1A ? 0x1C : u == 0x1C ? 0x7F : u == 0x7F ? 0x1A : u;
}

// One strict ICU converter per code, as the filter opened them.
class Icu
{
public:
    // Opening may fail without a sign other than `ok`, which should be checked before the first
    // conversion. The converter is kept for the life of the object and reused, which is why decode
    // and encode reset it first.
    explicit Icu(Code code) : code(code)
    {
        UErrorCode err = U_ZERO_ERROR;
        cnv = ucnv_open(icuName(code), &err);
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFallback(cnv, false);
        ok = U_SUCCESS(err);
    }
    ~Icu() { ucnv_close(cnv); }
    // The object owns its converter; a copy would close the same one a second time.
    Icu(const Icu&) = delete;
    Icu& operator=(const Icu&) = delete;

    std::optional<Units> decode(const Bytes& bytes)
    {
        Units units(bytes.size() * 2 + 4, u'\0');
        UChar* target = units.data();
        const char* source = bytes.data();
        UErrorCode err = U_ZERO_ERROR;
        // Without the reset, a call that failed or ended in the middle of a state would colour the
        // next one. ISO-2022-JP input ending after ESC $ B, for instance, would leave the
        // converter in kanji.
        ucnv_resetToUnicode(cnv);
        // The whole input comes in one call with flush set, so a character cut off at the end is
        // refused.
        ucnv_toUnicode(cnv, &target, units.data() + units.size(), &source, bytes.data() + bytes.size(),
                       nullptr, true, &err);
        if (U_FAILURE(err))
            return std::nullopt;
        units.resize(size_t(target - units.data()));
        if (code == Code::ShiftJis)
            for (char16_t& u : units)
                u = undoIbmControls(u);
        return units;
    }

    // Encoded as the filter took ICU's output: no NUL in a byte code, read back as the same text, and
    // ISO-2022-JP within ASCII and JIS X 0208 rows 1-8 and 16-84.
    std::optional<Bytes> encode(Units text)
    {
        // `text` is this function's own copy, so it can be rotated in place for ICU and rotated
        // back further down.
        if (code == Code::ShiftJis)
            for (char16_t& u : text)
                u = applyIbmControls(u);
        Bytes bytes(text.size() * 8 + 8, '\0');
        char* target = bytes.data();
        const UChar* source = text.data();
        UErrorCode err = U_ZERO_ERROR;
        // Starts again in ASCII for ISO-2022-JP and forgets a surrogate left over from an earlier
        // failure.
        ucnv_resetFromUnicode(cnv);
        ucnv_fromUnicode(cnv, &target, bytes.data() + bytes.size(), &source, text.data() + text.size(),
                         nullptr, true, &err);
        if (U_FAILURE(err))
            return std::nullopt;
        bytes.resize(size_t(target - bytes.data()));
        const bool byteCode = code != Code::Utf16Le && code != Code::Utf16Be;
        // A zero byte is half of many UTF-16 units, so only the byte codes are held to this rule.
        if (byteCode && bytes.find('\0') != Bytes::npos)
            return std::nullopt;
        // decode already undoes ICU's rotation in its result, so the text has to be put back
        // before the two are compared.
        if (code == Code::ShiftJis)
            for (char16_t& u : text)
                u = undoIbmControls(u);
        // A refusal by decode is an empty optional and so counts as different from any text. This
        // catches characters that ICU writes one way and reads another.
        if (decode(bytes) != text || (code == Code::Jis && !plainJis(bytes)))
            return std::nullopt;
        return bytes;
    }

private:
    static bool plainJis(const Bytes& b)
    {
        bool kanji = false;
        for (size_t i = 0; i < b.size(); ++i) {
            if (b[i] == 0x1B) {
                // An escape cut short by the end gives a shorter string, which equals neither
                // designation and is refused.
                const Bytes escape = b.substr(i, 3);
                if (escape != "\x1B$B" && escape != "\x1B(B")
                    return false;
                kanji = escape == "\x1B$B";
                i += 2;
            } else if (kanji) {
                // The lead byte less 20 is the row: 21 gives 1, 30 gives 16, and 2D gives the
                // excluded 13. Control characters give a negative row, so a line end must come
                // after the return to ASCII.
                const int row = uint8_t(b[i]) - 0x20;
                if (!((row >= 1 && row <= 8) || (row >= 16 && row <= 84)))
                    return false;
                // Steps over the second byte of the pair, so that it is not taken for another
                // lead.
                ++i;
            }
        }
        return !kanji;
    }

    Code code;
    UConverter* cnv = nullptr;

public:
    // Set once by the constructor: whether the converter was opened and both callbacks were taken.
    bool ok = false;
};

// The filter's decoder, given little room so that it stops and resumes often.
std::optional<Units> decode(Code code, const Bytes& bytes)
{
    kf::Decoder decoder(code);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* const end = in + bytes.size();
    Units units;
    // decode moves `in` and `out` along. Any result other than Invalid or Done leads to another
    // call, which goes on from the same input position with the small buffer free again. Units
    // gathered before an invalid sequence are dropped, as ICU's side reports a plain refusal too.
    for (;;) {
        char16_t piece[5];
        char16_t* out = piece;
        const kf::Decoder::Result r = decoder.decode(in, end, out, piece + 5);
        units.append(piece, out);
        if (r == kf::Decoder::Invalid)
            return std::nullopt;
        if (r == kf::Decoder::Done)
            return units;
    }
}

// The filter's encoder, fed in pieces of `piece` units.
std::optional<Bytes> encode(Code code, const Units& text, size_t piece = 1 << 20)
{
    // Stands for one whole text, since its state has to last from piece to piece: a cut may fall
    // between two surrogates or inside a run of kanji.
    kf::Encoder encoder(code);
    Bytes bytes;
    std::vector<char> buffer((piece + 1) * kf::Encoder::kMaxBytesPerUnit + 8);
    for (size_t from = 0; from < text.size(); from += piece) {
        const size_t n = std::min(piece, text.size() - from);
        // The end of the bytes written, or null when the encoder refuses.
        char* end = encoder.encode(text.data() + from, n, buffer.data());
        if (!end)
            return std::nullopt;
        bytes.append(buffer.data(), end);
    }
    // Some of the answer is settled only at the end: ISO-2022-JP has to return to ASCII, and a
    // high surrogate still waiting for its partner has to be refused.
    char* end = encoder.finish(buffer.data());
    if (!end)
        return std::nullopt;
    bytes.append(buffer.data(), end);
    return bytes;
}

// Hex for the failure messages, as many of the inputs are not printable.
QByteArray show(const Bytes& b)
{
    return QByteArray(b.data(), int(b.size())).toHex(' ');
}
// Shows the units as they lie in memory, so on a little-endian machine U+3042 appears as 42 30.
QByteArray show(const Units& u)
{
    return QByteArray(reinterpret_cast<const char*>(u.data()), int(u.size() * 2)).toHex(' ');
}

// A macro and not a function because QFAIL returns from the function it stands in: here that ends
// the test itself and reports the line of the comparison. Two refusals count as equal. `bytes` is
// evaluated more than once, so it must have no side effects.
#define COMPARE_DECODE(icu, code, bytes)                                                                     \
    do {                                                                                                     \
        const auto expected_ = (icu).decode(bytes);                                                          \
        const auto actual_ = decode(code, bytes);                                                            \
        if (expected_ != actual_)                                                                            \
            QFAIL(QByteArray("decode " + show(bytes) + ": ICU " +                                            \
                             (expected_ ? show(*expected_) : QByteArray("refused")) + ", filter " +          \
                             (actual_ ? show(*actual_) : QByteArray("refused"))));                           \
    } while (0)

// Follows COMPARE_DECODE. `text` is evaluated more than once, but `piece` just once, which is why
// encodeRandom can draw it at random in the call.
#define COMPARE_ENCODE(icu, code, text, piece)                                                               \
    do {                                                                                                     \
        const auto expected_ = (icu).encode(text);                                                           \
        const auto actual_ = encode(code, text, piece);                                                      \
        if (expected_ != actual_)                                                                            \
            QFAIL(QByteArray("encode " + show(text) + ": ICU " +                                             \
                             (expected_ ? show(*expected_) : QByteArray("refused")) + ", filter " +          \
                             (actual_ ? show(*actual_) : QByteArray("refused"))));                           \
    } while (0)

// The rows shared by the data-driven tests. QTest runs such a test once for each row, and the
// row's name tells in a failure which code it was.
void addCodes()
{
    QTest::addColumn<Code>("code");
    QTest::addRow("sjis") << Code::ShiftJis;
    QTest::addRow("euc") << Code::EucJp;
    QTest::addRow("jis") << Code::Jis;
    QTest::addRow("utf8") << Code::Utf8;
    QTest::addRow("utf16le") << Code::Utf16Le;
    QTest::addRow("utf16be") << Code::Utf16Be;
}

// Characters every code holds, the ones only some hold, and ones none holds, to build texts from.
const Units kPool = u"aZ09 \t\r\n\\~\x1A\x1C\x7F\x1B\x0E"
                    u"あアｱ漢字亜腕凜熙①Ⅰ㈱≒～〜－−￥¥‾\u00A6\u2016\u2225\uFF5E\uFFE2\u00AC"
                    u"\uE000\uE757\uF8F0\uFEFF\uFFFD\u0080\u00A0\u4E02\u9ED1\u7E8A\u3000";

} // namespace

// QTest calls the private slots as tests. A slot ending in _data is not a test itself but fills
// the table for the one it is named after.
class TestKanjiFilterCharsets : public QObject
{
    Q_OBJECT

private slots:
    void decodeShortSequences_data() { addCodes(); }
    void decodeShortSequences();
    void decodeThreeBytes();
    void decodeJisEscapes();
    void decodeRandom_data() { addCodes(); }
    void decodeRandom();
    void encodeEveryCharacter_data() { addCodes(); }
    void encodeEveryCharacter();
    void encodeRandom_data() { addCodes(); }
    void encodeRandom();
    void guesserTables();
    void convertLikeIcu();
};

void TestKanjiFilterCharsets::decodeShortSequences()
{
    QFETCH(Code, code);
    Icu icu(code);
    QVERIFY(icu.ok);
    // ISO-2022-JP: also after each designation the filter reads.
    QList<Bytes> prefixes = {""};
    if (code == Code::Jis)
        prefixes += {"\x1B(B", "\x1B(J", "\x1B(H", "\x1B(I", "\x1B$@", "\x1B$B", "\x1B&@"};
    // One prefix means 256 single bytes and 65,536 pairs, 65,792 sequences. ISO-2022-JP has eight
    // prefixes with the empty one, so 526,336.
    for (const Bytes& prefix : prefixes) {
        // The casts to char matter: they append one byte with that value. A single byte that
        // begins a longer character must be refused as cut short.
        for (unsigned a = 0; a < 256; ++a) {
            COMPARE_DECODE(icu, code, prefix + char(a));
            for (unsigned b = 0; b < 256; ++b)
                COMPARE_DECODE(icu, code, prefix + char(a) + char(b));
        }
    }
}

void TestKanjiFilterCharsets::decodeThreeBytes()
{
    Icu euc(Code::EucJp);
    Icu utf8(Code::Utf8);
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            // 8F leads the three-byte characters of EUC-JP, so this goes through that whole plane,
            // wrong second and third bytes included.
            COMPARE_DECODE(euc, Code::EucJp, Bytes("\x8F") + char(a) + char(b));
            // 8E leads a character of two bytes, so the third byte here already begins the next
            // one. It tests that the decoder goes on at the right place.
            COMPARE_DECODE(euc, Code::EucJp, Bytes("\x8E") + char(a) + char(b));
            for (unsigned lead = 0xE0; lead <= 0xEF; ++lead)
                COMPARE_DECODE(utf8, Code::Utf8, Bytes(1, char(lead)) + char(a) + char(b));
        }
    }
    // Four-byte UTF-8 at the edges of each byte's range.
    const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF4, 0xFF};
    // The edges lie on both sides of the limits that depend on the lead: F0 8F would be overlong
    // and F0 90 is the first allowed, F4 8F is the last and F4 90 is beyond U+10FFFF. Leads F5 to
    // F7 are never valid. The extra parentheses round the braced Bytes keep the preprocessor from
    // splitting the macro's arguments at its commas.
    for (unsigned lead = 0xF0; lead <= 0xF7; ++lead)
        for (unsigned char b : edges)
            for (unsigned char c : edges)
                for (unsigned char d : edges)
                    COMPARE_DECODE(utf8, Code::Utf8, (Bytes{char(lead), char(b), char(c), char(d)}));
}

void TestKanjiFilterCharsets::decodeJisEscapes()
{
    Icu icu(Code::Jis);
    // ESC and every three bytes of 20-7F, followed by an ASCII letter and by a JIS X 0208 pair.
    for (unsigned a = 0x20; a < 0x80; ++a) {
        for (unsigned b = 0x20; b < 0x80; ++b) {
            for (unsigned c = 0x20; c < 0x80; ++c) {
                // For an escape of three bytes the last one here is already text: ESC $ B and then
                // 40 leaves 40 as the first byte of a pair, which the "!" below completes.
                const Bytes escape{'\x1B', char(a), char(b), char(c)};
                COMPARE_DECODE(icu, Code::Jis, escape + "!");
                // Two more bytes give another pair where the escape has switched to a two-byte
                // set: after ESC $ B, "@!!!" is two pairs and "@!" one.
                if (c == 'B' || c == '@' || c == 'I')
                    COMPARE_DECODE(icu, Code::Jis, escape + "!!!");
            }
        }
    }
    // Every byte after the start of each escape the filter knows.
    for (const char* start : {"\x1B(", "\x1B$", "\x1B&", "\x1B$("})
        for (unsigned c = 0; c < 256; ++c)
            for (const char* after : {"", "!", "!!"})
                COMPARE_DECODE(icu, Code::Jis, start + Bytes(1, char(c)) + after);
    // Two designations in a row, with and without a character or a line end between them.
    const Bytes escapes[] = {"\x1B(B", "\x1B(J", "\x1B(H", "\x1B(I", "\x1B$@", "\x1B$B", "\x1B&@", "\x1B$(D"};
    // Eight escapes by eight, ten strings between and four after make 2,560 sequences. They show
    // whether the decoder treats an escape differently when nothing was read since the one before.
    for (const Bytes& first : escapes)
        for (const Bytes& second : escapes)
            for (const char* between : {"", "!", "!!", "\n", "\r", "\r\n", " ", "\t", "\x0E", "\x0F"})
                for (const char* after : {"", "!", "!!", "\n!"})
                    COMPARE_DECODE(icu, Code::Jis, first + between + second + after);
}

void TestKanjiFilterCharsets::decodeRandom()
{
    QFETCH(Code, code);
    Icu icu(code);
    // The seed is fixed for each code and the numbers of mt19937 are laid down by the standard, so
    // a failure comes back on the next run.
    std::mt19937 random(uint32_t(code) * 7919 + 1);
    // Valid text with a few bytes changed, dropped or added.
    for (int n = 0; n < 20000; ++n) {
        Units text;
        const int length = int(random() % 24);
        for (int i = 0; i < length; ++i) {
            const char16_t u = kPool[random() % kPool.size()];
            // ESC and SO stay out of the starting text. For ISO-2022-JP they come in as raw bytes,
            // by the escapes inserted below and in the second half of the test.
            if (u != 0x1B && u != 0x0E)
                text += u;
        }
        std::optional<Bytes> bytes;
        // Drops characters at random until ICU can write the rest. It ends with the empty text at
        // the latest.
        while (!(bytes = icu.encode(text)) && !text.empty())
            text.erase(random() % text.size(), 1);
        if (!bytes)
            continue;
        Bytes b = *bytes;
        // None, one or two changes, so some texts are compared undamaged. The test for an empty
        // string is repeated in the loop, because an erased byte may have been the last and
        // random() % 0 is undefined.
        const int changes = int(random() % 3);
        for (int i = 0; i < changes && !b.empty(); ++i) {
            const size_t at = random() % b.size();
            switch (random() % 4) {
            case 0:
                b[at] = char(random());
                break;
            case 1:
                b.erase(at, 1);
                break;
            case 2:
                b.insert(at, 1, char(random()));
                break;
            default:
                // The literal is four escapes of three bytes each, so the offset 0, 3, 6 or 9
                // picks one whole. The other codes get a byte from 80 to FF, which may land in the
                // middle of a character.
                b.insert(at, code == Code::Jis ? Bytes("\x1B$B\x1B(J\x1B(I\x1B&@").substr(random() % 4 * 3, 3)
                                               : Bytes(1, char(0x80 + random() % 0x80)));
            }
        }
        COMPARE_DECODE(icu, code, b);
    }
    // Bytes drawn at random from the ones that matter to the code.
    static const char kJisBytes[] = "\x1B\x1B\x1B$(B@JIH&!~\\^_`\x0E\x0F\r\n\r\n \t\x80\xA1\"#0AZ";
    static const char kOtherBytes[] = "\x00\x1A\x41\x5C\x7E\x7F\x80\x81\x8E\x8F\x9F\xA0\xA1\xBF\xC0\xC2\xDF"
                                      "\xE0\xED\xEF\xF0\xF4\xF5\xFC\xFD\xFE\xFF\xD8\xDC\x40\xEE\xFA\x87";
    // The length is given because kOtherBytes begins with a zero byte, at which a plain C string
    // would end; the one taken off is the literal's own terminator. ESC stands in kJisBytes three
    // times and is therefore drawn more often.
    const Bytes alphabet = code == Code::Jis ? Bytes(kJisBytes, sizeof kJisBytes - 1)
                                             : Bytes(kOtherBytes, sizeof kOtherBytes - 1);
    for (int n = 0; n < 100000; ++n) {
        Bytes b;
        const int length = int(random() % 12);
        for (int i = 0; i < length; ++i)
            b += alphabet[random() % alphabet.size()];
        COMPARE_DECODE(icu, code, b);
    }
}

void TestKanjiFilterCharsets::encodeEveryCharacter()
{
    QFETCH(Code, code);
    Icu icu(code);
    // The counter is wider than a unit, as a char16_t would wrap round and never reach 10000.
    // Surrogates are among the values, each alone, where both sides have to refuse.
    for (char32_t c = 0; c < 0x10000; ++c) {
        const Units alone(1, char16_t(c));
        COMPARE_ENCODE(icu, code, alone, 1);
        // ISO-2022-JP's escapes depend on the character before and after.
        if (code == Code::Jis) {
            // Twelve surroundings for each character: ASCII, kanji or a line end before it, and
            // nothing, ASCII, kanji or a line end after it. One unit at a time, the encoder has to
            // remember its designation between calls.
            for (const Units& before : {Units(u"a"), Units(u"亜"), Units(u"\n")})
                for (const Units& after : {Units(), Units(u"a"), Units(u"亜"), Units(u"\r\n")})
                    COMPARE_ENCODE(icu, code, before + alone + after, 1);
        } else {
            COMPARE_ENCODE(icu, code, u"a" + alone + u"亜", 1);
        }
    }
    // Planes 1 and 2 and the ends of the others, whole and split between the surrogates.
    for (char32_t c = 0x10000; c <= 0x10FFFF; c += c < 0x30000 ? 1 : 0xFF) {
        // D7C0 is D800 less 40, which takes off the 10000 that UTF-16 subtracts, as 10000 >> 10 is
        // 40. U+2000B gives D7C0 + 80 = D840 and DC00 | 0B = DC0B. From U+30000 on the loop moves
        // in steps of FF.
        const Units pair{char16_t(0xD7C0 + (c >> 10)), char16_t(0xDC00 | (c & 0x3FF))};
        COMPARE_ENCODE(icu, code, pair, 1);
        // In pieces of two units, the first holds "a" and the high surrogate and the second the
        // low one, so the encoder has to write in the same call in which it keeps half a pair
        // back.
        COMPARE_ENCODE(icu, code, u"a" + pair, 2);
    }
    COMPARE_ENCODE(icu, code, Units(u"\xD800"), 1);
    COMPARE_ENCODE(icu, code, Units(u"\xDC00"), 1);
    // The literal is in two parts because a "b" straight after \xDBFF would be read as another hex
    // digit. Here the high surrogate is followed by a character that cannot complete it.
    COMPARE_ENCODE(icu, code,
                   Units(u"a\xDBFF"
                         "b"),
                   1);
}

void TestKanjiFilterCharsets::encodeRandom()
{
    QFETCH(Code, code);
    Icu icu(code);
    std::mt19937 random(uint32_t(code) * 104729 + 3);
    for (int n = 0; n < 50000; ++n) {
        Units text;
        const int length = int(random() % 16);
        for (int i = 0; i < length; ++i) {
            // About one draw in sixteen is a surrogate pair or a single surrogate from D800 to
            // DFFF. Two singles that happen to stand side by side may form a valid pair, which ICU
            // then judges.
            if (random() % 16 == 0)
                text += random() % 2 ? Units(u"\U0002000B") : Units(1, char16_t(0xD800 + random() % 0x800));
            else
                text += kPool[random() % kPool.size()];
        }
        // Pieces of one to four units put the cuts in different places of pairs and kanji runs.
        COMPARE_ENCODE(icu, code, text, 1 + random() % 4);
    }
}

// The guesser's tables hold what ICU reads each two- and three-byte sequence as.
void TestKanjiFilterCharsets::guesserTables()
{
    const kf::Tables& t = kf::tables();
    Icu sjis(Code::ShiftJis);
    Icu euc(Code::EucJp);
    // Gives 0 for a sequence ICU refuses and for one it reads as more than one unit, so the tables
    // must hold 0 in those places as well.
    auto one = [](const std::optional<Units>& u) {
        return u && u->size() == 1 ? uint16_t((*u)[0]) : uint16_t(0);
    };
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF)
            continue;
        // An entry lies at the two bytes taken as one number, less 8000: 82 A0 is at 02A0. The
        // leads A0 to DF are passed over above, and 7F is no trail byte.
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F)
                QCOMPARE(t.sjis[(lead << 8 | trail) - 0x8000],
                         one(sjis.decode(Bytes{char(lead), char(trail)})));
    }
    // The traits hold each character's score and kanji bits as the tables apart do.
    for (int c = 0; c < 0x10000; ++c) {
        // The cast keeps the low eight bits of the trait and reads them as the signed score.
        QCOMPARE(int8_t(t.traits[c]), t.score[c]);
        // Both sides become bool, because the mask leaves a bit at its own place and not the
        // number 1.
        QCOMPARE(bool(t.traits[c] & kf::kTraitLevel1), bool(t.level1[c]));
        QCOMPARE(bool(t.traits[c] & kf::kTraitCommon), bool(t.common[c]));
    }
    for (int r = 0; r < 94; ++r) {
        for (int c = 0; c < 94; ++c) {
            // 94 rows of 94 cells, both counted from the byte A1. A4 A2 is row 3 and cell 1
            // counted from zero, so it lies at 3 * 94 + 1 = 283. The table euc3 has the same
            // layout for the characters led by 8F.
            QCOMPARE(t.euc[r * 94 + c], one(euc.decode(Bytes{char(0xA1 + r), char(0xA1 + c)})));
            QCOMPARE(t.euc3[r * 94 + c], one(euc.decode(Bytes{'\x8F', char(0xA1 + r), char(0xA1 + c)})));
        }
    }
}

// Whole conversions, every option, against the oracle of ICU's converters: the same answer, refusal,
// offset (when the filter names one) and bytes.
void TestKanjiFilterCharsets::convertLikeIcu()
{
    QList<Bytes> inputs;
    QDirIterator files(QStringLiteral(KF_TEST_DATA), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        inputs += Bytes(b.constData(), size_t(b.size()));
    }
    std::mt19937 random(42);
    const Code codes[] = {Code::ShiftJis, Code::EucJp, Code::Jis, Code::Utf8, Code::Utf16Le, Code::Utf16Be};
    for (int n = 0; n < 3000; ++n) {
        Units text;
        const int length = int(random() % 40);
        for (int i = 0; i < length; ++i)
            text += kPool[random() % kPool.size()];
        Icu icu(codes[random() % 6]);
        std::optional<Bytes> bytes;
        while (!(bytes = icu.encode(text)) && !text.empty())
            text.erase(random() % text.size(), 1);
        Bytes b = bytes.value_or(Bytes());
        // One text in four has a byte overwritten, so that refusals and their offsets are compared
        // too.
        if (random() % 4 == 0 && !b.empty())
            b[random() % b.size()] = char(random());
        // The BOM is put in front whatever code the text is in, so it often contradicts what
        // follows it.
        if (random() % 8 == 0)
            b.insert(0, random() % 2 ? "\xEF\xBB\xBF" : "\xFF\xFE");
        inputs += b;
    }
    // Texts longer than the pieces a conversion moves in (16 Ki units), so that line ends, surrogate
    // pairs and ISO-2022-JP escapes fall on the pieces' edges.
    for (Code code : codes) {
        Icu icu(code);
        std::vector<Units> fits; // characters the code holds
        // These come as whole strings, so a pair is not broken up and CR LF stays together. Their
        // lengths differ from the single units added below, which shifts the line ends and pairs
        // to odd and even places.
        for (const Units& c : {Units(u"\U0002000B"), Units(u"\r\n\r")})
            if (icu.encode(c))
                fits.push_back(c);
        for (char16_t u : kPool)
            if (icu.encode(Units(1, u)))
                fits.push_back(Units(1, u));
        for (int n = 0; n < 2; ++n) {
            Units text;
            while (text.size() < 20000)
                text += fits[random() % fits.size()];
            // Each part was accepted alone, and the test relies on their being accepted together
            // as well; QVERIFY stops it if they are not.
            const std::optional<Bytes> bytes = icu.encode(text);
            QVERIFY(bytes);
            inputs += *bytes;
        }
    }
    // Cases with a row of their own in the oracle: a colour sequence, a NUL inside text (its
    // length given, or the string would end at it) and a BOM with nothing after it, which is an
    // empty text though the input is not empty.
    inputs += {"plain ascii\r\n", "\x1B[31mred\x1B[0m\n", "\x1B$B$\"\x1B(B", Bytes("a\0b", 3), "\r",
               "\xEF\xBB\xBF"};
    const kf::LineFeed lineFeeds[] = {kf::LineFeed::Keep, kf::LineFeed::Lf, kf::LineFeed::CrLf,
                                      kf::LineFeed::Cr};
    int compared = 0;
    for (const Bytes& input : inputs) {
        // -1 leaves the source to the guess; the other values name it, right or wrong. With six
        // targets and the BOM on or off, each input goes through 84 conversions.
        for (int source = -1; source < 6; ++source) {
            for (Code target : codes) {
                for (bool bom : {false, true}) {
                    kf::Options options;
                    options.hasSource = source >= 0;
                    // Without a source named, the code set here is a filler: hasSource is false
                    // and the oracle takes the code from the guess.
                    options.source = source >= 0 ? codes[source] : Code::Jis;
                    options.target = target;
                    options.bom = bom;
                    // Drawn at random for each conversion and not looped over. The failure message
                    // prints it along with the other options.
                    options.lineFeed = lineFeeds[random() % 4];
                    const uint8_t* data = reinterpret_cast<const uint8_t*>(input.data());
                    std::string out;
                    kf::Output to;
                    to.grow = &out;
                    kf::Guess guessed;
                    const kf::Status status = kf::convert(data, input.size(), options, guessed, to);
                    std::string why;
                    const QByteArray what = show(input) + " source " + QByteArray::number(source) +
                                            " target " + QByteArray::number(int(target)) + " bom " +
                                            QByteArray::number(bom) + " line feeds " +
                                            QByteArray::number(int(options.lineFeed)) + ": ";
                    const bool agrees = kf::icuref::agrees(data, input.size(), options, status, guessed, out, why);
                    QVERIFY2(agrees, what + why.c_str());
                    // Checked after refusals as well: the size reported must match the string in
                    // either case.
                    QVERIFY2(to.size == out.size(), what);
                    ++compared;
                }
            }
        }
    }
    qInfo("%d conversions compared", compared);
}

// Starts the tests with a QCoreApplication and needs no display. The moc output is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestKanjiFilterCharsets)
#include "test_kanjifilter_charsets.moc"
