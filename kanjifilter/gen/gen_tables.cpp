// Writes the kanji filter's conversion tables (charset_tables.inc) by asking ICU's converters, with
// the settings the filter used to convert through them: stop on any error, no fallbacks. Every entry
// is one ICU conversion of one character, so the filter converts as ICU did without ICU at run time.
// Usage: kanjifilter_gen > kanjifilter/charset_tables.inc (scripts/gen_charset_tables.sh).
#include "tables.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unicode/ucnv.h>
#include <unicode/uversion.h>
#include <vector>

namespace {

using Bytes = std::string;
using Units = std::u16string;

[[noreturn]] void fail(const char* what, unsigned value)
{
    std::fprintf(stderr, "kanjifilter_gen: %s (%X)\n", what, value);
    std::exit(1);
}

UConverter* openStrict(const char* name)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(name, &err);
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFallback(cnv, false);
    if (U_FAILURE(err))
        fail("cannot open a converter", 0);
    return cnv;
}

// ICU's code page 932 rotates three controls (1A, 1C, 7F); the filter undoes that around it.
char16_t undoIbmControls(char16_t u)
{
    return u == 0x1C ? 0x1A : u == 0x7F ? 0x1C : u == 0x1A ? 0x7F : u;
}
char16_t applyIbmControls(char16_t u)
{
    return u == 0x1A ? 0x1C : u == 0x1C ? 0x7F : u == 0x7F ? 0x1A : u;
}

struct Decoded
{
    UErrorCode err = U_ZERO_ERROR;
    Units units;
    bool ok() const { return U_SUCCESS(err); }
};

Decoded decode(UConverter* cnv, const Bytes& bytes, bool sjis)
{
    Decoded d;
    char16_t buffer[64];
    UChar* target = buffer;
    const char* source = bytes.data();
    ucnv_resetToUnicode(cnv);
    ucnv_toUnicode(cnv, &target, buffer + 64, &source, bytes.data() + bytes.size(), nullptr, true, &d.err);
    d.units.assign(buffer, target);
    if (sjis)
        for (char16_t& u : d.units)
            u = undoIbmControls(u);
    return d;
}

bool encode(UConverter* cnv, Units units, bool sjis, Bytes& out)
{
    if (sjis)
        for (char16_t& u : units)
            u = applyIbmControls(u);
    char buffer[64];
    char* target = buffer;
    const UChar* source = units.data();
    UErrorCode err = U_ZERO_ERROR;
    ucnv_resetFromUnicode(cnv);
    ucnv_fromUnicode(cnv, &target, buffer + 64, &source, units.data() + units.size(), nullptr, true, &err);
    out.assign(buffer, target);
    return U_SUCCESS(err);
}

Units unitsOf(char32_t c)
{
    if (c < 0x10000)
        return Units(1, char16_t(c));
    return Units{char16_t(0xD7C0 + (c >> 10)), char16_t(0xDC00 | (c & 0x3FF))};
}

