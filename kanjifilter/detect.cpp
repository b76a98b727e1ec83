#include "kf.h"
#include "tables.h"

#include <atomic>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 where the processor has it, told at run time: the build keeps to the x86-64 baseline.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define KF_AVX2 1
#endif

namespace kf {
namespace {

bool isHalfWidthKana(char32_t c)
{
    return c >= 0xFF61 && c <= 0xFF9F;
}

// Half-width katakana read out of kanji bytes rarely form words: small kana and the long-vowel
// mark do not open a word, and sound marks only follow the kana that take them. In points.
int halfWidthPoints(char32_t c, char32_t prev)
{
    constexpr int unit = kPointsPerUnit;
    const bool prevLetter = prev >= 0xFF66 && prev <= 0xFF9F;
    if (c <= 0xFF65)
        return unit * 3 / 10; // half-width punctuation
    if (c == 0xFF9E)
        return prev == 0xFF73 || (prev >= 0xFF76 && prev <= 0xFF84) || (prev >= 0xFF8A && prev <= 0xFF8E)
                   ? unit * 3 / 2
                   : -unit;
    if (c == 0xFF9F)
        return prev >= 0xFF8A && prev <= 0xFF8E ? unit * 3 / 2 : -unit;
    if (c >= 0xFF67 && c <= 0xFF70)
        return prevLetter ? unit : -unit;
    return unit;
}

constexpr char32_t kSmallKana[] = {0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3083, 0x3085, 0x3087, 0x308E,
                                   0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30EE};

// One bit for each of them from U+3040 on, 64 to a word.
constexpr uint64_t smallKanaWord(unsigned word)
{
    uint64_t bits = 0;
    for (const char32_t c : kSmallKana) {
        if ((c - 0x3040) / 64 == word)
            bits |= uint64_t(1) << ((c - 0x3040) % 64);
    }
    return bits;
}

bool isSmallKana(char32_t c)
{
    constexpr uint64_t words[3] = {smallKanaWord(0), smallKanaWord(1), smallKanaWord(2)};
    const char32_t k = c - 0x3040;
    return k < 192 && (words[k / 64] >> (k % 64) & 1);
}

// Small kana after a kanji, or small ya, yu, yo after a hiragana other than the i-row: a
// double-byte code read as EUC-JP gives them (Big5's 不 is ぃ, 之 is ぇ, 中文 is いゅ). Small kana
// opening a word after ASCII are cut-off words; ヵ and ヶ stand after kanji in counters.
bool kanaOutOfPlace(char32_t c, char32_t prev)
{
    const bool prevKanji = prev >= 0x4E00 && prev <= 0x9FFF;
    if (c == 0x3083 || c == 0x3085 || c == 0x3087) {
        // Only the i-row takes them: き ぎ し じ ち ぢ に ひ び ぴ み り.
        const bool iRow = prev == 0x304D || prev == 0x304E || prev == 0x3057 || prev == 0x3058 ||
                          prev == 0x3061 || prev == 0x3062 || prev == 0x306B ||
                          (prev >= 0x3072 && prev <= 0x3074) || prev == 0x307F || prev == 0x308A;
        const bool prevKana = (prev >= 0x3041 && prev <= 0x3096) || (prev >= 0x30A1 && prev <= 0x30FA);
        return prevKanji || (prevKana && !iRow);
    }
    // Small katakana follow katakana, small hiragana hiragana.
    const bool katakana = c >= 0x30A1;
    const bool prevOtherKana = katakana ? prev >= 0x3041 && prev <= 0x3096 : prev >= 0x30A1 && prev <= 0x30FA;
    return (prevKanji || prevOtherKana) && isSmallKana(c);
}

bool isAsciiLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Readings of a byte code that are text only by chance show it: Latin-1 read as Shift_JIS gives
// single characters between ASCII letters, Big5 gives half-width kana in impossible orders,
// Chinese and Korean give kanji without kana.
struct Evidence
{
    uint32_t chars = 0;      // non-ASCII characters
    uint32_t byKind[5] = {}; // characters of the BMP by CharKind
    uint32_t kana() const { return byKind[KanaChar]; }
    uint32_t kanji() const { return byKind[KanjiChar]; }
    uint32_t latin() const { return byKind[LatinChar]; }
    uint32_t junk() const { return byKind[JunkChar]; }
    uint32_t halfWidth = 0, badHalfWidth = 0;
    uint32_t marks = 0;      // sound marks and long-vowel marks after a kana that takes them
    uint32_t soundMarks = 0; // ... sound marks alone
    uint32_t longMarks = 0;  // long-vowel marks after a half-width kana or mark (ﾃﾞｰﾀ)
    uint32_t halfPunctuation = 0;
    uint32_t runs = 0;          // runs of non-ASCII characters ended by ASCII
    uint32_t longestRun = 0;    // taken when a run ends
    uint32_t longRuns = 0;      // runs of three characters or more
    uint32_t sandwiched = 0;    // ... of them with an ASCII letter on both sides
    uint32_t latinShaped = 0;   // ... of them one or two characters long touching an ASCII letter
    uint32_t halfRuns = 0;      // ... of them holding half-width katakana
    uint32_t oddHalfRuns = 0;   // ... an odd number of them
    uint32_t loneHalf = 0;      // ... a single half-width katakana of one byte alone
    uint32_t accented = 0;      // accented Latin letters (À-ɏ but × and ÷)
    uint32_t rareKanji = 0;     // kanji beyond the first level, seldom in Japanese writing
    uint32_t commonKanji = 0;   // kanji among the most frequent in Japanese writing
    uint32_t badKana = 0;       // small kana out of place
    uint32_t smallOpen = 0;     // small kana opening a run of non-ASCII characters
    uint32_t symbols = 0;       // circled, parenthesized and squared forms of Japanese documents
    uint32_t kanaPairs = 0;     // a kana after one of the same script
    uint32_t kanaSwitches = 0;  // hiragana after katakana or the other way
    uint32_t wordKanaPairs = 0; // two katakana (a long-vowel mark too), or hiragana often paired in words
    uint32_t katakanaAfterKanji = 0;
    uint32_t hiraganaAfterKanji = 0; // okurigana and particles
    uint32_t foreign = 0;            // Greek or Cyrillic letters beside kanji or kana
    uint32_t punctuation = 0;        // Japanese punctuation (、。「」...)
    uint32_t kanjiPairs = 0;         // a kanji after a kanji
    uint32_t knownPairs = 0;         // ... of them side by side in Japanese words
    uint32_t commonPairs = 0;        // ... of them two common kanji
};

// Characters read before a reader may go on alone without gathering evidence.
constexpr uint32_t kEvidenceChars = 64;

struct Candidate
{
    uint64_t errors = 0;
    int64_t firstError = -1;
    int64_t score = 0; // points
    char32_t prev = 0;
    // Off once the score can no longer change the outcome: validity is still checked.
    bool scoring = true;
    Evidence seen;
    uint32_t runLength = 0;
    uint32_t runHalf = 0; // half-width katakana in the run
    bool runAfterLetter = false;
    // Half-width katakana are one byte (Shift_JIS), where any byte A1-DF of a one-byte code reads
    // as one; EUC-JP gives them two bytes (8E xx), which no such code forms by chance.
    bool oneByteHalfWidth = true;

    void error(size_t pos)
    {
        if (errors++ == 0)
            firstError = int64_t(pos);
        prev = 0;
        endRun();
    }
    void endRun()
    {
        if (runLength > seen.longestRun)
            seen.longestRun = runLength;
        seen.longRuns += runLength > 2;
        runLength = 0;
        runHalf = 0;
    }
    void ascii(uint8_t b)
    {
        if (runLength) {
            ++seen.runs;
            seen.sandwiched += runAfterLetter && isAsciiLetter(b);
            seen.latinShaped += runLength <= 2 && (runAfterLetter || isAsciiLetter(b));
            seen.halfRuns += runHalf > 0;
            seen.oddHalfRuns += runHalf % 2;
            seen.loneHalf += runLength == 1 && runHalf == 1 && oneByteHalfWidth;
            endRun();
        }
        prev = b;
    }
    void count(char32_t c, const Tables& t)
    {
        ++seen.chars;
        if (runLength++ == 0)
            runAfterLetter = isAsciiLetter(prev);
        seen.accented += c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
        if (c < 0x10000) {
            // A middle dot right after an ASCII letter is no kana: Big5's ’ in "Lech’khumi" reads as it.
            const uint16_t traits = t.traits[c];
            const uint8_t kind = c == 0x30FB && isAsciiLetter(prev)
                                     ? uint8_t(OtherChar)
                                     : uint8_t(traits >> kTraitKindShift & kTraitKindMask);
            ++seen.byKind[kind];
            if (kind == KanjiChar) {
                seen.rareKanji += !(traits & kTraitLevel1);
                seen.commonKanji += (traits & kTraitCommon) != 0;
                if (prev >= 0x4E00 && prev <= 0x9FFF && c >= 0x4E00 && c <= 0x9FFF) {
                    ++seen.kanjiPairs;
                    const bool known = knownKanjiPair(prev, c);
                    seen.knownPairs += known;
                    seen.commonPairs += known && (t.traits[prev] & kTraitCommon) && (traits & kTraitCommon);
                }
            } else if (kind == KanaChar) {
                seen.badKana += kanaOutOfPlace(c, prev);
                seen.smallOpen += prev < 0x80 && isSmallKana(c);
                seen.katakanaAfterKanji += c >= 0x30A1 && prev >= 0x4E00 && prev <= 0x9FFF;
                seen.hiraganaAfterKanji += c < 0x30A1 && prev >= 0x4E00 && prev <= 0x9FFF;
                // The long-vowel mark is katakana too (ード).
                seen.wordKanaPairs += c >= 0x30A1 && prev >= 0x30A1 && prev <= 0x30FC;
                if ((prev >= 0x3041 && prev <= 0x3096) || (prev >= 0x30A1 && prev <= 0x30FA)) {
                    const bool same = (prev >= 0x30A1) == (c >= 0x30A1);
                    seen.kanaPairs += same;
                    seen.kanaSwitches += !same;
                    seen.wordKanaPairs += same && c < 0x30A1 && knownKanaPair(prev, c);
                }
            }
            const bool letter = c >= 0x370 && c <= 0x4FF, prevLetter = prev >= 0x370 && prev <= 0x4FF;
            const bool cjk = c >= 0x3041 && c <= 0x9FFF, prevCjk = prev >= 0x3041 && prev <= 0x9FFF;
            seen.foreign += (letter && prevCjk) || (cjk && prevLetter);
            seen.symbols += (c >= 0x2460 && c <= 0x24FF) || (c >= 0x3200 && c <= 0x33FF);
            seen.punctuation += c >= 0x3001 && c <= 0x303F;
        }
    }
    void character(char32_t c, const Tables& t)
    {
        if (!scoring)
            return;
        count(c, t);
        if (isHalfWidthKana(c)) {
            const int points = halfWidthPoints(c, prev);
            ++seen.halfWidth;
            ++runHalf;
            seen.badHalfWidth += points < 0;
            seen.halfPunctuation += c <= 0xFF65;
            seen.marks += points > 0 && (c == 0xFF70 || c >= 0xFF9E) && prev >= 0xFF66 && prev <= 0xFF9D;
            seen.soundMarks += points > 0 && c >= 0xFF9E;
            seen.longMarks += points > 0 && c == 0xFF70;
            score += points;
        } else {
            score += c < 0x10000 ? int8_t(t.traits[c]) : kSupplementaryPoints;
        }
        prev = c;
    }
    // A character of a rare reading counts half (every score is an even number of points).
    void rareCharacter(char32_t c, const Tables& t)
    {
        if (!scoring)
            return;
        count(c, t);
        score += (c < 0x10000 ? int8_t(t.traits[c]) : kSupplementaryPoints) / 2;
        prev = c;
    }
    void bonus(int64_t points)
    {
        if (scoring)
            score += points;
    }
};

// In the byte readers below a NUL byte is an error: text in these codes never holds one, while
// UTF-16 and binary data read byte by byte are full of them.
struct Utf8Reader : Candidate
{
    uint32_t longSequences = 0; // characters of three bytes or more
    // C1 controls and noncharacters: never in UTF-8 text, while user-defined characters are.
    uint32_t notText = 0;
    // Characters in the 256-code-point block of the first one: text in one alphabet (Cyrillic,
    // Greek...) keeps to one, while legacy bytes that happen to form sequences scatter.
    uint32_t firstBlock = 0, inFirstBlock = 0;
    int need = 0;
    char32_t cp = 0, min = 0;
    size_t start = 0;
    bool nulText = false; // NUL read as a character, for a text file with a stray one

    bool atBoundary() const { return need == 0; }
    // The valid sequence just read, `cp`, of at least `min`.
    void whole(const Tables& t)
    {
        character(cp, t);
        bonus(kPointsPerUnit / 2); // a valid multibyte sequence is unlikely by chance
        longSequences += min >= 0x800;
        notText += cp < 0xA0 || (cp & 0xFFFE) == 0xFFFE || (cp >= 0xFDD0 && cp <= 0xFDEF);
        if (seen.chars == 1)
            firstBlock = cp >> 8;
        inFirstBlock += cp >> 8 == firstBlock;
    }
    // A sequence of two or three bytes known valid, read as `feed` reads it byte by byte.
    void whole(const uint8_t* p, size_t pos, size_t length, const Tables& t)
    {
        start = pos;
        cp = length == 2 ? char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F)
                         : char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        min = length == 2 ? 0x80 : 0x800;
        whole(t);
    }
    void feed(uint8_t b, size_t pos, const Tables& t)
    {
        if (need) {
            if ((b & 0xC0) == 0x80) {
                cp = cp << 6 | (b & 0x3F);
                if (--need == 0) {
                    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
                        error(start);
                    else
                        whole(t);
                }
                return;
            }
            need = 0;
            error(start);
        }
        if (b < 0x80) {
            if (b == 0 && !nulText)
                error(pos);
            else
                ascii(b);
            return;
        }
        start = pos;
        if (b >= 0xC2 && b <= 0xDF)
            need = 1, cp = b & 0x1F, min = 0x80;
        else if (b >= 0xE0 && b <= 0xEF)
            need = 2, cp = b & 0x0F, min = 0x800;
        else if (b >= 0xF0 && b <= 0xF4)
            need = 3, cp = b & 0x07, min = 0x10000;
        else
            error(pos);
    }
    void finish()
    {
        if (need)
            error(start);
    }
};

struct SjisReader : Candidate
{
    uint8_t lead = 0;
    size_t start = 0;
    bool prevKanaShaped = false;
    // Whether every byte above 7F so far is the first or second of a pair as GBK and Big5 form
    // them (a first byte 81-FE, a second 40-FE but 7F), with which half-width katakana mix up.
    bool pairShaped = true;
    bool pairOpen = false;
    // Characters whose first byte is an accented letter in Latin-1 (E0-FC) and whose second is
    // ASCII: "á]" reads as one kanji.
    uint32_t latinPairs = 0;

