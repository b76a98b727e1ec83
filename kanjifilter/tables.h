// Character tables shared by the guesser, built once from the same generated tables that convert.
#pragma once

#include <bitset>
#include <cstdint>

namespace kf {

// The ICU converters the conversion tables are generated from (gen/). windows-31j is code page 932 with the
// NEC and IBM extensions; euc-jp-2007 carries the same characters in EUC form (NEC row 13, NEC-selected IBM
// rows) with the same Windows mappings (wave dash U+FF5E, minus U+FF0D), so text moves between them without
// loss.
inline constexpr const char* kSjisConverter = "windows-31j";
inline constexpr const char* kEucConverter = "euc-jp-2007";
inline constexpr const char* kJisConverter = "ISO-2022-JP";

// What a character says about the text it stands in; used to tell Japanese text from Latin text
// read in the wrong code and from Chinese or Korean text.
enum CharKind : uint8_t { OtherChar, KanaChar, KanjiChar, LatinChar, JunkChar };

struct Tables
{
    uint16_t sjis[0x8000]; // [(lead << 8 | trail) - 0x8000] -> BMP character, 0 when not a character
    // One bit per pair of bytes (lead << 8 | trail) that is a character, every pair of bytes, so that
    // a test needs no range check: small enough to stay in the first-level cache while a long text
    // is checked.
    uint64_t sjisValid[0x10000 / 64];
    uint16_t euc[94 * 94];     // two-byte EUC, rows and cells from A1
    // One bit per pair of bytes that is a character of two bytes in EUC (half-width katakana after
    // 8E too), every pair of bytes as in `sjisValid`.
    uint64_t eucValid[0x10000 / 64];
    uint16_t euc3[94 * 94];    // three-byte EUC after 8F
    std::bitset<65536> level1; // JIS X 0208 first-level kanji
    std::bitset<65536> kanji;  // JIS X 0208 kanji, both levels
    std::bitset<65536> common; // kanji frequent in Japanese writing
    // How typical each BMP character is of Japanese text, in points (kPointsPerUnit to a unit);
    // half-width katakana, whose weight hangs on the character before, are scored apart.
    // Three bytes more: the UTF-16 reading gathers four bytes from each character's score on.
    int8_t score[65536 + 3];
    // Each character's score again (low byte), its CharKind and its bits of `level1` and `common`:
    // the evidence of a character takes them in one load, where tables apart missed the cache more.
    uint16_t traits[65536];
};

inline constexpr int kTraitKindShift = 8;
inline constexpr uint16_t kTraitKindMask = 7;
inline constexpr uint16_t kTraitLevel1 = 1 << 11;
inline constexpr uint16_t kTraitCommon = 1 << 12;

// Scores are whole points so that sums are exact and cheap; every weight is a multiple of 0.1 unit
// and the half weight given to rare readings stays whole too.
inline constexpr int kPointsPerUnit = 20;
// Score of a character beyond the BMP.
inline constexpr int kSupplementaryPoints = 4;

const Tables& tables();

// Whether two kanji stand side by side in a Japanese dictionary word (about 0.1% false yes): Chinese
// and Korean read as Japanese give pairs that seldom are.
bool knownKanjiPair(char32_t first, char32_t second);
// Whether two hiragana stand side by side in Japanese words often (ます, から; not そへ).
bool knownKanaPair(char32_t first, char32_t second);

} // namespace kf