// The one unit a sequence decodes to; 0 when it does not decode to exactly one BMP character.
uint16_t oneUnit(const Decoded& d)
{
    if (!d.ok() || d.units.size() != 1)
        return 0;
    const char16_t u = d.units[0];
    if ((u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE)
        fail("a character the tables cannot hold", u);
    return u;
}

void printArray(const char* type, const std::string& name, const std::vector<unsigned>& values, int digits)
{
    std::printf("constexpr %s %s[%zu] = {", type, name.c_str(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        std::printf("%s0x%0*X,", i % 16 ? " " : "\n    ", digits, values[i]);
    std::printf("\n};\n");
}

// A table of byte pairs: rows for the first bytes that start a character, cells for the second
// bytes first..last; a row that holds nothing is left out.
void printPairs(const std::string& name, const std::vector<std::vector<uint16_t>>& byFirst)
{
    unsigned first = 0xFF, last = 0;
    for (const auto& row : byFirst)
        for (unsigned b = 0; b < row.size(); ++b)
            if (row[b]) {
                first = std::min(first, b);
                last = std::max(last, b);
            }
    std::vector<unsigned> rowOf(256, 0xFF), cells;
    unsigned rows = 0;
    for (unsigned a = 0; a < 256; ++a) {
        const auto& row = byFirst[a];
        bool any = false;
        for (uint16_t u : row)
            any = any || u;
        if (!any)
            continue;
        rowOf[a] = rows++;
        for (unsigned b = first; b <= last; ++b)
            cells.push_back(row[b]);
    }
    if (rows >= 0xFF)
        fail("too many rows", rows);
    std::printf("constexpr unsigned %sFirst = 0x%02X, %sLast = 0x%02X;\n", name.c_str(), first, name.c_str(),
                last);
    printArray("uint8_t", name + "Row", rowOf, 2);
    printArray("uint16_t", name + "Cells", cells, 4);
}

constexpr uint16_t kLead2 = 0xFFFF;
constexpr uint16_t kLead3 = 0xFFFE;

// Shift_JIS and EUC-JP: single bytes, byte pairs, and EUC's three-byte characters after 8F.
void writeDecoder(const char* prefix, UConverter* cnv, bool sjis)
{
    std::vector<unsigned> single(256);
    std::vector<std::vector<uint16_t>> pairs(256, std::vector<uint16_t>(256));
    std::vector<std::vector<uint16_t>> triples(256, std::vector<uint16_t>(256));
    int lead3 = -1;
    for (unsigned a = 1; a < 256; ++a) {
        const Decoded d = decode(cnv, Bytes(1, char(a)), sjis);
        if (d.err != U_TRUNCATED_CHAR_FOUND) {
            single[a] = oneUnit(d);
            if (d.ok() && d.units.size() != 1)
                fail("a byte that is not one character", a);
            continue;
        }
        single[a] = kLead2;
        for (unsigned b = 0; b < 256; ++b) {
            const Bytes two{char(a), char(b)};
            const Decoded d2 = decode(cnv, two, sjis);
            if (d2.err != U_TRUNCATED_CHAR_FOUND) {
                pairs[a][b] = oneUnit(d2);
                if (d2.ok() && d2.units.size() != 1)
                    fail("a pair that is not one character", a << 8 | b);
                continue;
            }
            if (lead3 >= 0 && lead3 != int(a))
                fail("a second three-byte lead", a);
            lead3 = int(a);
            single[a] = kLead3;
            for (unsigned c = 0; c < 256; ++c) {
                const Decoded d3 = decode(cnv, two + char(c), sjis);
                if (d3.err == U_TRUNCATED_CHAR_FOUND || (d3.ok() && d3.units.size() != 1))
                    fail("a longer sequence", a << 16 | b << 8 | c);
                triples[b][c] = oneUnit(d3);
            }
        }
        if (single[a] == kLead3)
            for (unsigned b = 0; b < 256; ++b)
                if (pairs[a][b])
                    fail("a lead of two and three bytes", a);
    }
    printArray("uint16_t", std::string(prefix) + "Single", single, 4);
    printPairs(std::string(prefix) + "Pair", pairs);
    if (lead3 >= 0)
        printPairs(std::string(prefix) + "Triple", triples);
}

// Unicode to bytes: one bit per BMP character that converts, a count of the bits before each word,
// and the bytes of the characters that convert, in code point order. A character converts when ICU
// encodes it alone, reads the bytes back as the same character, and the bytes hold no NUL (a byte
// code never holds NUL here).
template <typename Value> void writeEncoder(const char* prefix, UConverter* cnv, bool sjis, Value valueOf)
{
    std::vector<uint64_t> bits(1024);
    std::vector<unsigned> rank(1024), values;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        Bytes bytes;
        if (!encode(cnv, unitsOf(c), sjis, bytes) || bytes.find('\0') != Bytes::npos)
            continue;
        const Decoded back = decode(cnv, bytes, sjis);
        if (!back.ok() || back.units != unitsOf(c))
            continue;
        const long value = valueOf(c, bytes);
        if (value < 0)
            continue;
        if (c >= 0x10000)
            fail("a supplementary character that converts", c);
        bits[c / 64] |= uint64_t(1) << (c % 64);
        values.push_back(unsigned(value));
    }
    unsigned count = 0;
    for (unsigned w = 0; w < 1024; ++w) {
        rank[w] = count;
        count += unsigned(__builtin_popcountll(bits[w]));
    }
    std::printf("constexpr uint64_t %sMapped[1024] = {", prefix);
    for (unsigned w = 0; w < 1024; ++w)
        std::printf("%s0x%016llX,", w % 4 ? " " : "\n    ", static_cast<unsigned long long>(bits[w]));
    std::printf("\n};\n");
    printArray("uint16_t", std::string(prefix) + "Rank", rank, 4);
    printArray("uint16_t", std::string(prefix) + "Bytes", values, 4);
}

// Shift_JIS: one byte, or a lead 81-FC and a trail.
long sjisValue(char32_t, const Bytes& b)
{
    if (b.size() == 1)
        return uint8_t(b[0]);
    if (b.size() == 2 && uint8_t(b[0]) >= 0x81)
        return uint8_t(b[0]) << 8 | uint8_t(b[1]);
    fail("an unexpected Shift_JIS form", unsigned(b.size()));
}

// EUC-JP: one byte, a pair from 8E up, or 8F and a pair of A1-FE kept as (first - 80, second).
long eucValue(char32_t, const Bytes& b)
{
    if (b.size() == 1)
        return uint8_t(b[0]);
    if (b.size() == 2 && uint8_t(b[0]) >= 0x8E)
        return uint8_t(b[0]) << 8 | uint8_t(b[1]);
    if (b.size() == 3 && uint8_t(b[0]) == 0x8F && uint8_t(b[1]) >= 0xA1 && uint8_t(b[2]) >= 0xA1)
        return (uint8_t(b[1]) - 0x80) << 8 | uint8_t(b[2]);
    fail("an unexpected EUC-JP form", unsigned(b.size()));
}

// ISO-2022-JP: ASCII as itself, or a JIS X 0208 pair in rows 1-8 and 16-84 between ESC $ B and
// ESC ( B. Anything else (JIS X 0201 Roman, NEC row 13) is refused, as other readers may not know it.
long jisValue(char32_t c, const Bytes& b)
{
    if (b.size() == 1 && uint8_t(b[0]) == c && c < 0x80)
        return long(c);
    if (b.size() == 8 && b.compare(0, 3, "\x1B$B") == 0 && b.compare(5, 3, "\x1B(B") == 0) {
        const int row = uint8_t(b[3]) - 0x20;
        if ((row >= 1 && row <= 8) || (row >= 16 && row <= 84))
            return uint8_t(b[3]) << 8 | uint8_t(b[4]);
    }
    return -1;
}

// ISO-2022-JP's JIS X 0208 pairs, read after ESC $ B.
void writeJisDecoder(UConverter* cnv)
{
    std::vector<std::vector<uint16_t>> pairs(256, std::vector<uint16_t>(256));
    for (unsigned a = 0x21; a <= 0x7E; ++a) {
        for (unsigned b = 0x21; b <= 0x7E; ++b) {
            const Decoded d = decode(cnv, Bytes("\x1B$B") + char(a) + char(b), false);
            pairs[a][b] = oneUnit(d);
            if (d.ok() && d.units.size() != 1)
                fail("a JIS pair that is not one character", a << 8 | b);
            // ESC $ @ and ESC & @ read pairs alike.
            for (const char* escape : {"\x1B$@", "\x1B&@"})
                if (decode(cnv, Bytes(escape) + char(a) + char(b), false).units != d.units)
                    fail("JIS X 0208 escapes that read differently", a << 8 | b);
        }
    }
    printPairs("kJisPair", pairs);
}

} // namespace

int main()
{
    UConverter* sjis = openStrict(kf::kSjisConverter);
    UConverter* euc = openStrict(kf::kEucConverter);
    UConverter* jis = openStrict(kf::kJisConverter);
    std::printf("// Generated by kanjifilter/gen from ICU %s (%s, %s, %s); do not edit.\n", U_ICU_VERSION,
                kf::kSjisConverter, kf::kEucConverter, kf::kJisConverter);
    std::printf(
        "// Decoding: Single is 0 for a byte that is no character, FFFF for the lead of a pair, FFFE\n"
        "// for the lead of three bytes; a pair's Row names its row of Cells, FF for none.\n"
        "// Shift_JIS decodes with the controls 1A, 1C and 7F as themselves.\n\n");
    writeDecoder("kSjis", sjis, true);
    writeDecoder("kEuc", euc, false);
    writeJisDecoder(jis);
    writeEncoder("kSjisTo", sjis, true, sjisValue);
    writeEncoder("kEucTo", euc, false, eucValue);
    writeEncoder("kJisTo", jis, false, jisValue);
    ucnv_close(sjis);
    ucnv_close(euc);
    ucnv_close(jis);
    return 0;
}