    bool atBoundary() const { return lead == 0; }
    // Also called for the first byte of ASCII stepped over without a feed.
    void pairByte(uint8_t b)
    {
        if (pairOpen)
            pairShaped = pairShaped && b >= 0x40 && b != 0x7F && b != 0xFF;
        pairOpen = !pairOpen && b >= 0x81;
    }
    // The second byte `b`, in range, of the pair opened by `l`.
    void second(uint8_t l, uint8_t b, const Tables& t)
    {
        // Trail bytes include ASCII 40-7E, so 表 (95 5C) ends on a backslash.
        const uint16_t u = t.sjis[(l << 8 | b) - 0x8000];
        latinPairs += l >= 0xE0 && b < 0x80;
        if (u)
            character(u, t);
        else
            error(start);
        // EUC half-width katakana (8E A1-DF) read as Shift_JIS gives runs of neighbouring
        // kanji from one row, which real words seldom are.
        const bool kanaShaped = l == 0x8E && b >= 0xA1 && b <= 0xDF;
        if (kanaShaped && prevKanaShaped)
            bonus(-kPointsPerUnit * 3 / 2);
        prevKanaShaped = kanaShaped;
    }
    // A pair at `pos` known to be a character, read as `feed` reads it byte by byte.
    void pair(const uint8_t* p, size_t pos, const Tables& t)
    {
        pairByte(p[0]);
        start = pos;
        pairByte(p[1]);
        second(p[0], p[1], t);
    }
    void feed(uint8_t b, size_t pos, const Tables& t)
    {
        pairByte(b);
        if (lead) {
            const uint8_t l = lead;
            lead = 0;
            if (b >= 0x40 && b <= 0xFC && b != 0x7F) {
                second(l, b, t);
                return;
            }
            error(start);
        }
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            lead = b, start = pos;
            return;
        }
        prevKanaShaped = false;
        if (b == 0)
            error(pos);
        else if (b < 0x80)
            ascii(b);
        else if (b >= 0xA1 && b <= 0xDF)
            character(0xFF61 + (b - 0xA1), t);
        else
            error(pos);
    }
    void finish()
    {
        if (lead)
            error(start);
    }
};

struct EucReader : Candidate
{
    enum { None, Two, Kana, Three1, Three2 } state = None;
    uint32_t supplementary = 0; // three-byte characters, which no other double-byte code has
    uint8_t first = 0;
    size_t start = 0;

    EucReader() { oneByteHalfWidth = false; }
    bool atBoundary() const { return state == None; }
    static bool inRange(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }
    // A character of two bytes at `pos` known valid (half-width katakana too), read as `feed`
    // reads it byte by byte.
    void pair(const uint8_t* p, size_t pos, const Tables& t)
    {
        start = pos;
        if (p[0] == 0x8E) {
            character(0xFF61 + (p[1] - 0xA1), t);
            return;
        }
        first = p[0];
        character(t.euc[(p[0] - 0xA1) * 94 + (p[1] - 0xA1)], t);
    }
    void feed(uint8_t b, size_t pos, const Tables& t)
    {
        switch (state) {
        case None:
            break;
        case Two:
            state = None;
            if (inRange(b)) {
                const uint16_t u = t.euc[(first - 0xA1) * 94 + (b - 0xA1)];
                if (u)
                    character(u, t);
                else
                    error(start);
                return;
            }
            error(start);
            break;
        case Kana:
            state = None;
            if (b >= 0xA1 && b <= 0xDF) {
                character(0xFF61 + (b - 0xA1), t);
                return;
            }
            error(start);
            break;
        case Three1:
            if (inRange(b)) {
                first = b;
                state = Three2;
                return;
            }
            state = None;
            error(start);
            break;
        case Three2:
            state = None;
            if (inRange(b)) {
                const uint16_t u = t.euc3[(first - 0xA1) * 94 + (b - 0xA1)];
                ++supplementary;
                if (u)
                    rareCharacter(u, t); // supplementary kanji are rare in practice
                else
                    error(start);
                return;
            }
            error(start);
            break;
        }
        if (b < 0x80) {
            if (b == 0)
                error(pos);
            else
                ascii(b);
            return;
        }
        start = pos;
        if (inRange(b))
            state = Two, first = b;
        else if (b == 0x8E)
            state = Kana;
        else if (b == 0x8F)
            state = Three1;
        else
            error(pos);
    }
    void finish()
    {
        if (state != None)
            error(start);
    }
};

struct Utf16Result : Candidate
{
    uint64_t units = 0;
    uint64_t nulUnits = 0;
    uint64_t controls = 0;
    // The score may be taken from below where whole blocks are stepped over: each kana and kanji
    // at the least its kind scores, so that the score only tells whether it reaches a bar.
    bool fromBelow = false;
    // Control units as rare as a byte code allows its control bytes (troff delimits with BEL).
    bool valid() const { return errors == 0 && nulUnits == 0 && controls * 64 <= units; }
    // Only the score weighs a UTF-16 reading: the evidence of byte codes misread is not gathered.
    void character(char32_t c, const Tables& t)
    {
        if (!scoring)
            return;
        score += isHalfWidthKana(c) ? halfWidthPoints(c, prev)
                 : c < 0x10000      ? t.score[c]
                                    : kSupplementaryPoints;
        prev = c;
    }
    // Whether the score per unit reaches `tenths` tenths of a unit.
    bool averageAtLeast(int tenths) const
    {
        return units && score * 10 >= int64_t(tenths) * kPointsPerUnit * int64_t(units);
    }
};

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline uint64_t load64(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return __builtin_bswap64(w);
}
#else
inline uint64_t load64(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
#endif

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;

// 0x80 in every byte of x that is zero, exactly (no borrow between bytes).
inline uint64_t zeroBytes(uint64_t x)
{
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Number of flagged bytes in a mask holding only 0x80 bits: a multiply sums them into the top byte.
inline uint64_t countFlags(uint64_t mask)
{
    return ((mask >> 7) * kOnes) >> 56;
}

// Whether no byte is above 7F: sixteen bytes at a time where the processor has the instructions.
bool sevenBitOnly(const uint8_t* p, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))))
            return false;
    }
#endif
    for (; i + 8 <= n; i += 8) {
        if (load64(p + i) & kHigh)
            return false;
    }
    for (; i < n; ++i) {
        if (p[i] >= 0x80)
            return false;
    }
    return true;
}

constexpr uint64_t kLanes = 0x0001000100010001ULL;
constexpr uint64_t kLaneHigh = 0x8000800080008000ULL;
constexpr uint64_t kLaneLow15 = 0x7FFF7FFF7FFF7FFFULL;

// 0x8000 in every 16-bit lane of x that is zero, exactly.
inline uint64_t zeroLanes(uint64_t x)
{
    return ~(((x & kLaneLow15) + kLaneLow15) | x | kLaneLow15);
}

inline uint64_t countLanes(uint64_t mask)
{
    return ((mask >> 15) * kLanes) >> 48;
}

// Line ends of UTF-16 from `from` on, counted apart from the reading as units alike in every
// reading: LF, CR and, with `pairsToo`, the pairs of them.
template <bool pairsToo>
LineFeedCounts countUtf16Units(const uint8_t* p, size_t n, size_t from, bool bigEndian)
{
    uint64_t lf = 0, cr = 0, pairs = 0;
    const auto unit = [&](size_t at) {
        return bigEndian ? char16_t(p[at] << 8 | p[at + 1]) : char16_t(p[at] | p[at + 1] << 8);
    };
    size_t i = from;
#if defined(__SSE2__)
    // Eight units at a time, compared as they lie in memory; lanes sum up to 2^15 blocks.
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
    const __m128i lfUnit = _mm_set1_epi16(short(bigEndian ? 0x0A00 : 0x000A));
    const __m128i crUnit = _mm_set1_epi16(short(bigEndian ? 0x0D00 : 0x000D));
    const auto sum = [&](__m128i lanes) {
        alignas(16) uint32_t four[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(four), _mm_madd_epi16(lanes, ones));
        return uint64_t(four[0]) + four[1] + four[2] + four[3];
    };
    while (i + 16 <= n) {
        size_t blocks = (n - i) / 16;
        blocks = blocks < 32767 ? blocks : 32767;
        __m128i lfLanes = zero, crLanes = zero, pairLanes = zero;
        for (size_t k = 0; k < blocks; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i l = _mm_cmpeq_epi16(v, lfUnit), c = _mm_cmpeq_epi16(v, crUnit);
            lfLanes = _mm_sub_epi16(lfLanes, l);
            crLanes = _mm_sub_epi16(crLanes, c);
            if (pairsToo) {
                // The unit before each, the first one's in the block before: pairs across two blocks too.
                const __m128i before =
                    i >= from + 2
                        ? _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 2)), crUnit)
                        : _mm_slli_si128(c, 2);
                pairLanes = _mm_sub_epi16(pairLanes, _mm_and_si128(before, l));
            }
        }
        lf += sum(lfLanes);
        cr += sum(crLanes);
        pairs += sum(pairLanes);
    }
#endif
    for (; i + 1 < n; i += 2) {
        const char16_t u = unit(i);
        lf += u == '\n';
        cr += u == '\r';
        pairs += pairsToo && u == '\n' && i >= from + 2 && unit(i - 2) == '\r';
    }
    LineFeedCounts counts;
    counts.crlf = pairs;
    counts.lf = lf - pairs;
    counts.cr = cr - pairs;
    return counts;
}

#if defined(KF_AVX2)
bool hasAvx2();

// LF, CR and their pairs of UTF-16 in one pass, sixteen units at a time.
__attribute__((target("avx2"))) LineFeedCounts countUtf16LineEndsAvx2(const uint8_t* p, size_t n, size_t from,
                                                                      bool bigEndian)
{
    uint64_t lf = 0, cr = 0, pairs = 0;
    const auto unit = [&](size_t at) {
        return bigEndian ? char16_t(p[at] << 8 | p[at + 1]) : char16_t(p[at] | p[at + 1] << 8);
    };
    size_t i = from;
    if (i + 1 < n) {
        // From the second unit on, the unit before each block is always there to load.
        lf = unit(i) == '\n';
        cr = unit(i) == '\r';
        i += 2;
    }
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi16(1);
    const __m256i lfUnit = _mm256_set1_epi16(short(bigEndian ? 0x0A00 : 0x000A));
    const __m256i crUnit = _mm256_set1_epi16(short(bigEndian ? 0x0D00 : 0x000D));
    // Stored unaligned all the same: MinGW keeps the stack to 16 bytes whatever it is asked.
    alignas(32) uint32_t sums[3][8];
    while (i + 32 <= n) {
        // A 16-bit lane counts up to 32767 blocks before the lanes are added up.
        size_t blocks = (n - i) / 32;
        blocks = blocks < 32767 ? blocks : 32767;
        __m256i lfLanes = zero, crLanes = zero, pairLanes = zero;
        for (size_t k = 0; k < blocks; ++k, i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i - 2));
            const __m256i l = _mm256_cmpeq_epi16(v, lfUnit);
            lfLanes = _mm256_sub_epi16(lfLanes, l);
            crLanes = _mm256_sub_epi16(crLanes, _mm256_cmpeq_epi16(v, crUnit));
            pairLanes = _mm256_sub_epi16(pairLanes, _mm256_and_si256(_mm256_cmpeq_epi16(before, crUnit), l));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums[0]), _mm256_madd_epi16(lfLanes, ones));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums[1]), _mm256_madd_epi16(crLanes, ones));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums[2]), _mm256_madd_epi16(pairLanes, ones));
        for (int k = 0; k < 8; ++k) {
            lf += sums[0][k];
            cr += sums[1][k];
            pairs += sums[2][k];
        }
    }
    for (; i + 1 < n; i += 2) {
        const char16_t u = unit(i);
        lf += u == '\n';
        cr += u == '\r';
        pairs += u == '\n' && unit(i - 2) == '\r';
    }
    LineFeedCounts counts;
    counts.crlf = pairs;
    counts.lf = lf - pairs;
    counts.cr = cr - pairs;
    return counts;
}
#endif

LineFeedCounts countUtf16LineEnds(const uint8_t* p, size_t n, size_t from, bool bigEndian)
{
#if defined(KF_AVX2)
    if (hasAvx2())
        return countUtf16LineEndsAvx2(p, n, from, bigEndian);
#endif
    // Most files hold no CR: pairs are looked for only when there is one.
    const LineFeedCounts lone = countUtf16Units<false>(p, n, from, bigEndian);
    return lone.cr ? countUtf16Units<true>(p, n, from, bigEndian) : lone;
}

// Fast path of the UTF-16 reading: ASCII units (printable, tab and line feeds), scored as the
// unit-by-unit reading would, eight at a time where the processor has the instructions, four
// otherwise. Returns where it stopped.
template <bool bigEndian> size_t skipAsciiUnits(const uint8_t* p, size_t i, size_t n, Utf16Result& res)
{
    const size_t from = i;
#if defined(__SSE2__)
    const __m128i nonAscii = _mm_set1_epi16(short(0xFF80)), zero = _mm_setzero_si128(),
                  space = _mm_set1_epi16(0x20), lfUnit = _mm_set1_epi16('\n'), crUnit = _mm_set1_epi16('\r'),
                  tabUnit = _mm_set1_epi16('\t');
    const __m128i spaceByte = _mm_set1_epi8(0x20), lfByte = _mm_set1_epi8('\n'), crByte = _mm_set1_epi8('\r'),
                  tabByte = _mm_set1_epi8('\t');
    // Sixteen units at a time packed into bytes, tested as the byte pass tests ASCII: a unit above FF
    // packs into 00 or FF, neither of them text.
    while (i + 32 <= n) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
        if (bigEndian) {
            a = _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
            b = _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8));
        }
        const __m128i v = _mm_packus_epi16(a, b);
        // Signed, bytes above 7F are below space too; no branch on line ends, which most blocks hold.
        const __m128i allowed = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, lfByte), _mm_cmpeq_epi8(v, crByte)), _mm_cmpeq_epi8(v, tabByte));
        const unsigned stop =
            unsigned(_mm_movemask_epi8(_mm_andnot_si128(allowed, _mm_cmplt_epi8(v, spaceByte))));
        // Bit k is unit k of the block, set exactly for a unit that the loops below stop at: the
        // first one is where they would stop, and they are left nothing to look at.
        if (stop) {
            i += 2 * size_t(__builtin_ctz(stop));
            n = i;
            break;
        }
        i += 32;
    }
    while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (bigEndian)
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        const __m128i allowed = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, lfUnit), _mm_cmpeq_epi16(v, crUnit)),
                                             _mm_cmpeq_epi16(v, tabUnit));
        // ASCII, and below space only tab and line feeds.
        const __m128i ok = _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(v, nonAscii), zero),
                                         _mm_cmpeq_epi16(_mm_cmplt_epi16(v, space), allowed));
        if (_mm_movemask_epi8(ok) != 0xFFFF)
            break;
        i += 16;
    }
#endif
    while (i + 8 <= n) {
        uint64_t w = load64(p + i);
        if (bigEndian)
            w = ((w >> 8) & 0x00FF00FF00FF00FFULL) | ((w & 0x00FF00FF00FF00FFULL) << 8);
        if (w & (0xFF80 * kLanes))
            break;                                                           // beyond ASCII
        const uint64_t control = ~(w + 0x0060 * kLanes) & (0x0080 * kLanes); // units below 0x20
        if (control && control != (zeroLanes(w ^ (0x0A * kLanes)) | zeroLanes(w ^ (0x0D * kLanes)) |
                                   zeroLanes(w ^ (0x09 * kLanes))) >> 8)
            break;
        i += 8;
    }
    // The units before the one that stopped the blocks, so that each is not stepped to alone.
    for (; i + 2 <= n; i += 2) {
        const char16_t u = bigEndian ? char16_t(p[i] << 8 | p[i + 1]) : char16_t(p[i] | p[i + 1] << 8);
        if (u >= 0x80 || (u < 0x20 && u != '\t' && u != '\n' && u != '\r'))
            break;
    }
    if (i != from) {
        const uint64_t units = (i - from) / 2;
        res.units += units;
        res.bonus(int64_t(units) * kPointsPerUnit); // ASCII with its NUL byte is the usual shape of UTF-16 text
        res.prev = bigEndian ? char16_t(p[i - 2] << 8 | p[i - 1]) : char16_t(p[i - 2] | p[i - 1] << 8);
    }
    return i;
}

#if defined(KF_AVX2)
// The least score of any unit of text but a surrogate (C1 controls).
constexpr int kLeastUnitScore = -4 * kPointsPerUnit;

// A constant held as it is: where registers run short the compiler would build it again from its
// immediate at every use; so it keeps it in a register or on the stack.
__attribute__((target("avx2"))) inline __m256i kept(__m256i v)
{
    asm("" : "+x"(v));
    return v;
}

__attribute__((target("avx2"))) inline __m256i pointsAboveLeast(int score)
{
    return kept(_mm256_set1_epi16(short(score - kLeastUnitScore)));
}

