// Guessing rules that keep files from being misread: Latin text in UTF-8, katakana-only Shift_JIS,
// short EUC-JP, UTF-16 without zero bytes, binary data and text in codes the program does not
// handle, and pairs of codes that both read a file. Each row goes through the filter's C
// interface, the engine's detection and convertFile.
#include "engine/Encoding.h"
#include "tests/common/EncodedText.h"

#include <QTemporaryDir>
#include <QTest>

using namespace EncodedText;

namespace {

// Text in a code ICU knows by name (Latin-1, GBK, Big5, EUC-KR...), strictly.
QByteArray inCode(const char* name, const QString& text)
{
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &error);
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    QByteArray out(text.size() * 4 + 8, '\0');
    const int32_t n = ucnv_fromUChars(converter, out.data(), out.size(),
                                      reinterpret_cast<const UChar*>(text.utf16()), text.size(), &error);
    ucnv_close(converter);
    return U_SUCCESS(error) ? out.left(n) : QByteArray();
}

QString decode(const QByteArray& bytes, ECharacterCode code)
{
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(icuName(code), &error);
    QString out(bytes.size() + 1, QChar());
    const int32_t n = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()), out.size(),
                                    bytes.constData(), bytes.size(), &error);
    ucnv_close(converter);
    return U_SUCCESS(error) ? out.left(n) : QString();
}

QByteArray cSource(const QString& comment, int lines = 3)
{
    QString text = QStringLiteral("#include <stdio.h>\n");
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("static int value%1 = %1;\n").arg(i);
    return text.toUtf8() + comment.toUtf8();
}

QByteArray pngImage()
{
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0\x1f\xf3\xff\x61", 33);
    for (int i = 0; i < 200; ++i)
        png += char((i * 37) ^ 0x5A);
    return png;
}

const QString chinese =
    QStringLiteral("这是一个简单的中文句子，用于测试编码检测的程序。我们在这里写了更多的文字。\n");
const QString traditional =
    QStringLiteral("這是一個簡單的中文句子，用於測試編碼檢測的程式。我們在這裡寫了更多的文字。\n");
const QString addresses =
    QStringLiteral("1000001,東京都,千代田区,千代田\n0600042,北海道,札幌市中央区,大通西\n"
                   "5300001,大阪府,大阪市北区,梅田\n4600008,愛知県,名古屋市中区,栄\n"
                   "8100001,福岡県,福岡市中央区,天神\n9800811,宮城県,仙台市青葉区,一番町\n");
// A frequency table of single characters, one a line between a rank, a count, a percentage and
// the character's code in hexadecimal.
QByteArray frequencyTable(const char* code, const QString& characters)
{
    QString table;
    for (int i = 0; i < characters.size(); ++i) {
        const int count = 1000000 / (i + 8);
        table += QStringLiteral("%1\t%2\t%3\t%4%\t%5\n")
                     .arg(i + 1)
                     .arg(characters.at(i))
                     .arg(count)
                     .arg(count * 100.0 / 7000000, 0, 'f', 2)
                     .arg(QString::fromLatin1(inCode(code, characters.mid(i, 1)).toHex().toUpper()));
    }
    return inCode(code, table);
}

const QString korean =
    QStringLiteral("이것은 인코딩 감지를 위한 간단한 한국어 문장입니다. 조금 더 긴 글을 씁니다.\n");

} // namespace

class TestCertainty : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void wrongSourceCode();
};

