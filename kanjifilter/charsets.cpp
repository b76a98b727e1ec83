/*
 * Converts between Shift_JIS, EUC-JP, ISO-2022-JP, UTF-8 or UTF-16 bytes and UTF-16 text, by table
 * or arithmetic, and stops at what does not convert. Decoding picks one loop per code; each works
 * on local copies of the two positions and stores them back on leaving, so the caller can go on
 * after a full buffer. Encoding joins surrogate pairs into code points and hands each to a writer
 * for the code. The ISO-2022-JP set in force and a waiting high surrogate sit in the object, so an
 * encoder takes the pieces of one text in order and is closed with finish.
 */
#include "charsets.h"

#include <algorithm>

namespace kf {
namespace {

#include "charset_tables.inc"

// Marks in the single-byte tables for the first byte of a two- or three-byte character. U+FFFF and
// U+FFFE are noncharacters, so one test against kLead3 separates both marks from ordinary entries.
constexpr uint16_t kLead2 = 0xFFFF;
constexpr uint16_t kLead3 = 0xFFFE;

// A two-level table: `row` gives a first byte its row number, or 0xFF for none, and `cells` holds
// the rows end to end, each covering second bytes `first` to `last`. A cell of 0 means no
// character.
struct Pairs
{
    unsigned first;
    unsigned last;
    const uint8_t* row;
    const uint16_t* cells;
};

constexpr Pairs kSjisPairs{kSjisPairFirst, kSjisPairLast, kSjisPairRow, kSjisPairCells};
constexpr Pairs kEucPairs{kEucPairFirst, kEucPairLast, kEucPairRow, kEucPairCells};
constexpr Pairs kEucTriples{kEucTripleFirst, kEucTripleLast, kEucTripleRow, kEucTripleCells};
constexpr Pairs kJisPairs{kJisPairFirst, kJisPairLast, kJisPairRow, kJisPairCells};

inline uint16_t cell(const Pairs& t, unsigned a, unsigned b)
{
    const unsigned row = t.row[a];
    // The unsigned subtraction wraps for a `b` below `first`, so one comparison checks both ends.
    // Were the range 0x40 to 0xFC, 0x3F would wrap to 0xFFFFFFFF and be refused, and row 2 with
    // 0x41 would read cell 2 * 189 + 1 = 379.
    if (row == 0xFF || b - t.first > t.last - t.first)
        return 0;
    return t.cells[row * (t.last - t.first + 1) + (b - t.first)];
}

struct ByteCode
{
    const uint16_t* single;
    Pairs pairs;
    // Null for a code without three-byte characters, whose `single` must then hold no kLead3.
    const Pairs* triples;
};

constexpr ByteCode kSjis{kSjisSingle, kSjisPairs, nullptr};
constexpr ByteCode kEuc{kEucSingle, kEucPairs, &kEucTriples};

Decoder::Result decodeBytes(const ByteCode& t, const uint8_t*& in, const uint8_t* end, char16_t*& out,
                            char16_t* outEnd)
{
    const uint8_t* p = in;
    char16_t* o = out;
    Decoder::Result result = Decoder::Done;
    while (p < end) {
        if (o == outEnd) {
            result = Decoder::Full;
            break;
        }
        const uint8_t b = *p;
        uint16_t u = t.single[b];
        if (u < kLead3) {
            // An entry of 0 means no character, except for byte 0, which is U+0000 itself.
            if (u == 0 && b != 0) {
                result = Decoder::Invalid;
                break;
            }
            ++p;
        } else if (u == kLead2) {
            // The length test comes first, so p[1] is not read past `end`.
            if (end - p < 2 || (u = cell(t.pairs, b, p[1])) == 0) {
                result = Decoder::Invalid;
                break;
            }
            p += 2;
        } else {
            if (end - p < 3 || (u = cell(*t.triples, p[1], p[2])) == 0) {
                result = Decoder::Invalid;
                break;
            }
            p += 3;
        }
        *o++ = u;
    }
    in = p;
    // On Full or Invalid both positions stand before the character that was not converted.
    out = o;
    return result;
}

Decoder::Result decodeUtf8(const uint8_t*& in, const uint8_t* end, char16_t*& out, char16_t* outEnd)
{
    const uint8_t* p = in;
    char16_t* o = out;
    Decoder::Result result = Decoder::Done;
    while (p < end) {
        // Asks for two units before looking at the character, which may need a surrogate pair.
        // With one unit left this answers Full even for ASCII, hence the caller's minimum of two.
        if (outEnd - o < 2) {
            result = Decoder::Full;
            break;
        }
        const uint8_t b = *p;
        if (b < 0x80) {
            // A run of ASCII, as far as the room allows.
            const uint8_t* const runEnd = p + std::min(end - p, outEnd - o);
            do
                *o++ = *p++;
            while (p < runEnd && *p < 0x80);
            continue;
        }
        // Well-formed UTF-8 only: no overlong forms, surrogates or code points beyond U+10FFFF.
        ptrdiff_t extra;
        char32_t c;
        // Bounds for the second byte, narrowed where the first byte cannot rule out a bad value:
        // E0 below A0 or F0 below 90 would be overlong, ED above 9F a surrogate, F4 above 8F
        // beyond U+10FFFF.
        uint8_t low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            c = b & 0x0F;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            c = b & 0x07;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            result = Decoder::Invalid;
            break;
        }
        if (end - p <= extra || p[1] < low || p[1] > high) {
            result = Decoder::Invalid;
            break;
        }
        bool ok = true;
        // Each following byte adds six bits: E3 81 82 starts as 3, becomes 0xC1 and then 0x3042. A
        // bad byte clears `ok`, and the sum is dropped below.
        for (ptrdiff_t i = 1; i <= extra; ++i) {
            ok = ok && (p[i] & 0xC0) == 0x80;
            c = c << 6 | (p[i] & 0x3F);
        }
        if (!ok) {
            result = Decoder::Invalid;
            break;
        }
        p += extra + 1;
        // 0xD7C0 is 0xD800 less 0x40, which is 0x10000 after the shift: U+1F600 gives 0xD7C0 +
        // 0x7D = 0xD83D, then 0xDE00.
        if (c < 0x10000) {
            *o++ = char16_t(c);
        } else {
            *o++ = char16_t(0xD7C0 + (c >> 10));
            *o++ = char16_t(0xDC00 | (c & 0x3FF));
        }
    }
    in = p;
    out = o;
    return result;
}

template <bool bigEndian>
Decoder::Result decodeUtf16(const uint8_t*& in, const uint8_t* end, char16_t*& out, char16_t* outEnd)
{
    const uint8_t* p = in;
    char16_t* o = out;
    auto unit = [](const uint8_t* q) {
        return char16_t(bigEndian ? q[0] << 8 | q[1] : q[1] << 8 | q[0]);
    };
    Decoder::Result result = Decoder::Done;
    while (p < end) {
        if (outEnd - o < 2) {
            result = Decoder::Full;
            break;
        }
        if (end - p < 2) {
            result = Decoder::Invalid;
            break;
        }
        const char16_t u = unit(p);
        if (u < 0xD800 || u > 0xDFFF) {
            *o++ = u;
            p += 2;
            continue;
        }
        // Refuses a low surrogate that comes first, a high one cut off by `end` and one not
        // followed by a low one, in that order, so the last test reads bytes that exist.
        if (u > 0xDBFF || end - p < 4 || (unit(p + 2) & 0xFC00) != 0xDC00) {
            result = Decoder::Invalid;
            break;
        }
        *o++ = u;
        *o++ = unit(p + 2);
        p += 4;
    }
    in = p;
    out = o;
    return result;
}

// Counts set bits without relying on a processor instruction the target may lack.
inline unsigned bitCount(uint64_t x)
{
    // Adds neighbouring bits into pairs, then fours, then bytes; the multiplication sums the eight
    // bytes into the top one, where the largest total, 64, fits. For binary 1011 the pairs become
    // 1 and 2, then 3.
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return unsigned((x * 0x0101010101010101ULL) >> 56);
}

// A sparse table for code points below U+10000: `mapped` has a bit for each, set when the code
// holds it, `bytes` packs the values of the set bits alone, and `rank` says where the values of a
// 64-bit word begin.
struct ToBytes
{
    const uint64_t* mapped;
    const uint16_t* rank;
    const uint16_t* bytes;
};

constexpr ToBytes kToSjis{kSjisToMapped, kSjisToRank, kSjisToBytes};
constexpr ToBytes kToEuc{kEucToMapped, kEucToRank, kEucToBytes};
constexpr ToBytes kToJis{kJisToMapped, kJisToRank, kJisToBytes};

// The bytes of `c` as the table keeps them; 0 when the code cannot hold it (U+0000 never converts).
inline uint16_t lookup(const ToBytes& t, char32_t c)
{
    if (c >= 0x10000)
        return 0;
    const uint64_t word = t.mapped[c >> 6];
    const uint64_t bit = uint64_t(1) << (c & 63);
    if (!(word & bit))
        return 0;
    // The set bits below this one give the offset within the word's values. For U+0045, word 1 and
    // bit 5, if bits 0 to 5 are all set, five lie below and the entry is rank[1] + 5.
    return t.bytes[t.rank[c >> 6] + bitCount(word & (bit - 1))];
}

} // namespace