// The least score each of sixteen units of text but surrogates can have, above kLeastUnitScore, in
// 32-bit lanes of pairs of them: ASCII its points, kana theirs, kanji and Japanese punctuation their
// least, any other unit the least of all. The lanes add up over many blocks.
struct ScoresFromBelow
{
    __m256i kanaFirst, kanaSpan, kanjiFirst, kanjiSpan, punctuationFirst, punctuationSpan;
    __m256i asciiPoints, kanaPoints, kanjiPoints, punctuationPoints, ones;

    __attribute__((target("avx2"))) ScoresFromBelow()
        : kanaFirst(kept(_mm256_set1_epi16(0x3041))), kanaSpan(kept(_mm256_set1_epi16(0x30FF - 0x3041))),
          kanjiFirst(kept(_mm256_set1_epi16(0x4E00))), kanjiSpan(kept(_mm256_set1_epi16(0x9FFF - 0x4E00))),
          punctuationFirst(kept(_mm256_set1_epi16(0x3000))),
          punctuationSpan(kept(_mm256_set1_epi16(0x303F - 0x3000))),
          asciiPoints(pointsAboveLeast(kPointsPerUnit)), kanaPoints(pointsAboveLeast(kPointsPerUnit * 3)),
          kanjiPoints(pointsAboveLeast(kPointsPerUnit / 2)),
          punctuationPoints(pointsAboveLeast(kPointsPerUnit * 3 / 2)), ones(kept(_mm256_set1_epi16(1)))
    {
    }

    __attribute__((target("avx2"), always_inline)) static __m256i in(__m256i v, __m256i first, __m256i span)
    {
        const __m256i offset = _mm256_sub_epi16(v, first);
        return _mm256_cmpeq_epi16(_mm256_min_epu16(offset, span), offset);
    }

    __attribute__((target("avx2"), always_inline)) __m256i operator()(__m256i v, __m256i ascii) const
    {
        const __m256i lanes = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_and_si256(ascii, asciiPoints),
                             _mm256_and_si256(in(v, kanaFirst, kanaSpan), kanaPoints)),
            _mm256_add_epi16(_mm256_and_si256(in(v, kanjiFirst, kanjiSpan), kanjiPoints),
                             _mm256_and_si256(in(v, punctuationFirst, punctuationSpan), punctuationPoints)));
        return _mm256_madd_epi16(lanes, ones);
    }
};

// The UTF-16 reading sixteen units at a time: steps over blocks of ASCII text (printable, tab and
// line feeds) and characters of the BMP but half-width katakana, scored as the reading would score
// them unit by unit, the scores of the characters gathered from the table. Stops before the first
// other block.
template <bool bigEndian>
__attribute__((target("avx2"))) size_t skipUnitBlocksAvx2(const uint8_t* p, size_t i, size_t n,
                                                          Utf16Result& res, const Tables& t)
{
    const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5,
                                          4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    const __m256i zero = _mm256_setzero_si256(), surrogateBits = kept(_mm256_set1_epi16(short(0xF800))),
                  surrogate = kept(_mm256_set1_epi16(short(0xD800))),
                  nonAscii = kept(_mm256_set1_epi16(short(0xFF80))),
                  controlBits = kept(_mm256_set1_epi16(short(0xFFE0))),
                  tabUnit = kept(_mm256_set1_epi16('\t')), lfUnit = kept(_mm256_set1_epi16('\n')),
                  crUnit = kept(_mm256_set1_epi16('\r')),
                  halfWidthFirst = kept(_mm256_set1_epi16(short(0xFF61))),
                  halfWidthSpan = kept(_mm256_set1_epi16(0xFF9F - 0xFF61));
    const ScoresFromBelow scoresFromBelow;
    const int* const scores = reinterpret_cast<const int*>(t.score);
    int64_t score = 0;
    uint64_t units = 0;
    // Up to 2^31 / 2^10 blocks of scores from below in 32-bit lanes: far more than a file's.
    __m256i fromBelow = zero;
    int64_t blocksFromBelow = 0;
    const size_t from = i;
    while (i + 32 <= n) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        if (bigEndian)
            v = _mm256_shuffle_epi8(v, swap);
        const __m256i ascii = _mm256_cmpeq_epi16(_mm256_and_si256(v, nonAscii), zero);
        const __m256i text =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(v, tabUnit), _mm256_cmpeq_epi16(v, lfUnit)),
                            _mm256_cmpeq_epi16(v, crUnit));
        const __m256i control =
            _mm256_andnot_si256(text, _mm256_cmpeq_epi16(_mm256_and_si256(v, controlBits), zero));
        const __m256i offset = _mm256_sub_epi16(v, halfWidthFirst);
        // Half-width katakana score by the unit before, which only a score from below passes over.
        const __m256i halfWidth =
            res.fromBelow ? zero : _mm256_cmpeq_epi16(_mm256_min_epu16(offset, halfWidthSpan), offset);
        const __m256i bad =
            _mm256_or_si256(_mm256_or_si256(control, halfWidth),
                            _mm256_cmpeq_epi16(_mm256_and_si256(v, surrogateBits), surrogate));
        if (!_mm256_testz_si256(bad, bad))
            break;
        if (res.scoring && res.fromBelow) {
            fromBelow = _mm256_add_epi32(fromBelow, scoresFromBelow(v, ascii));
            ++blocksFromBelow;
        } else if (res.scoring) {
            const unsigned asciiMask = unsigned(_mm256_movemask_epi8(ascii));
            // Two mask bits a unit.
            score += int64_t(__builtin_popcount(asciiMask) / 2) * kPointsPerUnit;
            if (asciiMask != 0xFFFFFFFFu) {
                // Each unit's table byte is the low byte of the word gathered from it on.
                const __m256i low = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(v));
                const __m256i up = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1));
                const __m256i lowAscii = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(ascii));
                const __m256i upAscii = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(ascii, 1));
                const __m256i a =
                    _mm256_srai_epi32(_mm256_slli_epi32(_mm256_i32gather_epi32(scores, low, 1), 24), 24);
                const __m256i b =
                    _mm256_srai_epi32(_mm256_slli_epi32(_mm256_i32gather_epi32(scores, up, 1), 24), 24);
                const __m256i sum =
                    _mm256_add_epi32(_mm256_andnot_si256(lowAscii, a), _mm256_andnot_si256(upAscii, b));
                alignas(32) int32_t lanes[8];
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), sum);
                for (const int32_t lane : lanes)
                    score += lane;
            }
        }
        units += 16;
        i += 32;
    }
    if (i != from) {
        alignas(32) int32_t lanes[8];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), fromBelow);
        for (const int32_t lane : lanes)
            score += lane;
        score += blocksFromBelow * 16 * kLeastUnitScore;
        res.units += units;
        res.score += score;
        res.prev = bigEndian ? char16_t(p[i - 2] << 8 | p[i - 1]) : char16_t(p[i - 2] | p[i - 1] << 8);
    }
    return i;
}
#endif

// Reads the input as UTF-16 in one byte order.
// The byte order known when compiled: each unit one load.
template <bool bigEndian>
void readUtf16In(const uint8_t* p, size_t n, size_t from, Utf16Result& res, const Tables& t)
{
    char16_t high = 0;
    size_t highPos = 0;
    constexpr int lo = bigEndian ? 1 : 0, hi = 1 - lo;
    // Where the blocks of units may be tried again after they stopped.
    size_t blocksFrom = from;
    for (size_t i = from; i + 1 < n; i += 2) {
#if defined(KF_AVX2)
        if (!high && i >= blocksFrom && hasAvx2()) {
            const size_t next = skipUnitBlocksAvx2<bigEndian>(p, i, n, res, t);
            blocksFrom = next + 32;
            if (next != i) {
                i = next - 2;
                continue;
            }
        }
#endif
        // Only an ASCII unit can open a block of them: kana and kanji go on unit by unit.
        if (!high && p[i + hi] == 0 && p[i + lo] < 0x80) {
            const size_t next = skipAsciiUnits<bigEndian>(p, i, n, res);
            if (next != i) {
                i = next - 2;
                continue;
            }
        }
        const char16_t u = char16_t(p[i + lo] | p[i + hi] << 8);
        ++res.units;
        if (high) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                res.character(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00), t);
                high = 0;
                continue;
            }
            res.error(highPos);
            high = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            high = u, highPos = i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            res.error(i);
        } else if (u < 0x80) {
            if (u == 0)
                ++res.nulUnits;
            else if (u < 0x20 && u != '\t' && u != '\b' && u != '\n' && u != '\r' && u != '\f' && u != 0x1A &&
                     u != 0x1B)
                ++res.controls; // ESC opens terminal colour sequences in scripts and messages
            else
                res.bonus(kPointsPerUnit); // ASCII with its NUL byte is the usual shape of UTF-16 text
            res.prev = u;
        } else {
            res.character(u, t);
            // Kana and kanji come in runs: the rest of the run is taken here, unit after unit, the
            // score and the units added up once.
            size_t j = i + 2;
            const size_t start = j;
            if (res.scoring) {
                int64_t score = 0;
                char32_t prev = res.prev;
                for (; j + 1 < n; j += 2) {
                    const char16_t v = char16_t(p[j + lo] | p[j + hi] << 8);
                    if (v < 0x80 || (v >= 0xD800 && v <= 0xDFFF))
                        break;
                    score += isHalfWidthKana(v) ? halfWidthPoints(v, prev) : t.score[v];
                    prev = v;
                }
                res.score += score;
                res.prev = prev;
            } else {
                for (; j + 1 < n; j += 2) {
                    const char16_t v = char16_t(p[j + lo] | p[j + hi] << 8);
                    if (v < 0x80 || (v >= 0xD800 && v <= 0xDFFF))
                        break;
                }
            }
            res.units += (j - start) / 2;
            i = j - 2;
        }
    }
    if (high)
        res.error(highPos);
    if ((n - from) % 2)
        res.error(n - 1);
}

void readUtf16(const uint8_t* p, size_t n, size_t from, bool bigEndian, Utf16Result& res, const Tables& t)
{
    if (bigEndian)
        readUtf16In<true>(p, n, from, res, t);
    else
        readUtf16In<false>(p, n, from, res, t);
}

// ISO-2022 escape sequences: ESC $ B, ESC $ @, ESC $ ( D, ESC ( B, ESC ( J, ESC ( I designate the
// codes of ISO-2022-JP; any other sequence is a bad one.
struct Escapes
{
    int state = 0;
    uint64_t good = 0, bad = 0;
    // A bad sequence is told at its ESC, as the readers tell a bad character at its first byte.
    int64_t firstBad = -1;
    size_t opened = 0;
    bool any = false; // any ESC byte
    // An ESC followed by an intermediate byte (20-2F), the shape of every ISO-2022 designation;
    // terminal sequences such as ESC [ 31 m never have it.
    bool iso2022 = false;

    void byte(uint8_t b, size_t pos)
    {
        if (state)
            inSequence(b, pos);
        else if (b == 0x1B)
            state = 1, any = true, opened = pos;
    }
    void inSequence(uint8_t b, size_t pos)
    {
        int next = 0;
        bool isGood = false;
        if (b == 0x1B) {
            // A new sequence opens: the one before is cut short.
            if (bad++ == 0)
                firstBad = int64_t(opened);
            state = 1;
            opened = pos;
            return;
        }
        switch (state) {
        case 1:
            iso2022 = iso2022 || (b >= 0x20 && b <= 0x2F);
            next = b == '$' ? 2 : b == '(' ? 3 : 0;
            break;
        case 2:
            isGood = b == 'B' || b == '@';
            next = b == '(' ? 4 : 0;
            break;
        case 3:
            isGood = b == 'B' || b == 'J' || b == 'I';
            break;
        case 4:
            isGood = b == 'D';
            break;
        }
        if (isGood)
            ++good;
        else if (!next && bad++ == 0)
            firstBad = int64_t(opened);
        state = next;
    }
};

// Line ends of a byte code, counted apart from the readers: no multibyte character of UTF-8,
// Shift_JIS or EUC-JP holds a byte 0A or 0D, so LF, CR and their pairs are bytes alike in all.
// Sixteen bytes at a time where the processor has the instructions. `anyCr`: whether a CR is there.
template <bool anyCr>
LineFeedCounts countByteLineEnds(const uint8_t* p, size_t n)
{
    uint64_t lf = 0, cr = 0, pairs = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), lfByte = _mm_set1_epi8('\n'), crByte = _mm_set1_epi8('\r');
    const auto sum = [&](__m128i lanes) {
        const __m128i s = _mm_sad_epu8(lanes, zero);
        return uint64_t(_mm_cvtsi128_si32(s)) + uint64_t(_mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
    };
    while (i + 16 <= n) {
        // A byte lane counts up to 255 blocks before the lanes are added up.
        size_t blocks = (n - i) / 16;
        blocks = blocks < 255 ? blocks : 255;
        __m128i lfLanes = zero, crLanes = zero, pairLanes = zero;
        for (size_t k = 0; k < blocks; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i l = _mm_cmpeq_epi8(v, lfByte);
            lfLanes = _mm_sub_epi8(lfLanes, l);
            if (anyCr) {
                const __m128i c = _mm_cmpeq_epi8(v, crByte);
                crLanes = _mm_sub_epi8(crLanes, c);
                // The byte before each, the first one's in the block before: pairs across two blocks too.
                const __m128i before =
                    i > 0 ? _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1)), crByte)
                          : _mm_slli_si128(c, 1);
                pairLanes = _mm_sub_epi8(pairLanes, _mm_and_si128(before, l));
            }
        }
        lf += sum(lfLanes);
        cr += sum(crLanes);
        pairs += sum(pairLanes);
    }
#endif
    for (; i < n; ++i) {
        lf += p[i] == '\n';
        cr += p[i] == '\r';
        pairs += i > 0 && p[i - 1] == '\r' && p[i] == '\n';
    }
    LineFeedCounts counts;
    counts.crlf = pairs;
    counts.lf = lf - pairs;
    counts.cr = cr - pairs;
    return counts;
}

std::atomic<bool> wideAllowed{true};

#if defined(KF_AVX2)
bool hasAvx2()
{
    // Initialised here too: a guess made while the program's statics are built comes before
    // the library's own initialisation may have run.
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2 && wideAllowed.load(std::memory_order_relaxed);
}

// LF, CR and their pairs in one pass, 32 bytes at a time.
__attribute__((target("avx2"))) LineFeedCounts countByteLineEndsAvx2(const uint8_t* p, size_t n)
{
    uint64_t lf = 0, cr = 0, pairs = 0;
    size_t i = 0;
    if (n > 0) {
        // From the second byte on, the byte before each block is always there to load.
        lf = p[0] == '\n';
        cr = p[0] == '\r';
        i = 1;
    }
    const __m256i zero = _mm256_setzero_si256(), lfByte = _mm256_set1_epi8('\n'),
                  crByte = _mm256_set1_epi8('\r');
    alignas(32) uint64_t sums[3][4];
    while (i + 32 <= n) {
        // A byte lane counts up to 255 blocks before the lanes are added up.
        size_t blocks = (n - i) / 32;
        blocks = blocks < 255 ? blocks : 255;
        __m256i lfLanes = zero, crLanes = zero, pairLanes = zero;
        for (size_t k = 0; k < blocks; ++k, i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i - 1));
            const __m256i l = _mm256_cmpeq_epi8(v, lfByte);
            lfLanes = _mm256_sub_epi8(lfLanes, l);
            crLanes = _mm256_sub_epi8(crLanes, _mm256_cmpeq_epi8(v, crByte));
            pairLanes = _mm256_sub_epi8(pairLanes, _mm256_and_si256(_mm256_cmpeq_epi8(before, crByte), l));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums[0]), _mm256_sad_epu8(lfLanes, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums[1]), _mm256_sad_epu8(crLanes, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums[2]), _mm256_sad_epu8(pairLanes, zero));
        lf += sums[0][0] + sums[0][1] + sums[0][2] + sums[0][3];
        cr += sums[1][0] + sums[1][1] + sums[1][2] + sums[1][3];
        pairs += sums[2][0] + sums[2][1] + sums[2][2] + sums[2][3];
    }
    for (; i < n; ++i) {
        lf += p[i] == '\n';
        cr += p[i] == '\r';
        pairs += p[i - 1] == '\r' && p[i] == '\n';
    }
    LineFeedCounts counts;
    counts.crlf = pairs;
    counts.lf = lf - pairs;
    counts.cr = cr - pairs;
    return counts;
}
#endif