void TestCertainty::rules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ECharacterCode>("code");
    QTest::addColumn<bool>("certain");
    // The code that reads the file for a conversion that names it; UNKNOWN when none does.
    QTest::addColumn<ECharacterCode>("from");

    const auto utf8 = [](const char* text) {
        return QString::fromUtf8(text).toUtf8();
    };
    const ECharacterCode none = ECharacterCode::UNKNOWN;
    QTest::newRow("UTF-8 café") << utf8("int x; // caf\u00e9\n") << ECharacterCode::UTF8 << true << none;
    QTest::newRow("UTF-8 copyright") << utf8("// \u00a9 2020 Example\nint x;\n") << ECharacterCode::UTF8
                                     << true << none;
    QTest::newRow("UTF-8 degrees") << utf8("// 25 \u00b0C\n") << ECharacterCode::UTF8 << true << none;
    QTest::newRow("UTF-8 author names")
        << utf8("/* Authors: Jos\u00e9 Rodr\u00edguez, Anna Rundstr\u00f6m, J\u00fcrgen M\u00fcller */\n")
        << ECharacterCode::UTF8 << true << none;
    QTest::newRow("UTF-8 punctuation")
        << utf8(
               "// \u201cquoted\u201d \u2014 it\u2019s 5 \u00d7 3 \u2192 15\u2026 \u20ac10 \u00b15 \u00b5s\n")
        << ECharacterCode::UTF8 << true << none;
    QTest::newRow("UTF-8 ring operator")
        << cSource(QString::fromUtf8("// f \u2218 g\n")) << ECharacterCode::UTF8 << true << none;
    QTest::newRow("Shift_JIS katakana-only word")
        << encode(QString::fromUtf8("int n = 0; // ﾃﾞｰﾀ\n"), ECharacterCode::SJIS) << ECharacterCode::SJIS
        << true << none;
    QTest::newRow("Shift_JIS katakana line")
        << encode(QStringLiteral("// ｾｯﾃｲ ﾌｧｲﾙ ｦ ﾖﾐｺﾑ\n"), ECharacterCode::SJIS) << ECharacterCode::SJIS
        << true << none;
    // Six bytes valid as EUC-JP kanji and as half-width katakana: EUC-JP, but not for sure.
    QTest::newRow("short EUC comment in a long file")
        << cSource(QString(), 900) + encode(QStringLiteral("/* 排他的 */\n"), ECharacterCode::EUC)
        << ECharacterCode::EUC << false << ECharacterCode::EUC;
    QTest::newRow("short EUC word file") << encode(QStringLiteral("排他的"), ECharacterCode::EUC)
                                         << ECharacterCode::EUC << false << ECharacterCode::SJIS;
    QTest::newRow("EUC with kana") << encode(QStringLiteral("// テストです\n"), ECharacterCode::EUC)
                                   << ECharacterCode::EUC << true << none;
    // 日本語のテキスト has no zero byte in UTF-16; only the line feed has one.
    QTest::newRow("UTF-16LE without BOM or zero bytes")
        << encode(QStringLiteral("日本語のテキスト"), ECharacterCode::UTF16LE) << ECharacterCode::UTF16LE
        << true << none;
    QTest::newRow("UTF-16BE one line without BOM")
        << encode(QStringLiteral("日本語のテキスト\n"), ECharacterCode::UTF16BE) << ECharacterCode::UTF16BE
        << true << none;
    QTest::newRow("UTF-16LE with U+4E00")
        << encode(QStringLiteral("* 対象ファイルが一個\n"), ECharacterCode::UTF16LE)
        << ECharacterCode::UTF16LE << true << none;
    QTest::newRow("binary image") << pngImage() << none << true << none;
    QTest::newRow("control bytes") << QByteArray("ab\x01\x02\x03\x04\x05\x06\x07"
                                                 "cd\x0e\x0f\x10\x11")
                                   << none << true << none;
    QTest::newRow("Latin-1") << inCode("ISO-8859-1", QString::fromUtf8("/* Jos\u00e9 Rodr\u00edguez, Anna "
                                                                       "Rundstr\u00f6m, Stra\u00dfe */\n"))
                             << none << true << none;
    QTest::newRow("Windows-1252") << inCode("windows-1252",
                                            QString::fromUtf8(
                                                "// \u201cSmart\u201d quotes \u2013 and J\u00fcrgen's "
                                                "caf\u00e9 na\u00efve r\u00e9sum\u00e9\n"))
                                  << none << true << none;
    // An accented letter and the letter after it read as one kanji or katakana inside a word.
    QTest::newRow("Latin-1 name")
        << inCode("ISO-8859-1", QString::fromUtf8("/* Copyright (C) 2004 Beno\u00eet Rydberg */\nint x;\n"))
        << none << true << none;
    QTest::newRow("Windows-1252 apostrophes")
        << inCode("windows-1252",
                  QString::fromUtf8("/* We don\u2019t need it; it\u2019s kept for older callers. */\n"))
        << none << true << none;
    QTest::newRow("Latin-1 capitals")
        << inCode("ISO-8859-1", QString::fromUtf8("# \u00dcbersetzung: \u00d8yvind Holm\nmsgid \"\"\n"))
        << none << true << none;
    QTest::newRow("cp1251 keyboard map")
        << inCode("windows-1251", QString::fromUtf8("loadkeymap\nA\t\u0410\nS\t\u0421\nD\t\u0414\n")) << none
        << true << none;
    QTest::newRow("GBK message lines")
        << inCode("GBK",
                  QString::fromUtf8("msgstr \"[\u672a\u8f6c\u6362]\"\nmsgstr \"[\u5df2\u8f6c\u6362]\"\n"
                                    "msgstr \"\u8bbe\u5907\u6587\u4ef6\"\nmsgstr \" \u5df2\u8f6c\u6362\"\n"))
        << none << true << none;
    // Bytes a code ruvex does not handle forms the same way: Japanese, but not for sure.
    QTest::newRow("GB2312 words in EUC-JP form")
        << inCode("GB2312", QString::fromUtf8("msgstr \"\u6b4c\u65b9 / \u53cc\u71d5\"\n"))
        << ECharacterCode::EUC << false << ECharacterCode::EUC;
    QTest::newRow("EUC-KR words in EUC-JP form")
        << inCode("EUC-KR", QString::fromUtf8("msgstr \"\ud30c\uc77c \uc5f4\uae30\"\n"))
        << ECharacterCode::EUC << false << ECharacterCode::EUC;
    QTest::newRow("GBK pairs as half-width katakana")
        << inCode("GBK", QString::fromUtf8("msgstr \"\u4f4d\u4e8e\u7b2c %ld \u884c\uff1b\"\n"))
        << ECharacterCode::SJIS << false << ECharacterCode::SJIS;
    QTest::newRow("one Latin-1 letter before ASCII")
        << inCode("ISO-8859-1", QString::fromUtf8("let s = '[^\u00e1] \\t'\n")) << ECharacterCode::SJIS
        << false << ECharacterCode::SJIS;
    // Invalid in every code and without kana: not a damaged Japanese file.
    QTest::newRow("GBK invalid in Shift_JIS")
        << inCode("GBK",
                  QString::fromUtf8("msgstr \"E1075: \u4e0d\u652f\u6301\u547d\u4ee4\u7a7a\u95f4\uff1a%s\"\n"))
        << none << true << none;
    QTest::newRow("one half-width katakana alone")
        << inCode("ISO-8859-1", QString::fromUtf8("\" \u00c0 followed by a NUL.\n")) << none << true << none;
    // Their Japanese counterparts stay sure.
    QTest::newRow("Shift_JIS kanji with a letter trail byte")
        << encode(QStringLiteral("int n = 0; /* 大学 */\n"), ECharacterCode::SJIS) << ECharacterCode::SJIS
        << true << none;
    QTest::newRow("Shift_JIS kanji after a Latin word")
        << encode(QStringLiteral("// Windows版のビルド手順\n"), ECharacterCode::SJIS) << ECharacterCode::SJIS
        << true << none;
    QTest::newRow("Shift_JIS katakana words of even length")
        << encode(QString::fromUtf8("// ﾃﾞｰﾀ\n// ﾌｧｲﾙ\n// ｺｰﾄﾞ\n// ｾｯﾃｲ\n"), ECharacterCode::SJIS)
        << ECharacterCode::SJIS << true << none;
    QTest::newRow("Shift_JIS katakana and kanji with kana")
        << encode(QStringLiteral("①番目の㈱、髙橋さん\r\nｾｯﾃｲ ﾌｧｲﾙ\n"), ECharacterCode::SJIS)
        << ECharacterCode::SJIS << true << none;
    QTest::newRow("EUC-JP punctuation between Latin words")
        << encode(QStringLiteral("Anthy、Canna 用の自家製変換辞書です。\n"), ECharacterCode::EUC)
        << ECharacterCode::EUC << true << none;
    QTest::newRow("EUC-JP common kanji") << encode(QStringLiteral("int e; // 日本語\n"), ECharacterCode::EUC)
                                         << ECharacterCode::EUC << true << none;
    QTest::newRow("EUC-JP symbols and kanji") << encode(QStringLiteral("～－①㈱髙表\n"), ECharacterCode::EUC)
                                              << ECharacterCode::EUC << true << none;
    QTest::newRow("UTF-8 two kana") << utf8("int n = 0; /* \u304b\u3089 */\n") << ECharacterCode::UTF8 << true
                                    << none;
    QTest::newRow("UTF-8 three kanji")
        << QStringLiteral("排他的").toUtf8() << ECharacterCode::UTF8 << true << none;
    // Valid UTF-8 in any script is UTF-8: modifier letters, general punctuation, Greek and Cyrillic
    // form half-width katakana and kanji in Shift_JIS.
    QTest::newRow("UTF-8 modifier letters")
        << utf8("msgid \"Hawaii\"\nmsgstr \"Hawai\u02bbi\"\nmsgid \"Niue\"\nmsgstr \"Niu\u02bbe\"\n"
                "msgid \"Tonga\"\nmsgstr \"Tonga \u02bc\u0101\"\n")
        << ECharacterCode::UTF8 << true << none;
    QTest::newRow("UTF-8 general punctuation")
        << utf8("// x\u2010y \u2026 \u2018a\u2019 \u201cb\u201d zero\u200bwidth\n") << ECharacterCode::UTF8
        << true << none;
    QTest::newRow("UTF-8 Greek") << utf8("msgstr \"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac\"\n")
                                 << ECharacterCode::UTF8 << true << none;
    QTest::newRow("UTF-8 Cyrillic menu")
        << utf8("menutrans &File\t&\u0424\u0430\u0439\u043b\n") << ECharacterCode::UTF8 << true << none;
    // Big5 whose every pair is also EUC-JP: small kana opening a word, katakana after kanji and
    // Cyrillic beside kanji keep it from being sure; ’ read as a middle dot inside Latin words is
    // no Japanese at all.
    QTest::newRow("Big5 in EUC-JP form")
        << inCode("Big5", QString::fromUtf8("msgstr \"E519: \u4e0d\u652f\u63f4\u8a72\u9078\u9805\"\n"
                                            "msgstr \"\u6e2c\u8a66 X Window \u5931\u6557\"\n"))
        << ECharacterCode::EUC << false << ECharacterCode::EUC;
    QTest::newRow("Big5 words in EUC-JP form")
        << inCode("Big5", QString::fromUtf8("msgstr \"\u4e2d\u83ef\u6c11\u570b\"\n")) << ECharacterCode::EUC
        << false << ECharacterCode::EUC;
    QTest::newRow("Big5 apostrophes")
        << inCode("Big5", QString::fromUtf8("msgstr \"Samts\u2019khe-Javakhet\u2019i\"\n"
                                            "msgstr \"Shida K\u2019 art\u2019li\"\n"))
        << none << true << none;
    // Big5 read as a few kana, as two common kanji that make no word, or as half-width katakana
    // whose only mark is the long-vowel mark (B0, a common first byte): not for sure.
    QTest::newRow("Big5 read as two kana") << inCode("Big5", QString::fromUtf8("msgstr \"\u516c\u5c3a\"\n"))
                                           << ECharacterCode::EUC << false << ECharacterCode::EUC;
    QTest::newRow("Big5 read as two common kanji")
        << inCode("Big5", QString::fromUtf8("msgstr \"Svalbard (Arctic \u5340\u57df)\"\n"))
        << ECharacterCode::EUC << false << ECharacterCode::EUC;
    QTest::newRow("Big5 read as half-width katakana")
        << inCode("Big5", QString::fromUtf8("msgstr \"\u8cfd\u666e\u52d2\u65af\"\n")) << ECharacterCode::SJIS
        << false << ECharacterCode::SJIS;
    QTest::newRow("GBK word read as half-width katakana with a sound mark")
        << inCode("GBK", QString::fromUtf8("msgstr \"\u74e6\u56fe\"\n")) << ECharacterCode::SJIS << false
        << ECharacterCode::SJIS;
    // Their Japanese counterparts: particles and okurigana around a kanji, two kana of a word.
    QTest::newRow("EUC-JP particle and okurigana")
        << encode(QStringLiteral("int n = 0; /* を返す */\n"), ECharacterCode::EUC) << ECharacterCode::EUC
        << true << none;
    QTest::newRow("EUC-JP two kana of a word")
        << encode(QStringLiteral("/* ます */\n"), ECharacterCode::EUC) << ECharacterCode::EUC << true << none;
    // Kanji-heavy Japanese with few kana (address tables) whose neighbouring kanji make Japanese words.
    QTest::newRow("EUC-JP address table")
        << encode(addresses, ECharacterCode::EUC) << ECharacterCode::EUC << true << none;
    QTest::newRow("Shift_JIS address table")
        << encode(addresses, ECharacterCode::SJIS) << ECharacterCode::SJIS << true << none;
    QTest::newRow("Shift_JIS place names")
        << encode(QStringLiteral(
                      "zipdata({\"0570001\":[1,\"浦河郡浦河町\",\"東幌別\"],\"0570011\":[1,\"浦河郡浦河町\","
                      "\"旭町\"],\"0570174\":[1,\"浦河郡浦河町\",\"上西舎\"],\"0570024\":[1,\"浦河郡浦河町\","
                      "\"築地\"],\"0570023\":[1,\"浦河郡浦河町\",\"栄丘\"],\"0570004\":[1,\"浦河郡浦河町\","
                      "\"月寒\"]})\n"),
                  ECharacterCode::SJIS)
        << ECharacterCode::SJIS << true << none;
    // Big5's commonest characters read as hiragana (中心 as いみ, a word of rare use): two kana
    // alone make a word only as a pair of frequent Japanese words.
    QTest::newRow("Big5 word read as two kana")
        << inCode("Big5", QString::fromUtf8("msgstr \"\u4e2d\u5fc3\"\n")) << ECharacterCode::EUC << false
        << ECharacterCode::EUC;
    // Kanji without kana pass only when most neighbouring pairs make words (楳今福: one of two).
    QTest::newRow("GB2312 place read as three kanji")
        << inCode("GB2312", QString::fromUtf8("msgstr \"\u9752\u6d77\u7701\"\n")) << ECharacterCode::EUC
        << false << ECharacterCode::EUC;
    // 《》 read as ゞ〃: iteration marks are no kana.
    QTest::newRow("GBK title in book brackets")
        << inCode("GBK", QString::fromUtf8("-- \u9c81\u8fc5\u300a\u5ffd\u7136\u60f3\u5230\u4e94\u300b\n"))
        << none << true << none;
    // Its half-width reading in Shift_JIS (､ﾇｻｲｾﾈｲﾄﾇｽ) is EUC-JP's pairs, no contender.
    QTest::newRow("EUC-JP particle and kanji words")
        << encode(QString::fromUtf8(cSource(QStringLiteral("/* で参照可能 */\n"))), ECharacterCode::EUC)
        << ECharacterCode::EUC << true << none;
    // Even-sized lines without a NUL: ASCII words read as kanji in UTF-16 do not outweigh kana.
    QTest::newRow("EUC-JP kana after ASCII words")
        << encode(QStringLiteral("groff_ms \\- groff ms マクロ\n"), ECharacterCode::EUC)
        << ECharacterCode::EUC << true << none;
    QTest::newRow("Shift_JIS katakana after ASCII words")
        << encode(QStringLiteral("hangman \\- hangman ゲーム\n"), ECharacterCode::SJIS)
        << ECharacterCode::SJIS << true << none;
    QTest::newRow("UTF-16LE troff with BEL delimiters")
        << encode(QStringLiteral(
                      ".ie \a\\*(f1\a\a .ds f1 \\n(.f\n.SH 名前\n"
                      "lsmod \\- Linux カーネルのモジュールの状態を表示するプログラム\n.SH 書式\n"
                      ".B lsmod\n.SH 説明\n.B lsmod\nは /proc/modules の内容を分かりやすく表示する"
                      "プログラムで、現在ロードされているカーネルモジュールを表示する。\n.SH 関連項目\n"
                      "insmod(8), modprobe(8), modinfo(8), depmod(8)\n"),
                  ECharacterCode::UTF16LE)
        << ECharacterCode::UTF16LE << true << none;
    // Two Big5 characters whose bytes are valid UTF-8 (帻y): a lone rare kanji is not sure.
    QTest::newRow("Big5 pair read as one UTF-8 kanji")
        << inCode("Big5", QString::fromUtf8("msgstr \"\u64a3\u8a9e\"\n")) << ECharacterCode::UTF8 << false
        << none;
    // An editor's test file with a NUL in it: UTF-8, though it may be binary data.
    QTest::newRow("UTF-8 with a stray NUL")
        << utf8("\" caf\u00e9 \u2026\ncall feedkeys(\"x") + QByteArray(1, '\0') + QByteArray("\")\n") +
               QByteArray("let x = 1\n").repeated(110)
        << ECharacterCode::UTF8 << false << none;
    // Input-method settings: a Japanese comment and mode strings with half-width katakana in
    // brackets. EUC-JP's katakana are two bytes each, no letter of a one-byte code standing alone
    // (looksJapanese counts only one-byte katakana alone).
    QTest::newRow("EUC-JP input-method settings")
        << encode(QString::fromUtf8(";;; -*- mode: emacs-lisp; coding: euc-jp -*-\n"
                                    ";;; 入力方式の表示を短くする設定\n"
                                    "(setq a-kakutei-mode \"確[ｱ]\")\n(setq a-henkan-mode \"変[ｶ]\")\n"
                                    "(setq a-abbrev-mode \"[aA]\")\n(setq a-zenkaku-mode \"全[Ａ]\")\n"),
                  ECharacterCode::EUC)
        << ECharacterCode::EUC << true << none;
    // Without kana the kanji and katakana read as half-width katakana and kanji in Shift_JIS too.
    QTest::newRow("EUC-JP input-method settings without kana")
        << encode(QString::fromUtf8(";; 漢字変換\n(setq x-kakutei \"確[ｱ]\")\n(setq x-henkan \"変[ｱ]\")\n"),
                  ECharacterCode::EUC)
        << ECharacterCode::EUC << false << ECharacterCode::EUC;
    // Short expressions of kanji of the second level, no kana, most neighbouring pairs words
    // (manyJapaneseWords, in looksJapanese and typicalJapanese).
    QTest::newRow("EUC-JP phrase dictionary")
        << encode(QString::fromUtf8("export const idioms: string[] = [\n"
                                    "  \"曖昧模糊\", \"阿鼻叫喚\", \"唯唯諾諾\", \"鬼哭啾啾\", \"侃侃諤諤\",\n"
                                    "  \"喧喧囂囂\", \"魑魅魍魎\", \"臥薪嘗胆\", \"胡蝶之夢\", \"櫛風沐雨\",\n"
                                    "  \"蓬頭垢面\", \"韋編三絶\", \"咄咄怪事\", \"跋扈跳梁\", \"輾転反側\",\n"
                                    "  \"嚢中之錐\", \"狡兎三窟\", \"牽強付会\", \"蟷螂之斧\", \"泥中之蓮\",\n];\n"),
                  ECharacterCode::EUC)
        << ECharacterCode::EUC << true << none;
    // Old and new forms of kanji, a pair a line, apart or side by side: nothing makes a word, and
    // nothing is out of place either (noJapanese: shortRunsClean).
    QTest::newRow("EUC-JP kanji variants apart")
        << encode(QString::fromUtf8("亞 亜\n惡 悪\n壓 圧\n圍 囲\n醫 医\n榮 栄\n驛 駅\n圓 円\n櫻 桜\n假 仮\n"),
                  ECharacterCode::EUC)
        << ECharacterCode::EUC << false << ECharacterCode::EUC;
    QTest::newRow("EUC-JP kanji variants side by side")
        << encode(QString::fromUtf8("國国\n學学\n體体\n廣広\n變変\n舊旧\n當当\n與与\n數数\n實実\n團団\n對対\n"),
                  ECharacterCode::EUC)
        << ECharacterCode::EUC << false << ECharacterCode::EUC;
    // Under a heading of kanji without kana: its longer run makes Japanese words (shortRunsClean).
    QTest::newRow("EUC-JP kanji variants under a heading")
        << encode(QString::fromUtf8("# 異体字辞書\n舊 旧\n號 号\n晝 昼\n黨 党\n鐵 鉄\n燈 灯\n讀 読\n賣 売\n"
                                    "戀 恋\n齒 歯\n處 処\n濱 浜\n"),
                  ECharacterCode::EUC)
        << ECharacterCode::EUC << false << ECharacterCode::EUC;
    // Mode strings of half-width katakana only: EUC-JP's two bytes each read as Shift_JIS kanji of
    // the one lead byte 8E (halfWidthInEuc).
    QTest::newRow("EUC-JP half-width katakana mode strings")
        << encode(QString::fromUtf8("(defvar my-ime-latin-string \"[ｱ]\")\n"
                                    "(defvar my-ime-kana-string \"[ｶﾅ]\")\n"
                                    "(defvar my-ime-wide-string \"[ﾜ]\")\n"),
                  ECharacterCode::EUC)
        << ECharacterCode::EUC << false << ECharacterCode::EUC;
    // Big5's commonest characters read as kana, Greek, Cyrillic and kanji, each alone: no evidence
    // of Japanese (otherCodesAlike: eachAlone). With trail bytes below A1 the table is no EUC-JP
    // at all.
    QTest::newRow("Big5 frequency table valid in EUC-JP")
        << frequencyTable("Big5", QString::fromUtf8("我有中國說那生著學對裡麼心天而都日還成當手用方本見公老動"))
        << ECharacterCode::EUC << false << ECharacterCode::EUC;
    QTest::newRow("Big5 frequency table")
        << frequencyTable("Big5", QString::fromUtf8("的一是不了人我在有他這中大來上國個到說們為子和你地出道也時年"))
        << none << true << none;
    // Short files that read two ways: the right code, or uncertain (halfWidthOnly: onlyWords;
    // latinInUtf8: lettersAlone; the UTF-16 weighing of a clean byte reading).
    QTest::newRow("EUC-JP place name read as half-width katakana")
        << encode(QStringLiteral("// 名古屋\n"), ECharacterCode::EUC) << ECharacterCode::EUC << false
        << ECharacterCode::EUC;
    QTest::newRow("EUC-JP kanji read as a UTF-8 letter")
        << encode(QStringLiteral("// 誰\n"), ECharacterCode::EUC) << ECharacterCode::UTF8 << false
        << ECharacterCode::EUC;
    QTest::newRow("Shift_JIS word read as UTF-16")
        << encode(QStringLiteral("msgstr \"福岡\"\n"), ECharacterCode::SJIS) << ECharacterCode::SJIS << false
        << ECharacterCode::SJIS;
    QTest::newRow("Shift_JIS kanji read as UTF-16")
        << encode(QStringLiteral("// 誰\n"), ECharacterCode::SJIS) << ECharacterCode::UTF16BE << false
        << ECharacterCode::SJIS;
    QTest::newRow("GBK") << inCode("GBK", chinese) << none << true << none;
    QTest::newRow("Big5") << inCode("Big5", traditional) << none << true << none;
    QTest::newRow("EUC-KR") << inCode("EUC-KR", korean) << none << true << none;
}

