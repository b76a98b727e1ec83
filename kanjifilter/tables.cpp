#include "tables.h"
#include "charsets.h"

#include <cmath>

namespace kf {
namespace {

#include "kanji_pairs.inc"

uint32_t mix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Kanji frequent in everyday and technical Japanese. Only a plausibility weight: a guess between
// two codes that both decode validly leans to the one whose kanji look like real writing.
const char kCommonKanji[] =
    u8"日一国会人年大十二本中長出三同時政事自行社見月分議後前民生連五発間対上部東者党地合市業内相方四定今回新"
    u8"場金員九入選立開手米力学問高代明実円関決子動京全目表戦経通外最言氏現理調体化田当八六約主題下首意法不来"
    u8"作性的要用制治度務強気小七成期公持野協取都和統以機平総加山思家話世受区領多県続進正安設保改数記院女初北"
    u8"午指権心界支第産結百派点教報済書府活原先共得解名交資予川向際査勝面委告軍文反元重近千考判認画海参売利組"
    u8"知案道信策集在件団別物側任引使求所次水半品昨論計死官増係感特情投示変打男基私各始島直両朝革価式確村提運"
    u8"終挙果西勢減台広容必応演電歳住争談能無再位置企真流格有疑口過局少放税検町常校料沢裁状工建語球営空職証土"
    u8"与急止送援供可役構木割聞身費付施切由説転食比難防補車優夫研収断井何南石足違消境神番規術護展態導備宅害配"
    u8"副算視条幹独警宮究育席輸訪楽起万着乗店述残想線率病農州武声質念待試族象銀域助労例衛然早張映限親額監環験"
    u8"追審商葉義伝働形景落担好退準賞訴辺造英被株頭技低毎医復仕去姿味負閣渡失移差衆個門写評課末守若脳極種美影"
    u8"命含福蔵量望非撃核観察整段横融型白深字答夜製票況音申様財港識注呼達良響帰針専推器値処更削除追加読込戻配"
    u8"素順序号尾空範囲保存索刻秒曜週項覧詳細編集録印刷送受信接続待機停再起警告述例題扱返値型変換文書類程階層"
    u8"歩走飛読書聞話見来帰食飲買売作使持待住知思考言語英漢字仮名片平写真色赤青黄緑黒白茶紙箱器具道具部品材料"
    u8"確率初期値既存未省略指登管情報画操押択詳細旧左右末頭先尾空改最小範領域解放参照索引対象外以上未満除含";

char32_t nextUtf8(const unsigned char*& p)
{
    char32_t c = *p++;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
    while (extra-- > 0)
        c = (c << 6) | (*p++ & 0x3F);
    return c;
}

// How typical a non-ASCII character is of Japanese text, in units; the guess adds these up per
// candidate code, so a code whose reading gives kana, common kanji and punctuation beats one that
// gives rare kanji, symbols or private-use characters.
double unitScore(char32_t c, const Tables& t)
{
    if (c >= 0x3041 && c <= 0x30FF)
        return 3; // hiragana, katakana
    if (c >= 0x4E00 && c <= 0x9FFF)
        return t.common[c] ? 3 : t.level1[c] ? 1.5 : 0.5;
    if (c >= 0x3000 && c <= 0x303F)
        return c <= 0x3002 || c == 0x300C || c == 0x300D ? 2.5 : 1.5;
    if (c >= 0xFF01 && c <= 0xFF5E)
        return 1.5; // full-width ASCII
    if (c >= 0xFFE0 && c <= 0xFFE5)
        return 1;
    if (c >= 0xE000 && c <= 0xF8FF)
        return -3; // user-defined characters: rare, and mostly a misreading
    if (c < 0xA0)
        return -4; // C1 controls
    if (c <= 0xFF)
        return c >= 0xC0 && c != 0xD7 && c != 0xF7 ? 1 : 0.5;
    if (c <= 0x24F || (c >= 0x370 && c <= 0x4FF))
        return 0.5;
    if ((c >= 0x2000 && c <= 0x27BF) || (c >= 0x3200 && c <= 0x33FF))
        return 1; // punctuation, arrows, maths, box drawing, circled and squared forms
    return 0.2;
}

CharKind charKind(char32_t c)
{
    // Sound and iteration marks (゛゜ゝゞヽヾ) stand in the symbol row, where GBK and Big5 keep
    // their brackets and quotes (《》 read ゞ〃): no kana of a word.
    if ((c >= 0x309B && c <= 0x309E) || c == 0x30FD || c == 0x30FE)
        return OtherChar;
    if (c >= 0x3041 && c <= 0x30FF)
        return KanaChar;
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF))
        return KanjiChar;
    if ((c >= 0x80 && c < 0xA0) || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xFFF0)
        return JunkChar; // C1 controls, user-defined characters, specials
    // Latin letters, Greek, general punctuation, currency, letter-like symbols, arrows, maths,
    // technical symbols, box drawing, shapes and dingbats.
    if ((c >= 0xA0 && c <= 0x24F) || (c >= 0x370 && c <= 0x3FF) || (c >= 0x1E00 && c <= 0x1EFF) ||
        (c >= 0x2010 && c <= 0x205E) || (c >= 0x20A0 && c <= 0x20C0) || (c >= 0x2100 && c <= 0x27BF))
        return LatinChar;
    return OtherChar;
}