LineFeedCounts countLineEnds(const uint8_t* p, size_t n)
{
#if defined(KF_AVX2)
    if (hasAvx2())
        return countByteLineEndsAvx2(p, n);
#endif
    // Most files hold no CR at all: the library's search tells it fastest, and LF alone is counted.
    return std::memchr(p, '\r', n) ? countByteLineEnds<true>(p, n) : countByteLineEnds<false>(p, n);
}

// Where UTF-16 without a BOM shows itself by NUL bytes, if it does.
constexpr size_t kNulPrefix = 4096;

#if defined(KF_AVX2)
// Bytes alike in a byte lane of each block, up to 255 blocks, added up.
__attribute__((target("avx2"))) inline uint64_t laneSum(__m256i lanes)
{
    alignas(32) uint64_t sums[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums), _mm256_sad_epu8(lanes, _mm256_setzero_si256()));
    return sums[0] + sums[1] + sums[2] + sums[3];
}

// LF counted 32 bytes at a time while a CR is only looked for, and NUL in the first kNulPrefix
// bytes: most text holds no CR, and one CR has the line ends counted again with their pairs.
__attribute__((target("avx2"))) LineFeedCounts lineEndsUnlessNulAvx2(const uint8_t* p, size_t n, bool& nul)
{
    const __m256i zero = _mm256_setzero_si256(), lfByte = _mm256_set1_epi8('\n'),
                  crByte = _mm256_set1_epi8('\r');
    const size_t prefix = n < kNulPrefix ? n : kNulPrefix;
    __m256i nuls = zero, crs = zero;
    uint64_t lf = 0;
    size_t i = 0;
    // The prefix's blocks, fewer than 255, two at a time; UTF-16 shows its NUL bytes in the first.
    __m256i lanes = zero;
    for (; i + 64 <= prefix; i += 64) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        lanes = _mm256_sub_epi8(_mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(v, lfByte)),
                                _mm256_cmpeq_epi8(w, lfByte));
        crs =
            _mm256_or_si256(crs, _mm256_or_si256(_mm256_cmpeq_epi8(v, crByte), _mm256_cmpeq_epi8(w, crByte)));
        nuls = _mm256_or_si256(nuls, _mm256_or_si256(_mm256_cmpeq_epi8(v, zero), _mm256_cmpeq_epi8(w, zero)));
        if (i % 512 == 0 && !_mm256_testz_si256(nuls, nuls))
            break;
    }
    for (; i + 32 <= prefix && _mm256_testz_si256(nuls, nuls); i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(v, lfByte));
        crs = _mm256_or_si256(crs, _mm256_cmpeq_epi8(v, crByte));
        nuls = _mm256_or_si256(nuls, _mm256_cmpeq_epi8(v, zero));
    }
    lf += laneSum(lanes);
    if (!_mm256_testz_si256(nuls, nuls) || std::memchr(p + i, 0, prefix - i)) {
        nul = true;
        return {};
    }
    while (i + 32 <= n) {
        size_t blocks = (n - i) / 32;
        blocks = blocks < 255 ? blocks : 255;
        lanes = zero;
        // Two blocks at a time, each counted in lanes of its own.
        __m256i more = zero;
        size_t k = 0;
        for (; k + 2 <= blocks; k += 2, i += 64) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
            lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(v, lfByte));
            more = _mm256_sub_epi8(more, _mm256_cmpeq_epi8(w, lfByte));
            crs = _mm256_or_si256(
                crs, _mm256_or_si256(_mm256_cmpeq_epi8(v, crByte), _mm256_cmpeq_epi8(w, crByte)));
        }
        for (; k < blocks; ++k, i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(v, lfByte));
            crs = _mm256_or_si256(crs, _mm256_cmpeq_epi8(v, crByte));
        }
        lf += laneSum(lanes) + laneSum(more);
    }
    bool cr = !_mm256_testz_si256(crs, crs);
    for (; i < n; ++i) {
        lf += p[i] == '\n';
        cr = cr || p[i] == '\r';
    }
    if (cr)
        return countByteLineEndsAvx2(p, n);
    LineFeedCounts counts;
    counts.lf = lf;
    return counts;
}
#endif

// The line ends of a byte code, unless a NUL byte stands in the first kNulPrefix bytes (`nul`).
LineFeedCounts lineEndsUnlessNul(const uint8_t* p, size_t n, bool& nul)
{
#if defined(KF_AVX2)
    if (hasAvx2())
        return lineEndsUnlessNulAvx2(p, n, nul);
#endif
    nul = std::memchr(p, 0, n < kNulPrefix ? n : kNulPrefix) != nullptr;
    return nul ? LineFeedCounts{} : countLineEnds(p, n);
}

// Fast path of the byte pass: steps over ASCII text (printable, tab and line ends), sixteen bytes
// at a time where the processor has the instructions, eight otherwise; stops at a byte above 7F
// or another control byte.
size_t skipAscii(const uint8_t* p, size_t i, size_t n)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20), lfByte = _mm_set1_epi8('\n'), crByte = _mm_set1_epi8('\r'),
                  tabByte = _mm_set1_epi8('\t');
    // Signed, bytes above 7F are below space too: one test finds them and the control bytes. No
    // branch on line ends, which most blocks of source text hold one of.
    const auto stops = [&](const __m128i v) {
        const __m128i allowed = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, lfByte), _mm_cmpeq_epi8(v, crByte)), _mm_cmpeq_epi8(v, tabByte));
        return _mm_andnot_si128(allowed, _mm_cmplt_epi8(v, space));
    };
    while (i + 32 <= n) {
        const __m128i a = stops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        const __m128i b = stops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)));
        if (_mm_movemask_epi8(_mm_or_si128(a, b))) {
            const unsigned stop = unsigned(_mm_movemask_epi8(a)) | unsigned(_mm_movemask_epi8(b)) << 16;
            return i + unsigned(__builtin_ctz(stop));
        }
        i += 32;
    }
    if (i + 16 <= n) {
        const unsigned stop =
            unsigned(_mm_movemask_epi8(stops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)))));
        if (stop)
            return i + unsigned(__builtin_ctz(stop));
        i += 16;
    }
#endif
    for (; i + 8 <= n; i += 8) {
        const uint64_t w = load64(p + i);
        if (w & kHigh)
            break;
        const uint64_t control = ~(w + 0x60 * kOnes) & kHigh; // bytes below 0x20
        if (control && control != (zeroBytes(w ^ (0x0A * kOnes)) | zeroBytes(w ^ (0x0D * kOnes)) |
                                   zeroBytes(w ^ (0x09 * kOnes))))
            break;
    }
    for (; i < n; ++i) {
        const uint8_t b = p[i];
        if (b >= 0x80 || (b < 0x20 && b != '\t' && b != '\n' && b != '\r'))
            break;
    }
    return i;
}

// What skipAscii steps over.
inline bool asciiText(uint8_t b)
{
    return (b >= 0x20 && b < 0x80) || b == '\t' || b == '\n' || b == '\r';
}

inline bool continuation(uint8_t b)
{
    return (b & 0xC0) == 0x80;
}

// Step over characters valid in one reader, whole, as the reader would take them without an
// error; each stops before anything else (ASCII included), at a reader boundary.
size_t skipValidUtf8(const uint8_t* p, size_t i, size_t n)
{
    while (i < n) {
        const uint8_t b = p[i];
        // Kana and kanji first: leads E1-EC and EE-EF take any two continuation bytes.
        if (((b >= 0xE1 && b <= 0xEC) || b >= 0xEE) && b <= 0xEF && i + 2 < n &&
            ((p[i + 1] & 0xC0) | (p[i + 2] & 0xC0) << 8) == 0x8080) {
            i += 3;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            if (i + 1 >= n || !continuation(p[i + 1]))
                break;
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (i + 2 >= n || !continuation(p[i + 1]) || !continuation(p[i + 2]))
                break;
            const char32_t c = (b & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))
                break;
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (i + 3 >= n || !continuation(p[i + 1]) || !continuation(p[i + 2]) || !continuation(p[i + 3]))
                break;
            const char32_t c =
                (b & 0x07) << 18 | (p[i + 1] & 0x3F) << 12 | (p[i + 2] & 0x3F) << 6 | (p[i + 3] & 0x3F);
            if (c < 0x10000 || c > 0x10FFFF)
                break;
            i += 4;
        } else {
            break;
        }
    }
    return i;
}

#if defined(KF_AVX2)
// The UTF-8 reading alone, 32 bytes at a time: steps over whole blocks of ASCII text and valid
// characters, as skipAscii and skipValidUtf8 in turn would, and stops at a character boundary
// before the first block holding anything else (a control byte, an invalid sequence). The checks
// of each byte against the three before it are the lookups of Keiser and Lemire's validation.
// `highBytes`: the bytes above 7F stepped over, `firstHigh` the first of them.
__attribute__((target("avx2"))) size_t skipUtf8BlocksAvx2(const uint8_t* p, size_t i, size_t n,
                                                          uint64_t& highBytes, size_t& firstHigh)
{
    const size_t from = i;
    constexpr char tooShort = 1, tooLong = 2, overlong3 = 4, tooLarge = 8, surrogate = 16, overlong2 = 32,
                   tooLarge1000 = 64, overlong4 = 64, twoConts = char(128);
    constexpr char carry = char(tooShort | tooLong | twoConts);
    const __m256i byte1High = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, twoConts,
                      twoConts, twoConts, twoConts, tooShort | overlong2, tooShort,
                      tooShort | overlong3 | surrogate, tooShort | tooLarge | tooLarge1000 | overlong4));
    const char big = char(carry | tooLarge | tooLarge1000);
    const __m256i byte1Low = _mm256_broadcastsi128_si256(_mm_setr_epi8(
        char(carry | overlong3 | overlong2 | overlong4), char(carry | overlong2), carry, carry,
        char(carry | tooLarge), big, big, big, big, big, big, big, big, char(big | surrogate), big, big));
    const char c8 = char(tooLong | overlong2 | twoConts | overlong3 | tooLarge1000 | overlong4),
               c9 = char(tooLong | overlong2 | twoConts | overlong3 | tooLarge),
               cAB = char(tooLong | overlong2 | twoConts | surrogate | tooLarge);
    const __m256i byte2High = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, c8, c9,
                      cAB, cAB, tooShort, tooShort, tooShort, tooShort));
    const __m256i nibble = _mm256_set1_epi8(0x0F), top = _mm256_set1_epi8(char(0x80));
    const __m256i lastControl = _mm256_set1_epi8(0x1F), tabByte = _mm256_set1_epi8('\t'),
                  lfByte = _mm256_set1_epi8('\n'), crByte = _mm256_set1_epi8('\r');
    // The bytes before the first block are whole characters: ASCII as far as the checks go.
    __m256i before = _mm256_setzero_si256();
    uint64_t high = 0;
    size_t first = 0;
    while (i + 32 <= n) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(v, lastControl), v);
        const __m256i text =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, tabByte), _mm256_cmpeq_epi8(v, lfByte)),
                            _mm256_cmpeq_epi8(v, crByte));
        const __m256i joined = _mm256_permute2x128_si256(before, v, 0x21);
        const __m256i prev1 = _mm256_alignr_epi8(v, joined, 15), prev2 = _mm256_alignr_epi8(v, joined, 14),
                      prev3 = _mm256_alignr_epi8(v, joined, 13);
        const __m256i special = _mm256_and_si256(
            _mm256_and_si256(
                _mm256_shuffle_epi8(byte1High, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                _mm256_shuffle_epi8(byte1Low, _mm256_and_si256(prev1, nibble))),
            _mm256_shuffle_epi8(byte2High, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
        // Third and fourth bytes must be continuations, which the lookups take for two in a row.
        const __m256i mustFollow =
            _mm256_and_si256(_mm256_or_si256(_mm256_subs_epu8(prev2, _mm256_set1_epi8(0x60)),
                                             _mm256_subs_epu8(prev3, _mm256_set1_epi8(0x70))),
                             top);
        const __m256i bad =
            _mm256_or_si256(_mm256_xor_si256(mustFollow, special), _mm256_andnot_si256(text, control));
        if (!_mm256_testz_si256(bad, bad))
            break;
        const unsigned highMask = unsigned(_mm256_movemask_epi8(v));
        if (highMask && high == 0)
            first = i + unsigned(__builtin_ctz(highMask));
        high += unsigned(__builtin_popcount(highMask));
        before = v;
        i += 32;
    }
    // A character cut by the last block's end is left to the readers: back to its first byte.
    for (size_t k = 1; k <= 3 && i - k >= from && i > from; ++k) {
        const uint8_t b = p[i - k];
        if ((b & 0xC0) == 0x80)
            continue;
        const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (length > k) {
            high -= k;
            i -= k;
        }
        break;
    }
    if (high) {
        highBytes = high;
        firstHigh = first;
    }
    return i;
}
#endif

#if defined(KF_AVX2)
// Seven-bit text read by no reader, 32 bytes at a time: steps over blocks of ASCII text in which
// every ESC opens a designation of three bytes (ESC $ B, ESC $ @, ESC ( B, ESC ( J, ESC ( I), as
// Escapes would read them, and stops before the first other block. `designations`: how many.
__attribute__((target("avx2"))) size_t skipDesignatedAvx2(const uint8_t* p, size_t i, size_t n,
                                                          uint64_t& designations)
{
    const __m256i space = _mm256_set1_epi8(0x20), lfByte = _mm256_set1_epi8('\n'),
                  crByte = _mm256_set1_epi8('\r'), tabByte = _mm256_set1_epi8('\t'),
                  escByte = _mm256_set1_epi8(0x1B);
    const __m256i dollar = _mm256_set1_epi8('$'), paren = _mm256_set1_epi8('('),
                  bByte = _mm256_set1_epi8('B'), atByte = _mm256_set1_epi8('@'),
                  jByte = _mm256_set1_epi8('J'), iByte = _mm256_set1_epi8('I');
    uint64_t good = 0;
    // The two bytes after the block are read too: a designation may end in them.
    while (i + 34 <= n) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
        const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 2));
        const __m256i esc = _mm256_cmpeq_epi8(v, escByte);
        const __m256i allowed =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, lfByte), _mm256_cmpeq_epi8(v, crByte)),
                            _mm256_or_si256(_mm256_cmpeq_epi8(v, tabByte), esc));
        // Signed, bytes above 7F are below space too.
        const unsigned other =
            unsigned(_mm256_movemask_epi8(_mm256_andnot_si256(allowed, _mm256_cmpgt_epi8(space, v))));
        const __m256i lastB = _mm256_cmpeq_epi8(last, bByte);
        const __m256i kanji = _mm256_and_si256(_mm256_cmpeq_epi8(next, dollar),
                                               _mm256_or_si256(lastB, _mm256_cmpeq_epi8(last, atByte)));
        const __m256i roman =
            _mm256_and_si256(_mm256_cmpeq_epi8(next, paren),
                             _mm256_or_si256(_mm256_or_si256(lastB, _mm256_cmpeq_epi8(last, jByte)),
                                             _mm256_cmpeq_epi8(last, iByte)));
        const unsigned escapes = unsigned(_mm256_movemask_epi8(esc));
        const unsigned designated =
            unsigned(_mm256_movemask_epi8(_mm256_and_si256(esc, _mm256_or_si256(kanji, roman))));
        if (other || escapes != designated)
            break;
        good += unsigned(__builtin_popcount(escapes));
        i += 32;
    }
    designations = good;
    return i;
}
#endif