void TestCertainty::rules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ECharacterCode, code);
    QFETCH(bool, certain);
    QFETCH(ECharacterCode, from);
    QVERIFY(!bytes.isEmpty());

    // The library: the code number (9 for unknown) and the guess text.
    const Detection found = detectBytes(bytes);
    QCOMPARE(found.code, code);
    QCOMPARE(found.certain, certain);
    QCOMPARE(found.alternatives.isEmpty(), certain);
    QCOMPARE(detectCharacterCodeOfBytes(bytes), static_cast<int>(code));

    // convertFile: a file the guess is sure of converts; an unknown or uncertain one is refused
    // and left byte for byte, unless its code is named.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.c");
    QVERIFY(put(path, bytes));
    const ConversionRequest toUtf16{
        ECharacterCode::UTF16LE, ELineFeedCode::KEEP, EBomChoice::Add, std::nullopt, {}};
    const ConversionResult result = convertFile(path, toUtf16);
    if (code == ECharacterCode::UNKNOWN) {
        QCOMPARE(result.refusal, ERefusal::UnknownCode);
    } else if (!certain) {
        // The refusal carries the readings, its guess first.
        QCOMPARE(result.refusal, ERefusal::Uncertain);
        QCOMPARE(result.source.code, code);
        QCOMPARE(result.source.alternatives, found.alternatives);
    } else {
        QCOMPARE(result.refusal, ERefusal::None);
        QCOMPARE(result.source.code, code);
        return;
    }
    QCOMPARE(readAllBytes(path), bytes);
    if (from == ECharacterCode::UNKNOWN)
        return;
    ConversionRequest named = toUtf16;
    named.from = from;
    const ConversionResult converted = convertFile(path, named);
    QCOMPARE(converted.refusal, ERefusal::None);
    QCOMPARE(converted.source.code, from);
    QCOMPARE(readAllBytes(path),
             QByteArray("\xFF\xFE") + encode(decode(bytes, from), ECharacterCode::UTF16LE));
}