// `jisSet` and `emptySegment` are members, so after Full the next call resumes in the set that was
// in force.
Decoder::Result Decoder::decodeJis(const uint8_t*& in, const uint8_t* end, char16_t*& out, char16_t* outEnd)
{
    const uint8_t* p = in;
    char16_t* o = out;
    Result result = Done;
    while (p < end) {
        if (o == outEnd) {
            result = Full;
            break;
        }
        const uint8_t b = *p;
        if (b == 0x1B) {
            // Designations of ASCII, JIS X 0201 Roman and katakana, JIS X 0208; two in a row are refused.
            JisSet set;
            if (end - p < 3 || emptySegment) {
                result = Invalid;
                break;
            }
            const uint8_t i = p[1], f = p[2];
            if (i == '(' && f == 'B')
                set = Ascii;
            else if (i == '(' && (f == 'J' || f == 'H'))
                set = Roman;
            else if (i == '(' && f == 'I')
                set = Kana;
            else if ((i == '$' && (f == '@' || f == 'B')) || (i == '&' && f == '@'))
                set = Kanji;
            else {
                result = Invalid;
                break;
            }
            jisSet = set;
            emptySegment = true;
            p += 3;
            continue;
        }
        if (b == 0x0E || b == 0x0F || b >= 0x80) {
            result = Invalid;
            break;
        }
        // A line end returns to single bytes.
        if ((b == '\r' || b == '\n') && (jisSet == Kanji || jisSet == Kana))
            jisSet = Ascii;
        // A line end counts as content too, so another escape may follow it.
        emptySegment = false;
        uint16_t u = b;
        if (jisSet == Roman) {
            u = b == 0x5C ? 0xA5 : b == 0x7E ? 0x203E : b;
        } else if (jisSet == Kana) {
            if (b < 0x21 || b > 0x5F) {
                result = Invalid;
                break;
            }
            // The 63 katakana bytes map in order: 0x31 gives 0xFF61 + 0x10 = 0xFF71.
            u = char16_t(0xFF61 + (b - 0x21));
        } else if (jisSet == Kanji) {
            if (end - p < 2 || (u = cell(kJisPairs, b, p[1])) == 0) {
                result = Invalid;
                break;
            }
            ++p;
        }
        ++p;
        *o++ = u;
    }
    in = p;
    out = o;
    return result;
}