// Bytes above 7F from `p` on, `n` of them.
size_t countHigh(const uint8_t* p, size_t n)
{
    size_t count = 0, i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= n) {
        // A byte lane counts up to 255 blocks before the lanes are added up.
        size_t blocks = (n - i) / 16;
        blocks = blocks < 255 ? blocks : 255;
        __m128i lanes = zero;
        for (size_t k = 0; k < blocks; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmplt_epi8(v, zero)); // signed: above 7F is below zero
        }
        const __m128i s = _mm_sad_epu8(lanes, zero);
        count += size_t(_mm_cvtsi128_si32(s)) + size_t(_mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
    }
#endif
    for (; i < n; ++i)
        count += p[i] >= 0x80;
    return count;
}

// Shift_JIS trail bytes may be ASCII: `highBytes` counts the bytes above 7F stepped over.
size_t skipValidSjis(const uint8_t* p, size_t i, size_t n, const Tables& t, size_t& highBytes)
{
    const size_t from = i;
    while (i + 1 < n) {
        // Pairs first, the most of kana and kanji text. The table holds no pair for a byte that opens
        // none (ASCII, half-width katakana) or a second byte out of range.
        const unsigned pair = unsigned(p[i]) << 8 | p[i + 1];
        if (t.sjisValid[pair / 64] >> (pair % 64) & 1) {
            i += 2;
            continue;
        }
        if (p[i] < 0xA1 || p[i] > 0xDF)
            break;
        ++i;
    }
    if (i + 1 == n && p[i] >= 0xA1 && p[i] <= 0xDF)
        ++i;
    // Every byte stepped over is above 7F but the ASCII second bytes of pairs.
    highBytes += countHigh(p + from, i - from);
    return i;
}

size_t skipValidEuc(const uint8_t* p, size_t i, size_t n, const Tables& t)
{
    while (i + 1 < n) {
        // Two bytes, kanji, kana and half-width katakana alike, in one test; the table holds no
        // pair for a byte that opens none.
        const unsigned pair = unsigned(p[i]) << 8 | p[i + 1];
        if (t.eucValid[pair / 64] >> (pair % 64) & 1) {
            i += 2;
            continue;
        }
        if (p[i] != 0x8F || i + 2 >= n || !EucReader::inRange(p[i + 1]) || !EucReader::inRange(p[i + 2]) ||
            !t.euc3[(p[i + 1] - 0xA1) * 94 + (p[i + 2] - 0xA1)])
            break;
        i += 3;
    }
    return i;
}

#if defined(KF_AVX2)
// The first bytes of pairs among the bytes that may open one (`opening`), when the first byte
// of the block closes a pair (`closing`) or not: a run of such bytes holds a pair at every other
// byte from its first, whichever byte follows. Adding the odd bits that start runs clears those
// runs, so the runs that start on even bits are told apart in one step.
inline uint64_t pairStarts(uint64_t opening, uint64_t closing)
{
    constexpr uint64_t even = 0x5555555555555555u;
    const uint64_t open = opening & ~closing;
    const uint64_t starts = open & ~(open << 1);
    const uint64_t evenRuns = (open + (starts & ~even)) & open;
    return (evenRuns & even) | (open & ~evenRuns & ~even);
}

// Whether every pair whose first byte is flagged in `firsts` is a character in `valid`.
inline bool pairsInTable(const uint64_t* valid, const uint8_t* p, uint64_t firsts)
{
    for (; firsts; firsts &= firsts - 1) {
        const unsigned at = unsigned(__builtin_ctzll(firsts));
        const unsigned pair = unsigned(p[at]) << 8 | p[at + 1];
        if (!(valid[pair / 64] >> (pair % 64) & 1))
            return false;
    }
    return true;
}

// A code of pairs of bytes as its blocks read it. Each byte's classes are bits that a lookup by
// its high nibble and one by its low nibble both set: `opening` a first byte, `trailing` a second
// one, `single` a character alone (ASCII text, Shift_JIS's half-width katakana). Of the first
// bytes, `fullRow` opens a character with every second byte, and `kanaRow` one with the second
// bytes from `secondFrom` to `secondTo` (by the first byte's low nibble); the others take the table.
struct PairCode
{
    uint8_t classHigh[16], classLow[16];
    uint8_t opening, trailing, single;
    uint8_t rowHigh[16], rowLow[16];
    uint8_t fullRow, kanaRow;
    uint8_t secondFrom[16], secondTo[16];
};

// Shift_JIS: first bytes 81-9F and E0-FC, second bytes 40-7E and 80-FC; full rows 89-97, 99-9F,
// E0-E9, ED and F0-FB; punctuation 8140-81AC, hiragana 829F-82F1, katakana 8340-8396.
constexpr PairCode kSjisBlocks = {
    {0x80, 0, 0x20, 0x20, 0x28, 0x28, 0x28, 0x30, 0x09, 0x0A, 0x48, 0x28, 0x28, 0x28, 0x0A, 0x04},
    {0x3E, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0xFF, 0x7F, 0x7F, 0xFB, 0x7B, 0x6B},
    0x07,
    0x1C,
    0xE0,
    {0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x02, 0, 0, 0, 0, 0x04, 0x08},
    {0x0E, 0x1E, 0x1E, 0x1E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0C, 0x0F, 0x0B, 0x0B, 0x03, 0x07, 0x03, 0x03},
    0x0F,
    0x10,
    {0xFF, 0x40, 0x9F, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0, 0xAC, 0xF1, 0x96, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// EUC-JP: first bytes A1-FE and 8E (half-width katakana), second bytes A1-FE; full rows A1, B0-CE,
// D0-F3 and F9-FB; hiragana A4A1-A4F3, katakana A5A1-A5F6, half-width katakana 8EA1-8EDF.
// Three-byte characters (8F) are none of these: they stop the blocks.
constexpr PairCode kEucBlocks = {
    {0x20, 0, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x08, 0, 0x01, 0x02, 0x02, 0x02, 0x02, 0x04},
    {0x16, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x37, 0x37, 0x17, 0x17, 0x37, 0x1F, 0x13},
    0x0F,
    0x07,
    0x30,
    {0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0x18, 0x01, 0x02, 0x01, 0x01, 0x04},
    {0x07, 0x0F, 0x07, 0x07, 0x13, 0x13, 0x03, 0x03, 0x03, 0x07, 0x07, 0x07, 0x03, 0x03, 0x23, 0x01},
    0x0F,
    0x30,
    {0xFF, 0xFF, 0xFF, 0xFF, 0xA1, 0xA1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xA1, 0xFF},
    {0, 0, 0, 0, 0xF3, 0xF6, 0, 0, 0, 0, 0, 0, 0, 0, 0xDF, 0},
};

__attribute__((target("avx2"))) inline __m256i lookupTable(const uint8_t (&table)[16])
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

// A mask of the bytes none of whose `bits` are set.
__attribute__((target("avx2"))) inline uint64_t without(__m256i classes, __m256i bits)
{
    return unsigned(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(classes, bits), _mm256_setzero_si256())));
}

// The lookups of a PairCode, held in registers, over 32 bytes at a time.
struct PairLookups
{
    __m256i classHigh, classLow, rowHigh, rowLow, secondFrom, secondTo;
    __m256i nibble, opening, trailing, single, fullRow, kanaRow;

    __attribute__((target("avx2"))) explicit PairLookups(const PairCode& code)
        : classHigh(lookupTable(code.classHigh)), classLow(lookupTable(code.classLow)),
          rowHigh(lookupTable(code.rowHigh)), rowLow(lookupTable(code.rowLow)),
          secondFrom(lookupTable(code.secondFrom)), secondTo(lookupTable(code.secondTo)),
          nibble(_mm256_set1_epi8(0x0F)), opening(_mm256_set1_epi8(char(code.opening))),
          trailing(_mm256_set1_epi8(char(code.trailing))), single(_mm256_set1_epi8(char(code.single))),
          fullRow(_mm256_set1_epi8(char(code.fullRow))), kanaRow(_mm256_set1_epi8(char(code.kanaRow)))
    {
    }

    // Bytes above 7F, and those of no class, in masks of 32 bits.
    struct Masks
    {
        uint64_t high, notSingle, notOpening, notTrailing;
    };
    __attribute__((target("avx2"))) Masks masks(const uint8_t* p) const
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i classes = _mm256_and_si256(
            _mm256_shuffle_epi8(classHigh, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)),
            _mm256_shuffle_epi8(classLow, _mm256_and_si256(v, nibble)));
        return {unsigned(_mm256_movemask_epi8(v)), without(classes, single), without(classes, opening),
                without(classes, trailing)};
    }

    // The bytes that open a character with the byte after them by their rows alone: a full row, or
    // a kana row with the second byte in its range.
    __attribute__((target("avx2"))) uint64_t known(const uint8_t* p) const
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const __m256i lowNibbles = _mm256_and_si256(v, nibble);
        const __m256i rows =
            _mm256_and_si256(_mm256_shuffle_epi8(rowHigh, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)),
                             _mm256_shuffle_epi8(rowLow, lowNibbles));
        const __m256i from = _mm256_shuffle_epi8(secondFrom, lowNibbles),
                      to = _mm256_shuffle_epi8(secondTo, lowNibbles);
        const __m256i inRow = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(next, from), next),
                                               _mm256_cmpeq_epi8(_mm256_min_epu8(next, to), next));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i kana =
            _mm256_andnot_si256(_mm256_cmpeq_epi8(_mm256_and_si256(rows, kanaRow), zero), inRow);
        return (~without(rows, fullRow) & 0xFFFFFFFFu) | unsigned(_mm256_movemask_epi8(kana));
    }
};

// Blocks of a code of pairs stepped over from `at` on; `closing`: the first byte of the next block
// closes a pair.
struct PairBlocks
{
    const PairLookups& lookups;
    const uint64_t* valid;
    const uint8_t* p;
    size_t at;
    uint64_t high = 0, closing = 0;
    size_t first = 0;

    // Steps over the block of `width` bytes at `at` whose masks are `m`; false where it holds
    // anything else.
    __attribute__((target("avx2"), always_inline)) bool step(const PairLookups::Masks& m, unsigned width,
                                                             uint64_t all)
    {
        if (!m.high && !closing) {
            // ASCII alone, the most of source text: only control bytes stop it.
            if (m.notSingle)
                return false;
            at += width;
            return true;
        }
        const uint64_t leads = pairStarts(~m.notOpening & all, closing);
        const uint64_t trails = (leads << 1 | closing) & all;
        if ((~(leads | trails) & m.notSingle) | (trails & m.notTrailing))
            return false;
        uint64_t known = lookups.known(p + at);
        if (width == 64)
            known |= lookups.known(p + at + 32) << 32;
        if (!pairsInTable(valid, p + at, leads & ~known))
            return false;
        if (m.high && high == 0)
            first = at + size_t(__builtin_ctzll(m.high));
        high += uint64_t(__builtin_popcountll(m.high));
        closing = leads >> (width - 1);
        at += width;
        return true;
    }
};

// Shift_JIS or EUC-JP read alone, 64 bytes at a time and 32 at the end: steps over whole blocks of
// ASCII text, characters of one byte and pairs that are characters, as skipAscii and skipValid in
// turn would, and stops at a character boundary before the first block holding anything else.
// `valid`: the code's pairs. `highBytes`: the bytes above 7F stepped over, `firstHigh` the first.
__attribute__((target("avx2"))) size_t skipPairBlocksAvx2(const uint8_t* p, size_t i, size_t n,
                                                          const PairCode& code, const uint64_t* valid,
                                                          uint64_t& highBytes, size_t& firstHigh)
{
    const PairLookups lookups(code);
    PairBlocks blocks{lookups, valid, p, i};
    // The byte after the block is read too: the second of a pair may stand there.
    bool on = true;
    while (on && blocks.at + 65 <= n) {
        const PairLookups::Masks a = lookups.masks(p + blocks.at), b = lookups.masks(p + blocks.at + 32);
        on = blocks.step({a.high | b.high << 32, a.notSingle | b.notSingle << 32,
                          a.notOpening | b.notOpening << 32, a.notTrailing | b.notTrailing << 32},
                         64, ~uint64_t(0));
    }
    while (on && blocks.at + 33 <= n)
        on = blocks.step(lookups.masks(p + blocks.at), 32, 0xFFFFFFFFu);
    // A pair cut by the last block's end is left to the readers: back to its first byte.
    if (blocks.closing) {
        --blocks.at;
        --blocks.high;
    }
    if (blocks.high) {
        highBytes = blocks.high;
        firstHigh = blocks.first;
    }
    return blocks.at;
}
#endif

struct BytePass
{
    const Tables& t;
    Utf8Reader utf8;
    SjisReader sjis;
    EucReader euc;
    uint64_t high = 0, nul = 0;
    // Control bytes seldom in text: all but tab, line feeds, backspace (overstrike), FF, SUB, ESC.
    uint64_t controls = 0;
    int64_t firstHigh = -1, firstNul = -1;
    Escapes escapes;
    // Readers still fed. A reader with more errors than another is left behind: errors only grow,
    // so it can win only if the leader gathers as many later, which `leftBehindMayWin` tells.
    bool utf8On = true, sjisOn = true, eucOn = true;
    bool pruning = true;
    // Whether the last reader left keeps scoring: its score is weighed against a UTF-16 reading.
    bool scoreAlone = true;
    // One reader left, its score unused: only its validity matters.
    bool alone = false;
    // One reader left, still gathering evidence before it goes on alone.
    bool lonely = false;
    // UTF-8 was settled on before the byte codes failed.
    bool settled = false;
    // Where the blocks of UTF-8 may be tried again after they stopped.
    size_t blocksFrom = 0;
    uint64_t errorsSeen = 0;

    explicit BytePass(const Tables& tables) : t(tables) {}

    bool atBoundary() const
    {
        return (!utf8On || utf8.atBoundary()) && (!sjisOn || sjis.atBoundary()) &&
               (!eucOn || euc.atBoundary()) && escapes.state == 0;
    }

    void prune()
    {
        errorsSeen = utf8.errors + sjis.errors + euc.errors;
        if (!pruning)
            return;
        uint64_t least = UINT64_MAX;
        if (utf8On && utf8.errors < least)
            least = utf8.errors;
        if (sjisOn && sjis.errors < least)
            least = sjis.errors;
        if (eucOn && euc.errors < least)
            least = euc.errors;
        utf8On = utf8On && utf8.errors == least;
        sjisOn = sjisOn && sjis.errors == least;
        eucOn = eucOn && euc.errors == least;
        lonely = int(utf8On) + int(sjisOn) + int(eucOn) == 1 && !scoreAlone;
        leaveAlone();
    }

    const Candidate& lastLeft() const
    {
        if (utf8On)
            return utf8;
        if (sjisOn)
            return sjis;
        return euc;
    }

    void leaveAlone()
    {
        // Kanji without kana say little so soon: whether they are Japanese shows over more of them.
        const Evidence& e = lastLeft().seen;
        if (lonely && e.chars >= kEvidenceChars && (e.kana() > 0 || e.chars >= 16 * kEvidenceChars)) {
            utf8.scoring = sjis.scoring = euc.scoring = false;
            alone = true;
            lonely = false;
        }
    }

    // Three valid sequences of three bytes or more make UTF-8 certain, whatever the byte codes read:
    // they are left behind, and read again only if UTF-8 fails later (see leftBehindMayWin).
    void settleUtf8()
    {
        if (pruning && utf8On && (sjisOn || eucOn) && utf8.errors == 0 && utf8.notText == 0 &&
            utf8.longSequences >= 3) {
            sjisOn = eucOn = false;
            settled = true;
            lonely = !scoreAlone;
            leaveAlone();
        }
    }

    // Steps over characters valid in the one reader left; stops at a reader boundary.
    size_t skipValid(const uint8_t* p, size_t i, size_t n)
    {
        const size_t from = i;
        size_t highBytes = 0;
        if (utf8On) {
            i = skipValidUtf8(p, i, n);
        } else if (sjisOn) {
            i = skipValidSjis(p, i, n, t, highBytes);
        } else {
            i = skipValidEuc(p, i, n, t);
        }
        if (i != from) {
            if (!sjisOn)
                highBytes = i - from;
            if (high == 0)
                firstHigh = int64_t(from);
            high += highBytes;
        }
        return i;
    }