void build(Tables& t)
{
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            uint16_t u = sjisPair(uint8_t(lead), uint8_t(trail));
            t.sjis[(lead << 8 | trail) - 0x8000] = u;
            if (u)
                t.sjisValid[(lead << 8 | trail) / 64] |= uint64_t(1) << ((lead << 8 | trail) % 64);
            // First-level kanji: JIS rows 16 to 47, Shift_JIS 889F to 9872.
            const int code = lead << 8 | trail;
            if (u && code >= 0x889F && code <= 0x9872)
                t.level1.set(u);
            if (u && code >= 0x889F && code <= 0xEAA4)
                t.kanji.set(u);
        }
    }
    for (int r = 0; r < 94; ++r) {
        for (int c = 0; c < 94; ++c) {
            t.euc[r * 94 + c] = eucPair(uint8_t(0xA1 + r), uint8_t(0xA1 + c));
            if (t.euc[r * 94 + c]) {
                const int pair = (0xA1 + r) << 8 | (0xA1 + c);
                t.eucValid[pair / 64] |= uint64_t(1) << (pair % 64);
            }
            t.euc3[r * 94 + c] = eucTriple(uint8_t(0xA1 + r), uint8_t(0xA1 + c));
        }
    }
    for (int kana = 0xA1; kana <= 0xDF; ++kana)
        t.eucValid[(0x8E << 8 | kana) / 64] |= uint64_t(1) << ((0x8E << 8 | kana) % 64);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(kCommonKanji);
    while (*p) {
        char32_t c = nextUtf8(p);
        if (c < 0x10000)
            t.common.set(c);
    }
    for (char32_t c = 0; c < 0x10000; ++c) {
        t.score[c] = int8_t(std::lround(unitScore(c, t) * kPointsPerUnit));
        t.traits[c] = uint16_t(uint8_t(t.score[c]) | charKind(c) << kTraitKindShift |
                               (t.level1[c] ? kTraitLevel1 : 0) | (t.common[c] ? kTraitCommon : 0));
    }
}

} // namespace

bool knownKanjiPair(char32_t first, char32_t second)
{
    // The probes of gen/gen_kanji_pairs.py.
    const uint32_t x = uint32_t(first) << 16 | uint32_t(second);
    for (const uint32_t seed : {0x9E3779B9u, 0x85EBCA6Bu, 0xC2B2AE35u, 0x27D4EB2Fu}) {
        const uint32_t h = mix(x ^ seed) & ((uint32_t(1) << 21) - 1);
        if (!(kKanjiPairBits[h / 64] >> (h % 64) & 1))
            return false;
    }
    return true;
}

bool knownKanaPair(char32_t first, char32_t second)
{
    if (first < 0x3041 || first > 0x3096 || second < 0x3041 || second > 0x3096)
        return false;
    const uint32_t k = (first - 0x3041) * 96 + (second - 0x3041);
    return kKanaPairBits[k / 64] >> (k % 64) & 1;
}

const Tables& tables()
{
    // Never freed: a thread still guessing while the program exits must not find them gone.
    static const Tables* const instance = [] {
        // Zeroed: build() fills in only the entries that hold something.
        auto* t = new Tables();
        build(*t);
        return t;
    }();
    return *instance;
}

} // namespace kf