// Bytes invalid in the named code are refused with the offset of the first one.
void TestCertainty::wrongSourceCode()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.c");
    const QByteArray euc = encode(QStringLiteral("int n; // 設定ファイルを読み込む\n"), ECharacterCode::EUC);
    QVERIFY(put(path, euc));
    const ConversionResult r = convertFile(
        path, ConversionRequest{
                  ECharacterCode::SJIS, ELineFeedCode::LF, EBomChoice::Remove, ECharacterCode::UTF8, {}});
    QCOMPARE(r.refusal, ERefusal::Invalid);
    QCOMPARE(readAllBytes(path), euc);
    // ASCII holds no escape sequence: ISO-2022-JP named as ASCII is not read as kanji.
    const QByteArray jis = encode(QStringLiteral("int n; // 設定\n"), ECharacterCode::JIS);
    QVERIFY(put(path, jis));
    const ConversionResult ascii = convertFile(
        path, ConversionRequest{
                  ECharacterCode::UTF8, ELineFeedCode::LF, EBomChoice::Remove, ECharacterCode::ASCII, {}});
    QCOMPARE(ascii.refusal, ERefusal::Invalid);
    QCOMPARE(readAllBytes(path), jis);
}

QTEST_APPLESS_MAIN(TestCertainty)
#include "tst_certainty.moc"