    // Whether a reader left behind has no more errors than `best` ended with, so that the pass
    // must be run again with every reader to the end.
    bool leftBehindMayWin(const Candidate& best) const
    {
        if (settled)
            return utf8.errors > 0 || utf8.notText > 0;
        return (!utf8On && utf8.errors <= best.errors) || (!sjisOn && sjis.errors <= best.errors) ||
               (!eucOn && euc.errors <= best.errors);
    }

    // The length of the character at `i` when it is valid in the one reader left and takes none of
    // the checks of `byte`: no NUL, control byte or ESC, no error. 0 for any other.
    size_t plainCharacter(const uint8_t* p, size_t i, size_t n) const
    {
        const uint8_t b = p[i];
        if (sjisOn) {
            if (b >= 0xA1 && b <= 0xDF)
                return 1;
            const uint8_t c = i + 1 < n ? p[i + 1] : 0;
            const bool pair = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && c >= 0x40 &&
                              c <= 0xFC && c != 0x7F && t.sjis[(b << 8 | c) - 0x8000];
            return pair ? 2 : 0;
        }
        if (eucOn) {
            const uint8_t c = i + 1 < n ? p[i + 1] : 0;
            if (b == 0x8E)
                return c >= 0xA1 && c <= 0xDF ? 2 : 0;
            return EucReader::inRange(b) && EucReader::inRange(c) && t.euc[(b - 0xA1) * 94 + (c - 0xA1)] ? 2
                                                                                                         : 0;
        }
        // Two bytes, and three but those of E0 and ED, which may be overlong or surrogates.
        if (b >= 0xC2 && b <= 0xDF)
            return i + 1 < n && continuation(p[i + 1]) ? 2 : 0;
        return b >= 0xE1 && b <= 0xEF && b != 0xED && i + 2 < n && continuation(p[i + 1]) &&
                       continuation(p[i + 2])
                   ? 3
                   : 0;
    }

    // One reader left still gathering evidence: its valid characters, one after another, are fed
    // to it whole, each as `byte` would feed it, but for the checks none of their bytes needs. Stops
    // at a character boundary, at once when the reader goes on alone before the next.
    size_t feedLonely(const uint8_t* p, size_t i, size_t n)
    {
        Candidate& reader = utf8On   ? static_cast<Candidate&>(utf8)
                            : sjisOn ? static_cast<Candidate&>(sjis)
                                     : euc;
        for (bool first = true; lonely && escapes.state == 0 && i < n; first = false) {
            const size_t length = plainCharacter(p, i, n);
            if (!length)
                break;
            // Where the pass would come back to it at the boundary before the character.
            if (!first) {
                leaveAlone();
                if (!lonely)
                    break;
            }
            // Every byte of them is above 7F but the ASCII second byte of a Shift_JIS pair.
            if (high == 0)
                firstHigh = int64_t(i);
            high += length - (length == 2 && p[i + 1] < 0x80);
            if (&reader == &utf8) {
                utf8.whole(p + i, i, length, t);
            } else if (&reader == &sjis && length == 2) {
                sjis.pair(p + i, i, t);
            } else if (&reader == &sjis) {
                sjis.feed(p[i], i, t);
            } else {
                euc.pair(p + i, i, t);
            }
            i += length;
        }
        return i;
    }

    void byte(uint8_t b, size_t pos)
    {
        if (b == 0) {
            if (nul++ == 0)
                firstNul = int64_t(pos);
        } else if (b < 0x20) {
            controls += b != '\t' && b != '\b' && b != '\f' && b != 0x1A && b != 0x1B && b != '\n' && b != '\r';
        } else if (b >= 0x80 && high++ == 0) {
            firstHigh = int64_t(pos);
        }
        escapes.byte(b, pos);
        if (utf8On)
            utf8.feed(b, pos, t);
        if (sjisOn)
            sjis.feed(b, pos, t);
        if (eucOn)
            euc.feed(b, pos, t);
        if (utf8.errors + sjis.errors + euc.errors != errorsSeen)
            prune();
    }

    void run(const uint8_t* p, size_t n, size_t from)
    {
        size_t i = from;
        while (i < n) {
            if (atBoundary()) {
                const size_t before = i;
                // Alone, with no run left open, or with no reader fed (seven-bit text), the readers
                // gather nothing from ASCII: it is only stepped over, and so is a byte of it where
                // the valid characters end.
                const bool quiet =
                    (alone && utf8.runLength == 0 && sjis.runLength == 0 && euc.runLength == 0) ||
                    !(utf8On || sjisOn || eucOn);
#if defined(KF_AVX2)
                // Seven-bit text with no reader fed: blocks of ASCII and designations are stepped over.
                if (!(utf8On || sjisOn || eucOn) && i >= blocksFrom && hasAvx2()) {
                    uint64_t designations = 0;
                    const size_t next = skipDesignatedAvx2(p, i, n, designations);
                    if (designations) {
                        escapes.good += designations;
                        escapes.any = escapes.iso2022 = true;
                    }
                    blocksFrom = next + 32;
                    i = next;
                }
#endif
                // A byte above 7F opens no block of ASCII: multibyte text goes on byte by byte.
                if (p[i] < 0x80)
                    i = skipAscii(p, i, n);
                if (i != before && !quiet) {
                    // Only the first byte can end a run; the last is what the next character follows.
                    for (Candidate* c : {static_cast<Candidate*>(&utf8), static_cast<Candidate*>(&sjis),
                                         static_cast<Candidate*>(&euc)}) {
                        c->ascii(p[before]);
                        c->prev = p[i - 1];
                    }
                    sjis.prevKanaShaped = false;
                    sjis.pairByte(p[before]);
                }
                if (!settled && utf8On && utf8.longSequences >= 3)
                    settleUtf8();
                if (lonely)
                    leaveAlone();
                if (lonely && p[i] >= 0x80) {
                    const size_t fed = feedLonely(p, i, n);
                    if (fed != i) {
                        i = fed;
                        continue;
                    }
                }
#if defined(KF_AVX2)
                // UTF-8 alone gathers nothing: whole blocks of text are stepped over, until a block
                // that stopped it is passed.
                if (quiet && alone && utf8On && i >= blocksFrom && hasAvx2()) {
                    uint64_t highBytes = 0;
                    size_t firstAt = 0;
                    const size_t next = skipUtf8BlocksAvx2(p, i, n, highBytes, firstAt);
                    if (highBytes) {
                        if (high == 0)
                            firstHigh = int64_t(firstAt);
                        high += highBytes;
                    }
                    blocksFrom = next + 32;
                    i = next;
                }
                // The same for Shift_JIS and EUC-JP alone.
                if (quiet && alone && (sjisOn || eucOn) && i >= blocksFrom && hasAvx2()) {
                    uint64_t highBytes = 0;
                    size_t firstAt = 0;
                    const size_t next =
                        sjisOn ? skipPairBlocksAvx2(p, i, n, kSjisBlocks, t.sjisValid, highBytes, firstAt)
                               : skipPairBlocksAvx2(p, i, n, kEucBlocks, t.eucValid, highBytes, firstAt);
                    if (highBytes) {
                        if (high == 0)
                            firstHigh = int64_t(firstAt);
                        high += highBytes;
                    }
                    blocksFrom = next + 32;
                    i = next;
                }
#endif
                if (alone)
                    i = skipValid(p, i, n);
                // Alone and quiet, ASCII and valid characters take turns here until neither steps.
                if (quiet && alone) {
                    while (i < n && asciiText(p[i])) {
                        i = skipAscii(p, i, n);
                        if (i < n)
                            i = skipValid(p, i, n);
                    }
                }
                if (i >= n)
                    break;
                if (quiet && asciiText(p[i]))
                    continue;
            }
            // Seven-bit text is told by its escapes, line feeds and control bytes alone: from its
            // first escape on (ISO-2022-JP switches code at every comment) no reader is fed.
            if (p[i] == 0x1B && !escapes.any && high == 0 && !alone && sevenBitOnly(p + i, n - i))
                utf8On = sjisOn = eucOn = false;
            byte(p[i], i);
            ++i;
        }
        if (utf8On)
            utf8.finish();
        if (sjisOn)
            sjis.finish();
        if (eucOn)
            euc.finish();
        utf8.endRun();
        sjis.endRun();
        euc.endRun();
    }
};

bool hasPrefix(const uint8_t* p, size_t n, const char* prefix, size_t length)
{
    return n >= length && std::memcmp(p, prefix, length) == 0;
}

// The earlier of two byte offsets, -1 standing for none.
int64_t earliest(int64_t a, int64_t b)
{
    return a < 0 ? b : b < 0 ? a : a < b ? a : b;
}

// The UTF-16 reading `r` of the bytes from `from` on as the guess.
void takeUtf16(Guess& g, Code code, const Utf16Result& r, const uint8_t* p, size_t n, size_t from)
{
    g.code = code;
    g.sevenBit = false;
    g.firstInvalid = r.firstError;
    g.lineFeeds = countUtf16LineEnds(p, n, from, code == Code::Utf16Be);
}

// A short word in UTF-16 can be all seven-bit bytes (名前 is 0D 54 4D 52). Taken only when every
// unit is kana or a JIS kanji and the bytes do not read as ASCII text: a control byte among them,
// or kana (bytes 30 xx, digit zero beside a letter) for at least half the units.
bool sevenBitUtf16(const uint8_t* p, size_t n, const Tables& t, Guess& g)
{
    // Seven-bit bytes that end in a line end read as lines of ASCII text.
    if (n % 2 != 0 || n < 4 || n > 64 || p[n - 1] == '\n' || p[n - 1] == '\r')
        return false;
    bool control = false;
    for (size_t i = 0; i < n; ++i)
        control = control || p[i] < 0x20;
    for (int k = 0; k < 2; ++k) {
        size_t kana = 0;
        bool all = true;
        for (size_t i = 0; i < n && all; i += 2) {
            const char16_t u = k == 0 ? char16_t(p[i] | p[i + 1] << 8) : char16_t(p[i] << 8 | p[i + 1]);
            const bool isKana = u >= 0x3041 && u <= 0x30FF;
            kana += isKana;
            all = isKana || t.kanji[u];
        }
        if (all && (control || kana * 4 >= n)) {
            Utf16Result r;
            readUtf16(p, n, 0, k == 1, r, t);
            takeUtf16(g, k == 0 ? Code::Utf16Le : Code::Utf16Be, r, p, n, 0);
            return true;
        }
    }
    return false;
}

// NUL is never text in a byte code; a few other control bytes are (keys in editor scripts).
bool binary(const BytePass& bp, size_t n)
{
    return bp.nul > 0 || bp.controls * 64 > n;
}

struct Choice
{
    Code code;
    const Candidate* c;
};

// Fewest errors wins, then the higher score; on equal evidence UTF-8 first (its validity is
// hard to hit by chance), then Shift_JIS. Only readers fed to the end take part.
Choice choose(const BytePass& bp)
{
    const Choice choices[] = {{Code::Utf8, bp.utf8On ? &bp.utf8 : nullptr},
                              {Code::ShiftJis, bp.sjisOn ? &bp.sjis : nullptr},
                              {Code::EucJp, bp.eucOn ? &bp.euc : nullptr}};
    Choice best = {Code::Utf8, nullptr};
    for (const Choice& c : choices) {
        if (c.c && (!best.c || c.c->errors < best.c->errors ||
                    (c.c->errors == best.c->errors && c.c->score > best.c->score)))
            best = c;
    }
    return best;
}

// Half-width katakana that make words: a run of three at least, no small kana or sound mark out of
// place, no pair standing between ASCII letters as an accented letter of a Latin word does.
bool katakanaWords(const Evidence& e)
{
    return e.halfWidth > 0 && e.halfWidth == e.chars && e.longestRun >= 3 && e.badHalfWidth == 0 &&
           e.sandwiched == 0 && e.halfPunctuation * 4 <= e.halfWidth;
}

// Kanji-heavy Japanese with few kana (dictionaries, word lists, address tables): mostly kanji of the
// first level, many of them common. Chinese and Korean read as kanji show more of the second
// level and fewer common ones.
bool commonKanjiText(const Evidence& e)
{
    // One in three of them common: Chinese and Korean read so give one in six or seven, and two
    // dozen kanji keep most chance readings from reaching it.
    // A few kanji (a company name) pass when nearly all are common.
    return e.kanji() >= 8 && e.kanji() * 2 >= e.chars && e.junk() == 0 && e.rareKanji * 4 <= e.kanji() &&
           ((e.kanji() >= 24 && e.commonKanji * 3 >= e.kanji()) || e.commonKanji * 4 >= e.kanji() * 3);
}

// Neighbouring kanji that stand so in Japanese words: two in five of them in Japanese text at least,
// seldom one in five in Chinese and Korean read as Japanese.
bool japaneseWords(const Evidence& e)
{
    // Without kana, pairs of other kanji meet words by chance too often (GB2312's 万丹 reads 嵐気,
    // 青海省 楳今福): most of them are words then.
    return e.knownPairs > 0 && e.knownPairs * 5 >= e.kanjiPairs * 2 &&
           (e.kana() > 0 || (e.commonPairs > 0 && e.rareKanji == 0 && e.knownPairs * 2 > e.kanjiPairs));
}

// Every pair of neighbouring kanji a Japanese word: a place name (名古屋) or a term read so in
// another code's bytes only by chance.
bool onlyWords(const Evidence& e)
{
    return e.kanjiPairs > 0 && e.knownPairs == e.kanjiPairs;
}

// Many of them, nearly all in words: no other code's text reads so.
bool manyJapaneseWords(const Evidence& e)
{
    return e.kanjiPairs >= 8 && e.knownPairs * 5 >= e.kanjiPairs * 3;
}

// Whether a reading in Shift_JIS or EUC-JP looks like Japanese text rather than another code read
// in the wrong one.
bool looksJapanese(const Evidence& e)
{
    if (e.chars == 0 || e.junk() * 8 > e.chars)
        return false;
    // Latin words with accented letters; Japanese shows kana or its punctuation even between letters.
    if (e.runs > 0 && e.sandwiched * 4 > e.runs && (e.kana() + e.punctuation) * 4 < e.chars)
        return false;
    // An accented letter read as a kanji or katakana stands alone inside a Latin word; Japanese
    // words glued to Latin ones are longer or carry kana.
    if (e.runs > 0 && e.kana() == 0 && e.latinShaped * 2 >= e.runs)
        return false;
    // A double-byte code read byte by byte gives half-width katakana in pairs only, seldom a sound
    // or long-vowel mark in its place, and stray kanji or kana out of place among them, but no
    // full-width kana; katakana words have any length and are full of marks.
    if (e.halfRuns >= 4 && e.oddHalfRuns == 0 && e.marks * 8 < e.halfWidth && e.kana() == 0 &&
        (e.badHalfWidth > 0 || e.kanji() > 0))
        return false;
    // Single half-width katakana standing apart are letters of a one-byte code (keyboard maps,
    // tables), not words; so is one alone in a whole file.
    if ((e.loneHalf >= 2 && e.loneHalf * 2 >= e.halfRuns) || (e.loneHalf == 1 && e.chars == 1))
        return false;
    // EUC kana read as Shift_JIS alternate with half-width punctuation; Big5 gives marks out of place.
    if (e.halfWidth > 0 && (e.badHalfWidth * 4 > e.halfWidth || e.halfPunctuation * 4 > e.halfWidth))
        return false;
    // Small kana after kanji: Big5 read as EUC-JP.
    if (e.badKana > 0 && e.badKana * 16 > e.kana())
        return false;
    // A long text of kanji without kana is Chinese or Korean far more often than Japanese, unless
    // its kanji are those of Japanese word lists and addresses.
    if (e.kanji() >= 24 && e.kana() * 50 < e.kanji() && e.halfWidth * 50 < e.kanji() && !commonKanjiText(e) &&
        !manyJapaneseWords(e))
        return false;
    // Japanese text of some length has kana, full-width or half-width making words.
    const bool halfWidthWords =
        e.halfWidth > 0 && e.badHalfWidth == 0 && e.halfPunctuation * 4 <= e.halfWidth;
    if (e.chars >= 8 && e.kana() == 0 && !halfWidthWords && !commonKanjiText(e) && !japaneseWords(e) &&
        !manyJapaneseWords(e))
        return false;
    return true;
}

