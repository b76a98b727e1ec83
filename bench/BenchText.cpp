/*
 * Builds benchmark input by repeating fixed lines until the wanted size is reached, then encodes
 * the text with ICU. The text is first gathered as UTF-8, turned into a QString, and converted
 * from its UTF-16 units to the requested code. The same arguments give the same bytes, so
 * different engines can be timed on equal input.
 */
#include "bench/BenchText.h"

#include <QString>

#include <unicode/ucnv.h>

namespace {

// makeText takes the line number modulo 9, the number of entries; a line added or removed here
// needs that divisor changed too.
const char* const sourceLines[] = {
    "#include <vector>\n",
    "static int accumulate(const std::vector<int>& values)\n",
    "{\n",
    "    int total = 0;\n",
    "    for (int value : values)\n",
    "        total += value * 3 + (value >> 2);\n",
    "    return total;\n",
    "}\n",
    "\n",
};

const char* const comments[] = {
    "    // 合計を計算する。負の値は無視しない。\n",
    "    // 設定ファイルから読み込んだ値を使う\n",
    "    /* 変換に失敗した場合は元のファイルを残す */\n",
    "    // 文字コードの判定結果を表示します\n",
};

const char* const prose[] = {
    "吾輩はこの町の小さな図書館で、古い雑誌を読みながら午後を過ごすのが好きだ。",
    "窓の外では雨が静かに降り続け、通りを歩く人々は傘を差して足早に帰っていく。",
    "昔の記事には、今では誰も覚えていないような出来事が細かく書き留められている。",
    "ページをめくるたびに、紙の匂いと一緒に当時の空気が少しだけ戻ってくる気がする。",
    "司書さんは「閉館の時間ですよ」と優しく声をかけ、私は本を棚に戻して外へ出た。\n",
};

QString makeText(BenchKind kind, int size)
{
    QByteArray utf8;
    // Whole lines are added, so the text may run past size by part of a line. The size is counted
    // in UTF-8, before encoding: 4096 bytes of ASCII source become about twice as many in
    // UTF-16LE.
    for (int line = 0; utf8.size() < size; ++line) {
        switch (kind) {
        case BenchKind::AsciiSource:
            utf8 += sourceLines[line % 9];
            break;
        case BenchKind::JapaneseComments:
            utf8 += line % 5 == 4 ? comments[(line / 5) % 4] : sourceLines[line % 9];
            break;
        case BenchKind::JapaneseProse:
            utf8 += prose[line % 5];
            break;
        }
    }
    return QString::fromUtf8(utf8);
}

} // namespace

const char* icuConverterName(ECharacterCode code)
{
    switch (code) {
    case ECharacterCode::SJIS:
        return "windows-31j";
    case ECharacterCode::EUC:
        return "EUC-JP";
    case ECharacterCode::JIS:
        return "ISO-2022-JP";
    case ECharacterCode::UTF16LE:
        return "UTF-16LE";
    case ECharacterCode::UTF16BE:
        return "UTF-16BE";
    // ASCII lands here as well as UTF8; pure ASCII text has the same bytes in both.
    default:
        return "UTF-8";
    }
}

QByteArray benchText(BenchKind kind, ECharacterCode code, int size)
{
    const QString text = makeText(kind, size);
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(icuConverterName(code), &error);
    // Eight bytes for each UTF-16 unit leave room for the escape sequences of ISO-2022-JP.
    QByteArray out(text.size() * 8 + 16, '\0');
    const int32_t length = ucnv_fromUChars(converter, out.data(), out.size(),
                                           reinterpret_cast<const UChar*>(text.utf16()), text.size(), &error);
    ucnv_close(converter);
    // ICU calls do nothing once error holds a failure, so a converter that did not open also ends
    // here, with an empty result.
    out.truncate(U_SUCCESS(error) ? length : 0);
    return out;
}