Decoder::Result Decoder::decode(const uint8_t*& in, const uint8_t* end, char16_t*& out, char16_t* outEnd)
{
    switch (code) {
    case Code::ShiftJis:
        return decodeBytes(kSjis, in, end, out, outEnd);
    case Code::EucJp:
        return decodeBytes(kEuc, in, end, out, outEnd);
    case Code::Jis:
        return decodeJis(in, end, out, outEnd);
    case Code::Utf8:
        return decodeUtf8(in, end, out, outEnd);
    case Code::Utf16Le:
        return decodeUtf16<false>(in, end, out, outEnd);
    case Code::Utf16Be:
        return decodeUtf16<true>(in, end, out, outEnd);
    }
    return Invalid;
}

namespace {

// Runs `put` over the code points of `text`; a high surrogate at the end waits in `high` for the
// next piece. nullptr when `put` fails or a surrogate is unpaired.
template <typename Put>
char* eachCodePoint(char16_t& high, const char16_t* text, size_t count, char* out, Put put)
{
    const char16_t* const end = text + count;
    // Completes a pair split between two pieces; an empty piece leaves the high surrogate waiting.
    // D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (high && text < end) {
        if ((*text & 0xFC00) != 0xDC00)
            return nullptr;
        const char32_t c = 0x10000 + ((char32_t(high) - 0xD800) << 10) + (*text++ - 0xDC00);
        high = 0;
        if (!(out = put(c, out)))
            return nullptr;
    }
    while (text < end) {
        const char16_t u = *text++;
        if ((u & 0xF800) != 0xD800) {
            if (!(out = put(char32_t(u), out)))
                return nullptr;
            continue;
        }
        if (u >= 0xDC00)
            return nullptr;
        // Not yet an error: the low half may open the next piece, and finish refuses if none came.
        if (text == end) {
            high = u;
            break;
        }
        if ((*text & 0xFC00) != 0xDC00)
            return nullptr;
        const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (*text++ - 0xDC00);
        if (!(out = put(c, out)))
            return nullptr;
    }
    return out;
}