// Kana in their places: the mark of Japanese text that other double-byte codes read as EUC-JP or
// Shift_JIS seldom give.
bool kanaText(const Evidence& e)
{
    // Hiragana follow kanji as endings and particles; katakana after a kanji are fewer, and Big5
    // gives them as often as hiragana.
    // Two kana alone are as often two characters of Big5's fourth and fifth rows (公尺 reads そへ),
    // unless they make a word or stand apart as particles and okurigana after kanji (の幅が).
    const bool twoKana =
        e.kana() == 2 && (e.wordKanaPairs == 1 || (e.kanaPairs == 0 && e.hiraganaAfterKanji >= 1));
    return (e.kana() >= 3 || twoKana) && e.badKana == 0 && e.smallOpen == 0 &&
           e.kanaSwitches <= e.kanaPairs && e.katakanaAfterKanji * 4 <= e.kana();
}

// A reading with kana in their places, kanji pairs of Japanese words, common kanji in number, or
// the symbols of Japanese documents. Big5, GBK and EUC-KR pairs all take EUC-JP's form (and often
// Shift_JIS's), so a reading without any of these may as well be one of them: common kanji alone
// are not enough (Big5's 區域 reads 囲一).
bool typicalJapanese(const Evidence& e)
{
    // Common kanji with kana around them as okurigana and particles stand (返り値, を返す), and
    // no two side by side that make no word.
    const bool commonWithKana = e.kana() >= 1 && e.kanji() + e.kana() >= 3 && e.commonKanji == e.kanji() &&
                                e.knownPairs == e.kanjiPairs && e.badKana == 0 && e.smallOpen == 0 &&
                                e.kanaSwitches == 0 && e.katakanaAfterKanji == 0;
    return e.foreign == 0 &&
           (kanaText(e) || japaneseWords(e) || manyJapaneseWords(e) || commonWithKana || commonKanjiText(e) ||
            e.symbols > 0);
}

// Every character stands alone between ASCII (a table of single characters, one a line): no kana
// in a Japanese place and no kanji that make a word, so no evidence of Japanese. Kana so read, or
// a table of them, may as well be another double-byte code's characters; a kanji or two are
// taken for what the one code that reads them says.
bool charactersAlone(const Evidence& e)
{
    return e.chars > 0 && e.longestRun <= 1 && (e.kana() > 0 || e.chars >= 8);
}

// Runs of one or two characters, too short to make a word or to miss one (a variant dictionary's
// pairs of single kanji), but for a few longer ones that make Japanese words (its heading 異体字辞書),
// with nothing a wrong reading shows: no junk, no kana out of place, no run touching a Latin word,
// no Greek or Cyrillic beside kanji, no one-byte katakana alone.
bool shortRunsClean(const Evidence& e)
{
    const bool shortRuns = e.longestRun <= 2 || (e.longRuns * 8 <= e.runs && e.knownPairs > 0);
    return e.chars > 0 && shortRuns && e.junk() == 0 && e.badKana == 0 && e.smallOpen == 0 &&
           e.sandwiched == 0 && e.latinShaped == 0 && e.foreign == 0 && e.loneHalf == 0 &&
           e.badHalfWidth == 0 && e.halfPunctuation == 0;
}

// Accented letters only, each alone and touching no ASCII letter: no Latin word holds them so,
// while a double-byte code reads the same two bytes as one kanji (EUC-JP's 誰 is UTF-8's ï).
bool lettersAlone(const Evidence& e)
{
    return e.chars > 0 && e.accented == e.chars && e.longestRun <= 1 && e.latinShaped == 0 &&
           e.sandwiched == 0;
}

bool utf8Plausible(const Utf8Reader& r)
{
    return r.seen.chars > 0 && r.notText == 0;
}

unsigned bit(Code code)
{
    return 1u << int(code);
}

// The byte readings a decision weighs, UTF-8, Shift_JIS and EUC-JP by number (0, 1, 2); a reader
// left behind for more errors than another is none.
struct Readings
{
    const BytePass& bp;
    const Candidate* reader[3];
    const Evidence& u;
    const Evidence& sj;
    const Evidence& eu;

    explicit Readings(const BytePass& pass)
        : bp(pass), reader{pass.utf8On ? &pass.utf8 : nullptr, pass.sjisOn ? &pass.sjis : nullptr,
                           pass.eucOn ? &pass.euc : nullptr},
          u(pass.utf8.seen), sj(pass.sjis.seen), eu(pass.euc.seen)
    {
    }
    bool valid(int k) const { return reader[k] && reader[k]->errors == 0; }
    // Valid, and text rather than another code read in this one.
    bool plausible(int k) const { return valid(k) && (k == 0 ? utf8Plausible(bp.utf8) : looksJapanese(reader[k]->seen)); }
    bool utf8Text() const { return valid(0) && utf8Plausible(bp.utf8); }
    // What a reading left behind saw, or UTF-8's: only asked of plausible readings.
    const Evidence& seen(int k) const { return reader[k] ? reader[k]->seen : u; }
};

constexpr Code kCodes[] = {Code::Utf8, Code::ShiftJis, Code::EucJp};

// The guess as the rules shape it: the leading reading, and how sure the guess is of it.
struct Decision
{
    Choice best;
    Guess& g;
    int winner() const { return best.code == Code::Utf8 ? 0 : best.code == Code::ShiftJis ? 1 : 2; }
    const Evidence& seen() const { return best.c->seen; }
    void take(const Readings& r, int k) { best = {kCodes[k], r.reader[k]}; }
    // Another of our codes reads the bytes as text too.
    void alsoReads(Code code)
    {
        g.certain = false;
        g.others |= bit(code);
    }
    // A code the filter does not handle (GBK, Big5, EUC-KR, Latin-1) reads them as text too.
    void otherCodeReads()
    {
        g.certain = false;
        g.otherUnknown = true;
    }
};

// Each rule of the decision looks at the readings' counts and shapes the guess; it answers true
// when the guess is decided and no later rule is asked.

// Invalid in every code: a damaged file keeps its reading (and then is refused), text in another
// code or binary data is unknown. A damaged Japanese text still shows kana; Chinese read in
// Shift_JIS or EUC-JP shows none.
bool invalidInEveryCode(const Readings& r, Decision& d)
{
    if (r.valid(0) || r.valid(1) || r.valid(2))
        return false;
    const Evidence& e = d.seen();
    d.g.unknown = d.best.c->errors * 8 > e.chars ||
                  (d.best.code != Code::Utf8 && (!looksJapanese(e) || e.kana() == 0));
    return true;
}

// Latin letters and symbols in valid UTF-8 are UTF-8: only katakana words in Shift_JIS compete,
// and a double-byte reading of accented letters each standing alone.
bool latinInUtf8(const Readings& r, Decision& d)
{
    if (!r.utf8Text() || r.u.latin() != r.u.chars)
        return false;
    d.take(r, 0);
    if (r.valid(1) && katakanaWords(r.sj)) {
        d.g.certain = false;
        d.g.others = bit(Code::ShiftJis);
    }
    if (lettersAlone(r.u)) {
        for (int k = 1; k < 3; ++k) {
            if (r.plausible(k))
                d.alsoReads(kCodes[k]);
        }
    }
    return true;
}

// Half-width katakana only must not outvote a valid multi-byte sequence of UTF-8, nor EUC-JP's
// kanji and kana (comments are those far more than katakana), nor EUC-JP's kanji pairs that are
// all Japanese words (名古屋 reads ﾌｾｸﾅｲｰ in Shift_JIS), though katakana may be meant then.
bool halfWidthOnly(const Readings& r, Decision& d)
{
    if (d.best.code != Code::ShiftJis || !r.valid(1) || r.sj.halfWidth != r.sj.chars)
        return false;
    const bool euc = r.valid(2) && r.eu.halfWidth == 0 && looksJapanese(r.eu);
    if (r.utf8Text() && !katakanaWords(r.sj)) {
        d.take(r, 0);
    } else if (euc && r.sj.marks == 0 && r.bp.euc.score >= r.bp.sjis.score) {
        d.take(r, 2);
    } else if (euc && onlyWords(r.eu) && !r.valid(0)) {
        d.take(r, 2);
        d.alsoReads(Code::ShiftJis);
    }
    return false;
}

// EUC-JP's half-width katakana (8E and a byte A1-DF) read in Shift_JIS as kanji of one lead byte
// alone, which Japanese text in Shift_JIS shows only by chance (a hundred to one for each): with
// nothing else above 7F in the file, EUC-JP comes first (mode strings such as "[ｱ]").
bool halfWidthInEuc(const Readings& r, Decision& d)
{
    if (d.best.code == Code::ShiftJis && r.valid(1) && r.plausible(2) && r.eu.halfWidth == r.eu.chars) {
        d.take(r, 2);
        d.alsoReads(Code::ShiftJis);
    }
    return false;
}

// Valid multi-byte sequences of assigned characters seldom come by chance, and legacy Japanese
// text forms long valid UTF-8 rarely: text in any script is UTF-8, unless it is a few characters
// that also read as Japanese with kana or common kanji, or as katakana words.
bool utf8InAnyScript(const Readings& r, Decision& d)
{
    if (!r.utf8Text())
        return false;
    const Utf8Reader& utf8 = r.bp.utf8;
    bool fullWidthTypical = false, halfWidthTypical = false;
    for (int k = 1; k < 3; ++k) {
        const Evidence& e = r.seen(k);
        fullWidthTypical = fullWidthTypical ||
                           (r.plausible(k) && (kanaText(e) || (e.kanji() >= 2 && e.commonKanji == e.kanji())));
        halfWidthTypical = halfWidthTypical || (k == 1 && r.plausible(k) && e.marks > 0 && katakanaWords(e));
    }
    const bool japaneseTypical = fullWidthTypical || halfWidthTypical;
    // A few letters of one alphabet read in Shift_JIS repeat one half-width katakana (Cyrillic's
    // D0 and D1 are ﾐ and ﾑ) every other character, which katakana words do not.
    const bool oneAlphabet = r.u.chars >= 3 && utf8.inFirstBlock == r.u.chars && utf8.longSequences == 0;
    if (utf8.longSequences >= 3 || (r.u.chars >= 8 && !japaneseTypical)) {
        d.take(r, 0);
        return true;
    }
    if (japaneseTypical && !(oneAlphabet && !fullWidthTypical))
        return false;
    d.take(r, 0);
    for (int k = 1; k < 3; ++k) {
        // Kana and kanji in UTF-8 read in Shift_JIS open every character with a second-level
        // kanji (から reads 縺九ｉ), seldom making a word.
        const Evidence& e = r.seen(k);
        const bool mojibake = utf8.longSequences >= 2 && e.rareKanji * 2 >= utf8.longSequences &&
                              e.knownPairs == 0 && e.kana() == 0;
        if (r.plausible(k) && !oneAlphabet && !mojibake && 2 * r.reader[k]->score >= utf8.score)
            d.alsoReads(kCodes[k]);
    }
    // A lone kanji beyond the first level is as often two characters of Big5 or GBK whose bytes
    // happen to be valid UTF-8 (撣語 reads 帻y).
    if (r.u.chars == 1 && r.u.rareKanji == 1)
        d.otherCodeReads();
    return true;
}

// A double-byte reading that shows no Japanese is another code's text, or binary: unknown, unless
// it is characters alone or in pairs, too few to tell, and clean.
bool noJapanese(const Readings& r, Decision& d)
{
    if (d.winner() == 0 || looksJapanese(d.seen()) || r.utf8Text())
        return false;
    if (d.best.c->errors == 0 && shortRunsClean(d.seen()))
        d.otherCodeReads();
    else
        d.g.unknown = true;
    return true;
}

// Another valid reading that looks like text and scores near the winner leaves the choice open,
// unless the winner's reading is sure.
bool closeReadings(const Readings& r, Decision& d)
{
    const int winner = d.winner();
    // Sound and long-vowel marks in their places make half-width katakana words for sure.
    const bool katakanaSure = winner == 1 && r.sj.marks > 0 && katakanaWords(r.sj);
    // Three bytes of a lead and two continuations in a row seldom come by chance; three such
    // characters are UTF-8 for sure.
    const bool utf8Sure = winner == 0 && r.bp.utf8.longSequences >= 3;
    if (katakanaSure || utf8Sure || r.reader[winner]->errors != 0)
        return false;
    for (int k = 0; k < 3; ++k) {
        // EUC-JP kana and kanji read in Shift_JIS give half-width katakana in pairs without sound
        // marks (a hiragana reads as ､ and a letter): against kana in their places and kanji that
        // make words, such a reading is no contender.
        const bool eucSure = winner == 2 && k == 1 && r.sj.kana() == 0 && r.sj.soundMarks == 0 &&
                             r.sj.oddHalfRuns == 0 && r.eu.kana() > 0 && japaneseWords(r.eu);
        if (k != winner && r.plausible(k) && (2 * r.reader[k]->score >= r.reader[winner]->score || k == 0) &&
            !eucSure)
            d.alsoReads(kCodes[k]);
    }
    return false;
}

// Evidence that a code the filter does not handle reads the bytes as text as well. Big5, GBK
// (GB2312) and EUC-KR pairs all take EUC-JP's form, their characters reading as kanji, stray
// kana and symbols; GBK and Big5 pairs read in Shift_JIS give half-width katakana.

// EUC-JP without kana in Japanese places, common kanji or Japanese symbols is text in either.
bool chineseInEucForm(const Readings& r, const Decision& d)
{
    return d.winner() == 2 && r.bp.euc.supplementary == 0 && r.eu.halfWidth == 0 &&
           (!typicalJapanese(r.eu) || r.eu.badKana > 0);
}

// Half-width katakana without kana, among rare kanji, half-width punctuation or kana out of place,
// every high byte pairing as GBK and Big5 do, unless sound marks make katakana words.
bool chinesePairsAsKatakana(const Readings& r, const Decision& d)
{
    const Evidence& sj = r.sj;
    return d.winner() == 1 && r.bp.sjis.scoring && r.bp.sjis.pairShaped && sj.halfWidth > 0 && sj.kana() == 0 &&
           (sj.rareKanji > 0 || sj.badHalfWidth > 0 || sj.halfPunctuation > 0 || sj.junk() > 0) &&
           !(sj.soundMarks > 0 && katakanaWords(sj));
}

// One or two characters without kana may as well be accented letters of a Latin text.
bool latinLettersAsShiftJis(const Readings& r, const Decision& d)
{
    return d.winner() == 1 && r.bp.sjis.scoring && r.sj.chars <= 2 && r.sj.kana() == 0 &&
           r.bp.sjis.latinPairs == r.sj.chars;
}

// EUC-KR, GB2312 and Big5 pairs whose bytes are all A1-DF read in Shift_JIS as half-width
// katakana in runs of even length with few sound marks (B0, a common first byte in Big5, is the
// long-vowel mark); EUC-JP often reads them too. A longer text of them shows kanji as well, which
// looksJapanese weighs.
bool koreanAsKatakana(const Readings& r, const Decision& d)
{
    const Evidence& sj = r.sj;
    return d.winner() == 1 && sj.halfWidth == sj.chars && sj.chars < kEvidenceChars && sj.oddHalfRuns == 0 &&
           sj.soundMarks * 8 < sj.halfWidth && (r.valid(2) || (r.bp.sjis.pairShaped && sj.halfRuns >= 2));
}

// One run of half-width katakana that pairs as GBK and Big5 do: a word or two of them (Big5's 江蘇
// reads ｦｿﾄｬ, GBK's 瓦图 ﾍﾟﾍｼ), unless sound and long-vowel marks fill it as katakana words do.
bool chineseWordAsKatakana(const Readings& r, const Decision& d)
{
    const Evidence& sj = r.sj;
    const uint32_t marks = sj.soundMarks + sj.longMarks;
    return d.winner() == 1 && r.bp.sjis.scoring && r.bp.sjis.pairShaped && sj.halfWidth == sj.chars &&
           sj.halfRuns <= 1 && sj.chars < kEvidenceChars &&
           !(sj.soundMarks > 0 && marks >= 2 && marks * 3 >= sj.halfWidth && sj.halfPunctuation == 0);
}

// Kanji with few kana is read so by Chinese and Korean as well, unless most stand in Japanese words.
bool kanjiWithFewKana(const Readings&, const Decision& d)
{
    const Evidence& e = d.seen();
    return d.winner() != 0 && e.kanji() >= 8 && e.kana() * 50 < e.kanji() && e.commonKanji < e.kanji() &&
           !manyJapaneseWords(e);
}

// Characters each alone between ASCII: any double-byte code reads them as well.
bool eachAlone(const Readings&, const Decision& d)
{
    return d.winner() != 0 && charactersAlone(d.seen());
}

using OtherCodeRule = bool (*)(const Readings&, const Decision&);
constexpr OtherCodeRule kOtherCodeRules[] = {chineseInEucForm, chinesePairsAsKatakana, latinLettersAsShiftJis,
                                             koreanAsKatakana, chineseWordAsKatakana, kanjiWithFewKana, eachAlone};

// A clean reading that another code's text may give as well is not sure.
bool otherCodesAlike(const Readings& r, Decision& d)
{
    if (d.best.c->errors == 0) {
        for (OtherCodeRule shows : kOtherCodeRules) {
            if (shows(r, d)) {
                d.otherCodeReads();
                break;
            }
        }
    }
    return true;
}

// The decision, in order: each rule may take it that the ones above did not decide.
using Rule = bool (*)(const Readings&, Decision&);
constexpr Rule kDecision[] = {
    invalidInEveryCode, // damaged Japanese keeps its reading; other text and binary are unknown
    latinInUtf8,        // accented letters and symbols in valid UTF-8
    halfWidthOnly,      // half-width katakana only outvote neither UTF-8 nor EUC-JP's words
    halfWidthInEuc,     // EUC-JP's half-width katakana alone come before Shift_JIS kanji of one lead
    utf8InAnyScript,    // valid UTF-8 is UTF-8 unless a few characters read as Japanese
    noJapanese,         // a double-byte reading without Japanese: unknown, unless too short to tell
    closeReadings,      // another valid reading near the winner leaves the choice open
    otherCodesAlike,    // Big5, GBK, EUC-KR or Latin-1 would read the bytes as well
};

// Picks among the byte readings and sets whether the guess is certain or unknown: fewest errors
// first, then the rules above.
Choice decide(const BytePass& bp, Guess& g)
{
    const Readings readings(bp);
    Decision d{choose(bp), g};
    for (Rule decides : kDecision) {
        if (decides(readings, d))
            break;
    }
    return d.best;
}

// UTF-16 with a BOM: the BOM settles the code; the reading only finds errors and counts line feeds.
bool utf16ByBom(const uint8_t* p, size_t n, const Tables& t, Guess& g)
{
    if (!hasPrefix(p, n, "\xFF\xFE", 2) && !hasPrefix(p, n, "\xFE\xFF", 2))
        return false;
    Utf16Result r;
    r.scoring = false;
    const bool bigEndian = p[0] == 0xFE;
    readUtf16(p, n, 2, bigEndian, r, t);
    g.bom = true;
    takeUtf16(g, bigEndian ? Code::Utf16Be : Code::Utf16Le, r, p, n, 2);
    return true;
}

// UTF-16 without BOM shows itself by NUL bytes, nearly all at odd (LE) or even (BE) offsets: the
// upper half of ASCII characters, line feeds included.
bool utf16ByNulBytes(const uint8_t* p, size_t n, const Tables& t, Guess& g)
{
    const size_t prefix = n < kNulPrefix ? n : kNulPrefix;
    // Text in a byte code holds no NUL: the library's search steps over it fastest.
    if (!std::memchr(p, 0, prefix))
        return false;
    size_t nulEven = 0, nulOdd = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a byte lane counts its NUL bytes, up to 255 blocks before the even
    // and the odd lanes are added up.
    const __m128i zero = _mm_setzero_si128(), evenBytes = _mm_set1_epi16(0x00FF);
    while (i + 16 <= prefix) {
        size_t blocks = (prefix - i) / 16;
        blocks = blocks < 255 ? blocks : 255;
        __m128i lanes = zero;
        for (size_t k = 0; k < blocks; ++k, i += 16)
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero));
        const __m128i even = _mm_sad_epu8(_mm_and_si128(lanes, evenBytes), zero);
        const __m128i odd = _mm_sad_epu8(_mm_srli_epi16(lanes, 8), zero);
        nulEven += size_t(_mm_cvtsi128_si32(even)) + size_t(_mm_cvtsi128_si32(_mm_srli_si128(even, 8)));
        nulOdd += size_t(_mm_cvtsi128_si32(odd)) + size_t(_mm_cvtsi128_si32(_mm_srli_si128(odd, 8)));
    }
#endif
    for (; i + 8 <= prefix; i += 8) {
        const uint64_t zeros = zeroBytes(load64(p + i)); // byte k of the word is p[i + k]
        if (zeros == 0)
            continue;
        nulEven += countFlags(zeros & 0x0080008000800080ULL);
        nulOdd += countFlags(zeros & 0x8000800080008000ULL);
    }
    for (; i < prefix; ++i) {
        if (p[i] == 0)
            ++(i % 2 ? nulOdd : nulEven);
    }
    if (!(nulOdd >= 4 * nulEven + 1 || nulEven >= 4 * nulOdd + 1))
        return false;
    Utf16Result r;
    const bool bigEndian = nulEven > nulOdd;
    // A score from below that reaches the bar is enough; one that does not is taken exactly.
    r.fromBelow = true;
    readUtf16(p, n, 0, bigEndian, r, t);
    if (r.valid() && !r.averageAtLeast(9) && r.fromBelow) {
        r = Utf16Result();
        readUtf16(p, n, 0, bigEndian, r, t);
    }
    if (!r.valid() || !r.averageAtLeast(9))
        return false;
    takeUtf16(g, bigEndian ? Code::Utf16Be : Code::Utf16Le, r, p, n, 0);
    return true;
}

// Seven-bit: ISO-2022-JP when an ISO-2022 escape occurs, ASCII otherwise (terminal colour escapes
// included), or a few kana and kanji in UTF-16 whose bytes are all seven-bit. A NUL byte is invalid
// in either byte code.
bool sevenBit(const BytePass& pass, const uint8_t* p, size_t n, const Tables& t, Guess& g)
{
    if (pass.high != 0)
        return false;
    if (pass.nul == 0 && !pass.escapes.any && sevenBitUtf16(p, n, t, g))
        return true;
    g.code = Code::Jis;
    g.escape = pass.escapes.iso2022;
    g.firstInvalid = earliest(pass.firstNul, pass.escapes.iso2022 ? pass.escapes.firstBad : -1);
    g.unknown = binary(pass, n);
    return true;
}

// What the steps after the decision look at: the byte pass, the one the decision read (the pass
// again with every reader when one left behind might have won), and the bytes.
struct Final
{
    const BytePass& pass;
    const BytePass& from;
    const uint8_t* p;
    size_t n;
    const Tables& t;
    Candidate& jis; // the seven-bit reading, which the choice may point to
};

// Seven-bit ISO-2022-JP damaged by stray 8-bit bytes, when that reading has fewer errors.
void damagedJis(const Final& f, Choice& best, Guess& g)
{
    const BytePass& pass = f.pass;
    Candidate& jis = f.jis;
    if (pass.escapes.good == 0)
        return;
    jis.errors = pass.high + pass.escapes.bad + pass.nul;
    jis.firstError = earliest(earliest(pass.escapes.firstBad, pass.firstHigh), pass.firstNul);
    if (jis.errors < best.c->errors) {
        best = {Code::Jis, &jis};
        g.unknown = false;
        g.certain = true;
        g.others = 0;
        g.otherUnknown = false;
    }
}

// The leading reading is the guess: its code and its first error.
void takeReading(const Final& f, Choice& best, Guess& g)
{
    g.code = best.code;
    g.sevenBit = false;
    g.escape = f.pass.escapes.iso2022;
    g.firstInvalid = best.c->firstError;
}

// Control bytes and NUL are not text in a byte code; control bytes among many valid UTF-8
// characters are keys in editor scripts.
void binaryBytes(const Final& f, Choice& best, Guess& g)
{
    const bool utf8Text =
        best.code == Code::Utf8 && g.certain && f.from.utf8.seen.chars >= 8 && f.pass.nul == 0;
    g.unknown = g.unknown || (binary(f.pass, f.n) && !utf8Text);
}

// A few bytes of pure kana or kanji in UTF-16 carry no NUL at all, or too few to tell the byte
// order (U+4E00 has one in its low byte): small even-sized files weigh that reading too.
void weighUtf16(const Final& f, Choice& best, Guess& g)
{
    const BytePass& pass = f.pass;
    const uint8_t* const p = f.p;
    const size_t n = f.n;
    const Tables& t = f.t;
    if (!((pass.nul == 0 || g.unknown) && n % 2 == 0 && n <= 1024 && best.code != Code::Jis))
        return;
    Utf16Result le, be;
    readUtf16(p, n, 0, false, le, t);
    readUtf16(p, n, 0, true, be, t);
    const Utf16Result& r = le.score >= be.score ? le : be;
    // Kana in their places in a valid byte reading are Japanese text in that code: ASCII words
    // beside them read as kanji in UTF-16 ("groff ms マクロ").
    const bool kanaReading = best.c->errors == 0 && !g.unknown && kanaText(best.c->seen);
    if (!r.valid() || !r.averageAtLeast(10) ||
        !(best.c->errors > 0 || g.unknown || (r.score > best.c->score + 2 * kPointsPerUnit && !kanaReading)))
        return;
    const Code utf16 = &r == &le ? Code::Utf16Le : Code::Utf16Be;
    // A clean byte reading that looks Japanese stays a choice: kanji of a Japanese word
    // (msgstr "福岡") keep it first, as ASCII read in UTF-16 makes no words.
    const bool byteReading =
        best.c->errors == 0 && !g.unknown && best.code != Code::Utf8 && looksJapanese(best.c->seen);
    if (byteReading && (japaneseWords(best.c->seen) || onlyWords(best.c->seen))) {
        g.certain = false;
        g.others |= bit(utf16);
        return;
    }
    const Code byteCode = best.code;
    takeUtf16(g, utf16, r, p, n, 0);
    g.unknown = false;
    g.certain = !byteReading;
    g.others = byteReading ? bit(byteCode) : 0;
    g.otherUnknown = false;
}

// A text file with a stray NUL (a test of an editor's handling of it): valid UTF-8 with it read as
// a character is that text, though it may as well be binary data.
void strayNul(const Final& f, Choice&, Guess& g)
{
    const BytePass& pass = f.pass;
    const uint8_t* const p = f.p;
    const size_t n = f.n;
    const Tables& t = f.t;
    if (!(g.unknown && pass.nul > 0 && pass.nul * 1024 <= n && pass.controls * 64 <= n))
        return;
    BytePass text(t);
    text.sjisOn = text.eucOn = false;
    text.pruning = false;
    text.utf8.nulText = true;
    text.run(p, n, 0);
    if (text.utf8.errors == 0 && utf8Plausible(text.utf8)) {
        g.code = Code::Utf8;
        g.unknown = false;
        g.certain = false;
        g.others = 0;
        g.otherUnknown = true;
        g.firstInvalid = pass.firstNul; // a conversion reads no NUL in a byte code
    }
}

// After the decision among the byte readings, in order: what the byte pass weighs apart from it.
using FinalStep = void (*)(const Final&, Choice&, Guess&);
constexpr FinalStep kAfterDecision[] = {
    damagedJis,  // seven-bit ISO-2022-JP with stray 8-bit bytes, when that reading has fewer errors
    takeReading, // the leading reading's code and first error
    binaryBytes, // NUL and control bytes are no text in a byte code
    weighUtf16,  // small even-sized files weigh a UTF-16 reading against the byte reading
    strayNul,    // valid UTF-8 with a stray NUL is that text, uncertain
};

} // namespace

void allowWideVectors(bool allowed)
{
    wideAllowed = allowed;
}

bool wideVectors()
{
#if defined(KF_AVX2)
    return hasAvx2();
#else
    return false;
#endif
}

Guess guess(const uint8_t* p, size_t n)
{
    const Tables& t = tables();
    Guess g;
    g.size = n;
    if (n == 0 || utf16ByBom(p, n, t, g))
        return g;
    // Counted before the byte pass, which then needs no search for NUL bytes of UTF-16 first.
    bool nul = false;
    const LineFeedCounts lineEnds = lineEndsUnlessNul(p, n, nul);
    if (nul && utf16ByNulBytes(p, n, t, g))
        return g;

    BytePass pass(t);
    const bool utf8Bom = hasPrefix(p, n, "\xEF\xBB\xBF", 3);
    if (utf8Bom) {
        // The BOM settles the code; only UTF-8 errors are wanted.
        pass.sjisOn = pass.eucOn = false;
        pass.utf8.scoring = false;
        pass.alone = true;
    }
    // Small even-sized files weigh a UTF-16 reading against the winner's score below.
    pass.scoreAlone = n % 2 == 0 && n <= 1024;
    pass.run(p, n, utf8Bom ? 3 : 0);
    g.lineFeeds = nul ? countLineEnds(p, n) : lineEnds;
    if (utf8Bom) {
        g.code = Code::Utf8;
        g.bom = true;
        g.sevenBit = false;
        g.firstInvalid = pass.utf8.firstError;
        return g;
    }
    if (sevenBit(pass, p, n, t, g))
        return g;

    const BytePass* from = &pass;
    std::unique_ptr<BytePass> full;
    if (pass.leftBehindMayWin(*choose(pass).c)) {
        // The leader gathered errors after the others were left: read again with every reader.
        full = std::make_unique<BytePass>(t);
        full->pruning = false;
        full->run(p, n, 0);
        from = full.get();
    }
    Choice best = decide(*from, g);
    Candidate jis;
    const Final final{pass, *from, p, n, t, jis};
    for (FinalStep step : kAfterDecision)
        step(final, best, g);
    return g;
}

const char* codeName(Code code)
{
    switch (code) {
    case Code::ShiftJis:
        return "Shift_JIS";
    case Code::EucJp:
        return "EUC-JP";
    case Code::Jis:
        return "ISO-2022-JP";
    case Code::Utf8:
        return "UTF-8";
    case Code::Utf16Le:
        return "UTF-16LE";
    case Code::Utf16Be:
        return "UTF-16BE";
    }
    return "ASCII";
}

std::string guessText(const Guess& g)
{
    std::string text = guessName(g);
    if (!g.unknown && !g.certain) {
        text += " (";
        const char* comma = "";
        for (int k = 0; k <= int(Code::Utf16Be); ++k) {
            if (g.others & (1u << k)) {
                text += comma;
                text += codeName(Code(k));
                comma = ",";
            }
        }
        if (g.otherUnknown)
            text += std::string(comma) + "UNKNOWN";
        text += ")";
    }
    text += " lf=" + std::to_string(g.lineFeeds.lf) + " crlf=" + std::to_string(g.lineFeeds.crlf) +
            " cr=" + std::to_string(g.lineFeeds.cr) + " bom=" + (g.bom ? "1" : "0");
    static const char* const reasons[] = {"", "unknown", "uncertain", "invalid", "unholdable"};
    if (g.refusal != Refusal::None)
        text += std::string(" refused=") + reasons[int(g.refusal)] + "@" + std::to_string(g.refusalOffset);
    return text;
}

const char* guessName(const Guess& g)
{
    if (g.unknown)
        return "UNKNOWN";
    // Seven-bit text without an ISO-2022 designation is plain ASCII.
    if (g.code == Code::Jis && g.sevenBit && !g.escape)
        return "ASCII";
    return codeName(g.code);
}

} // namespace kf