inline char* putUtf8(char32_t c, char* out)
{
    if (c < 0x80) {
        // Refused as in the byte tables, where 0 means no entry; putUtf16 lets U+0000 through.
        if (c == 0)
            return nullptr;
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | c >> 6);
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | c >> 12);
        *out++ = char(0x80 | (c >> 6 & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | c >> 18);
        *out++ = char(0x80 | (c >> 12 & 0x3F));
        *out++ = char(0x80 | (c >> 6 & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

template <bool bigEndian> inline char* putUtf16(char32_t c, char* out)
{
    auto unit = [&out](char16_t u) {
        *out++ = char(bigEndian ? u >> 8 : u);
        *out++ = char(bigEndian ? u : u >> 8);
    };
    if (c < 0x10000) {
        unit(char16_t(c));
    } else {
        unit(char16_t(0xD7C0 + (c >> 10)));
        unit(char16_t(0xDC00 | (c & 0x3FF)));
    }
    return out;
}

} // namespace

char* Encoder::encode(const char16_t* text, size_t count, char* out)
{
    switch (code) {
    case Code::ShiftJis:
        return eachCodePoint(high, text, count, out, [](char32_t c, char* o) -> char* {
            const uint16_t v = lookup(kToSjis, c);
            if (v == 0)
                return nullptr;
            if (v >= 0x100)
                *o++ = char(v >> 8);
            *o++ = char(v);
            return o;
        });
    case Code::EucJp:
        // One byte, a pair from 8E up, or 8F and a pair kept 80 lower.
        return eachCodePoint(high, text, count, out, [](char32_t c, char* o) -> char* {
            const uint16_t v = lookup(kToEuc, c);
            if (v == 0)
                return nullptr;
            // Size tells the forms apart: with 0x80 taken off, the upper byte of a three-byte
            // character stays under 0x8E. 8F B0 A1 is kept as 0x30A1, and 0x30 + 0x80 restores B0.
            if (v >= 0x8E00) {
                *o++ = char(v >> 8);
            } else if (v >= 0x100) {
                *o++ = char(0x8F);
                *o++ = char((v >> 8) + 0x80);
            }
            *o++ = char(v);
            return o;
        });
    case Code::Jis:
        return eachCodePoint(high, text, count, out, [this](char32_t c, char* o) -> char* {
            const uint16_t v = lookup(kToJis, c);
            if (v == 0)
                return nullptr;
            const bool pair = v >= 0x100;
            // An escape is written only when the width changes, and `kanji` lives in the encoder
            // so a run can cross pieces. A pair after a letter costs ESC $ B and its two bytes,
            // five in all, the most for one character.
            if (pair != kanji) {
                kanji = pair;
                *o++ = 0x1B;
                *o++ = pair ? '$' : '(';
                *o++ = 'B';
            }
            if (pair)
                *o++ = char(v >> 8);
            *o++ = char(v);
            return o;
        });
    case Code::Utf8:
        return eachCodePoint(high, text, count, out, [](char32_t c, char* o) { return putUtf8(c, o); });
    case Code::Utf16Le:
        return eachCodePoint(high, text, count, out,
                             [](char32_t c, char* o) { return putUtf16<false>(c, o); });
    case Code::Utf16Be:
        return eachCodePoint(high, text, count, out,
                             [](char32_t c, char* o) { return putUtf16<true>(c, o); });
    }
    return nullptr;
}

char* Encoder::finish(char* out)
{
    if (high)
        return nullptr;
    // Needs room for three more bytes at `out`. Clearing the flag puts the encoder back in its
    // starting state.
    if (kanji) {
        kanji = false;
        *out++ = 0x1B;
        *out++ = '(';
        *out++ = 'B';
    }
    return out;
}

uint16_t sjisPair(uint8_t lead, uint8_t trail)
{
    // The lead is checked first, so a byte that is a character by itself gives 0 whatever follows.
    return kSjisSingle[lead] == kLead2 ? cell(kSjisPairs, lead, trail) : 0;
}

uint16_t eucPair(uint8_t first, uint8_t second)
{
    return kEucSingle[first] == kLead2 ? cell(kEucPairs, first, second) : 0;
}

uint16_t eucTriple(uint8_t second, uint8_t third)
{
    // The 8F is not passed in, so its own table entry is checked instead; `second` then picks the
    // row.
    return kEucSingle[0x8F] == kLead3 ? cell(kEucTriples, second, third) : 0;
}

} // namespace kf
