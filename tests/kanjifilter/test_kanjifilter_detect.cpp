// Guessing: every text written in every code must be guessed as that code.
#include "kf.h"
#include "kftest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace kftest;

namespace {

QString cpp(const QString& line)
{
    return QStringLiteral("#include <cstdio>\n\nint main()\n{\n    %1\n    return 0;\n}\n").arg(line);
}

// Adds one row per form that can hold the text.
void addForms(const QString& label, const QString& text)
{
    for (const Form& f : forms()) {
        bool ok = false;
        const QByteArray bytes = write(f, text, &ok);
        if (ok)
            QTest::newRow(qPrintable(label + "/" + f.name)) << bytes << f.code;
    }
}

// The guess of the wider vector paths or of the portable one, field by field.
QString guessed(const QByteArray& bytes, bool wide)
{
    kf::allowWideVectors(wide);
    const kf::Guess g = kf::guess(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    kf::allowWideVectors(true);
    return QString::fromStdString(kf::guessText(g)) +
           QString(" code=%1 unknown=%2 certain=%3 others=%4 otherUnknown=%5 sevenBit=%6 escape=%7 first=%8")
               .arg(int(g.code))
               .arg(g.unknown)
               .arg(g.certain)
               .arg(g.others)
               .arg(g.otherUnknown)
               .arg(g.sevenBit)
               .arg(g.escape)
               .arg(qint64(g.firstInvalid));
}

} // namespace

class TestKanjiFilterDetect : public QObject
{
    Q_OBJECT

private slots:
    void authored_data();
    void authored();
    void corpus_data();
    void corpus() { authored(); }
    void sevenBit_data();
    void sevenBit();
    void lineFeedCounts_data();
    void lineFeedCounts();
    void firstInvalid_data();
    void firstInvalid();
    void vectorPaths_data();
    void vectorPaths();
    void vectorPairs_data();
    void vectorPairs();
};

void TestKanjiFilterDetect::authored_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");
    const QList<QPair<QString, QString>> texts = {
        {"cpp-word-hyouji", cpp("puts(\"x\"); // 表示")},
        {"cpp-word-tesuto", cpp("puts(\"x\"); // テスト")},
        {"cpp-word-halfwidth", cpp("puts(\"x\"); // ｱｲｳ")},
        {"cpp-word-halfwidth-voiced", cpp("int n = 0; // ﾃﾞｰﾀ")},
        {"cpp-word-kanji", cpp("int n = 0; // 漢字")},
        {"cpp-word-5c", cpp("int n = 0; // ソース")},
        {"cpp-comment-line", cpp("int n = 0; // 設定ファイルを読み込んで、画面に表示する。")},
        {"cpp-cp932-only", cpp("int n = 0; // ①番目の㈱と髙橋さん～")},
        {"cpp-halfwidth-line", cpp("int n = 0; // ｾｯﾃｲ ﾌｧｲﾙ ｦ ﾖﾐｺﾑ")},
        {"mail", "Subject: meeting\nFrom: a@example.com\n\nこんにちは。\n明日の会議は十時からです。\n"
                 "よろしくお願いします。\n"},
        {"file-hyouji", "表示"},
        {"file-tesuto", "テスト"},
        {"file-halfwidth", "ｱｲｳ"},
        {"file-nihongo", "日本語"},
        {"file-namae", "名前"},
        {"file-5c", "表能ソ"},
        // Terminal colour sequences (ESC [ ... m) are text too; in UTF-16 the bytes of 家族の文字
        // happen to be valid Shift_JIS, with the NUL bytes read as ASCII.
        {"ansi-kanji", "echo \"\x1b[31m家族の文字\x1b[0m\"\n"},
        {"ansi-script", "#!/bin/sh\necho \"\x1b[31mエラー\x1b[0m: 設定ファイルがありません\"\n"},
        {"prose",
         "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
         "ニャーニャー泣いていた事だけは記憶している。"},
    };
    for (const auto& t : texts)
        addForms(t.first, t.second);
}

void TestKanjiFilterDetect::authored()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    const Result r = guess(bytes);
    QCOMPARE(r.code, code);
    static const char* const names[] = {"Shift_JIS", "EUC-JP",   "ISO-2022-JP",
                                        "UTF-8",     "UTF-16LE", "UTF-16BE"};
    QCOMPARE(r.name, QString(names[code]));
}

void TestKanjiFilterDetect::corpus_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");
    const QDir dir(KF_TEST_DATA "/manpages-ja");
    const QStringList pages = dir.entryList(QDir::Files, QDir::Name);
    QVERIFY(pages.size() >= 50);
    const QRegularExpression japanese(QStringLiteral("[\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}]{2,4}"));
    for (const QString& page : pages) {
        QFile f(dir.filePath(page));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        addForms(page, text);
        // Small pieces of real text: one comment line, one word in code, one word alone.
        const QStringList lines = text.split('\n');
        for (const QString& line : lines) {
            if (!line.startsWith('.') && line.count(japanese) >= 2) {
                addForms(page + "/line", cpp("int n = 0; // " + line.trimmed()));
                break;
            }
        }
        QStringList words;
        for (auto it = japanese.globalMatch(text); it.hasNext();)
            words << it.next().captured();
        if (!words.isEmpty()) {
            addForms(page + "/word", cpp("int n = 0; // " + words[words.size() / 2]));
            addForms(page + "/one-word", words[words.size() / 3]);
        }
    }
}

void TestKanjiFilterDetect::sevenBit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QByteArray() << "ASCII";
    QTest::newRow("code") << QByteArray("int main() { return 0; }\r\n") << "ASCII";
    QTest::newRow("one letter") << QByteArray("a") << "ASCII";
    QTest::newRow("short words") << QByteArray("TODO") << "ASCII";
    // Its bytes are also two rare kanji in UTF-16BE, but the line ends make it ASCII lines.
    QTest::newRow("lines ending in CR") << QByteArray("a\rb\r") << "ASCII";
    QTest::newRow("iso-2022-jp") << QByteArray("\x1b$B$3$s$K$A$O\x1b(B\n") << "ISO-2022-JP";
    // Only an ESC followed by a byte 20-2F has the shape of an ISO-2022 designation.
    QTest::newRow("colour escape") << QByteArray("\x1b[1mbold\x1b[0m\n") << "ASCII";
    QTest::newRow("colour script")
        << QByteArray("#!/bin/sh\necho \"\x1b[31mred\x1b[0m and \x1b[1;32mgreen\x1b[0m\"\n") << "ASCII";
    QTest::newRow("esc at end") << QByteArray("abc\x1b") << "ASCII";
    QTest::newRow("designation after stray esc") << QByteArray("\x1b\x1b$B$3\x1b(B\n") << "ISO-2022-JP";
    QTest::newRow("colour and designation") << QByteArray("\x1b[31m\x1b$B$3\x1b(B\x1b[0m\n") << "ISO-2022-JP";
    // Not ISO-2022-JP's own (GB 2312), but never to be read as ASCII.
    QTest::newRow("other designation") << QByteArray("\x1b$A::\x1b(B\n") << "ISO-2022-JP";
}

void TestKanjiFilterDetect::sevenBit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    const Result r = guess(bytes);
    QCOMPARE(r.code, int(NKF_JIS));
    QCOMPARE(r.name, name);
}

void TestKanjiFilterDetect::lineFeedCounts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("lf");
    QTest::addColumn<int>("crlf");
    QTest::addColumn<int>("cr");
    // Lines of 1 to 9 bytes put the line feeds at every offset of an 8-byte block.
    for (int len = 1; len <= 9; ++len) {
        QByteArray crlf, mixed;
        for (int i = 0; i < 40; ++i) {
            crlf += QByteArray(len, 'x') + "\r\n";
            mixed += QByteArray(len, 'y') + (i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r" : "\r\n");
        }
        QTest::newRow(qPrintable(QString("crlf-%1").arg(len))) << crlf << 0 << 40 << 0;
        QTest::newRow(qPrintable(QString("mixed-%1").arg(len))) << mixed << 14 << 13 << 13;
        QTest::newRow(qPrintable(QString("mixed-kanji-%1").arg(len)))
            << QByteArray("\x95\x5c\x8e\xa6\r\n") + mixed << 14 << 14 << 13;
    }
    QTest::newRow("utf16le") << QByteArray("a\0\r\0\n\0b\0\r\0c\0\n\0", 14) << 1 << 1 << 1;
    QTest::newRow("cr at end") << QByteArray("abc\r") << 0 << 0 << 1;
}

void TestKanjiFilterDetect::lineFeedCounts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, lf);
    QFETCH(int, crlf);
    QFETCH(int, cr);
    const kf::Guess g = kf::guess(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    QCOMPARE(int(g.lineFeeds.lf), lf);
    QCOMPARE(int(g.lineFeeds.crlf), crlf);
    QCOMPARE(int(g.lineFeeds.cr), cr);
    QCOMPARE(g.size, uint64_t(bytes.size()));
}

void TestKanjiFilterDetect::firstInvalid_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<int>("firstInvalid");
    bool ok;
    const QString prose = "設定ファイルを読み込んで、画面に表示します。\n";
    const QByteArray sjis = encode("windows-31j", prose, &ok);
    const QByteArray utf8 = encode("UTF-8", prose, &ok);
    QTest::newRow("valid sjis") << sjis << int(NKF_SJIS) << false << -1;
    QTest::newRow("sjis cut lead") << sjis + sjis + "\x82" << int(NKF_SJIS) << false << 2 * sjis.size();
    // A0 of ム breaks Shift_JIS at once while UTF-8 leads; the Shift_JIS text after it then breaks
    // UTF-8 again and again, so Shift_JIS with its one error wins.
    QTest::newRow("utf8 opening, sjis after")
        << encode("UTF-8", "// ム\n", &ok) + sjis + sjis << int(NKF_SJIS) << false << 5;
    QTest::newRow("utf8 bom") << "\xEF\xBB\xBF" + utf8 << int(NKF_UTF8) << true << -1;
    QTest::newRow("utf8 bom broken") << "\xEF\xBB\xBF" + utf8 + "\xE3\x81" + utf8 << int(NKF_UTF8) << true
                                     << 3 + utf8.size();
    QTest::newRow("utf16be bom") << QByteArray("\xFE\xFF\x30\x42", 4) << int(NKF_UTF16BE) << true << -1;
    QTest::newRow("utf16le lone surrogate")
        << QByteArray("\xFF\xFE\x41\x00\x00\xD8\x41\x00", 8) << int(NKF_UTF16LE) << true << 4;
    // Text in a byte code never holds NUL.
    QTest::newRow("sjis with nul") << sjis + QByteArray(1, '\0') + sjis << int(NKF_SJIS) << false
                                   << sjis.size();
    QTest::newRow("ascii with nul") << QByteArray("int n;\0\n", 8) << int(NKF_JIS) << false << 6;
    // UTF-16LE of echo "家族の文字" with a BEL (07) before it: one control in 14 units is too many
    // for UTF-16 text, and its bytes are valid Shift_JIS but for the NUL bytes.
    QTest::newRow("utf16 bytes with a bell, read bytewise")
        << QByteArray("\x07\x00"
                      "e\0c\0h\0o\0 \0\"\0\xb6\x5b\xcf\x65\x6e\x30\x87\x65\x57\x5b\"\0\n\0",
                      28)
        << int(NKF_SJIS) << false << 1;
}

void TestKanjiFilterDetect::firstInvalid()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    QFETCH(bool, bom);
    QFETCH(int, firstInvalid);
    const kf::Guess g = kf::guess(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    QCOMPARE(int(g.code), code);
    QCOMPARE(g.bom, bom);
    QCOMPARE(int(g.firstInvalid), firstInvalid);
}

// The wider vector paths step over blocks of 32 bytes: whatever ends a block's run (a bad byte, a
// control byte, a cut character, a line end) is put at every offset of two blocks and beyond, and
// each guess must be the portable path's, field by field.
void TestKanjiFilterDetect::vectorPaths_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<bool>("cut"); // the input ends at the offset instead
    bool ok;
    // Over 1024 bytes of kana, so that UTF-8 goes on alone before the body.
    const QByteArray kana = encode("UTF-8", QString(400, QChar(0x3042)), &ok);
    const QByteArray utf8Body =
        encode("UTF-8", "int n; // 設定ファイルを読み込む\nx = \"表示\";\r\n𠀋ü", &ok).repeated(3);
    const QByteArray sjisBody =
        encode("windows-31j", "int n; // 設定ファイルを読み込む ｶﾀｶﾅ\r\n", &ok).repeated(3);
    const QByteArray utf16le = encode("UTF-16LE", "a = 1; // 漢字\r\nb\rc\n", &ok).repeated(4);
    const QByteArray utf16be = encode("UTF-16BE", "a = 1; // 漢字\r\nb\rc\n", &ok).repeated(4);
    const QByteArray jis = encode("ISO-2022-JP", "int n; // 設定ファイル\r\nx = 1;\n", &ok).repeated(6);
    QTest::newRow("jis designation") << QByteArray() << jis << QByteArray("\x1B(J") << false;
    QTest::newRow("jis bad escape") << QByteArray() << jis << QByteArray("\x1B$Z") << false;
    QTest::newRow("jis four-byte designation") << QByteArray() << jis << QByteArray("\x1B$(D") << false;
    QTest::newRow("jis escape cut short") << QByteArray() << jis << QByteArray("\x1B\x1B$B") << false;
    QTest::newRow("jis nul") << QByteArray() << jis << QByteArray(1, '\0') << false;
    QTest::newRow("jis eight-bit byte") << QByteArray() << jis << QByteArray("\xA4") << false;
    QTest::newRow("jis cut") << QByteArray() << jis << QByteArray() << true;
    QTest::newRow("utf8 bad byte") << kana << utf8Body << QByteArray("\xFF") << false;
    QTest::newRow("utf8 lone continuation") << kana << utf8Body << QByteArray("\x80") << false;
    QTest::newRow("utf8 surrogate") << kana << utf8Body << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("utf8 overlong") << kana << utf8Body << QByteArray("\xE0\x80\xAF") << false;
    QTest::newRow("utf8 beyond U+10FFFF") << kana << utf8Body << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::newRow("utf8 control byte") << kana << utf8Body << QByteArray("\x01") << false;
    QTest::newRow("utf8 escape") << kana << utf8Body << QByteArray("\x1B[0m") << false;
    QTest::newRow("utf8 nul") << kana << utf8Body << QByteArray(1, '\0') << false;
    QTest::newRow("utf8 line end") << kana << utf8Body << QByteArray("\r") << false;
    QTest::newRow("utf8 cut") << kana << utf8Body << QByteArray() << true;
    QTest::newRow("utf8 bom cut") << "\xEF\xBB\xBF" + utf8Body << utf8Body << QByteArray() << true;
    QTest::newRow("utf8 bom bad byte")
        << "\xEF\xBB\xBF" + utf8Body << utf8Body << QByteArray("\xC0") << false;
    QTest::newRow("short utf8") << QByteArray() << utf8Body << QByteArray() << true;
    QTest::newRow("sjis line ends") << QByteArray() << sjisBody << QByteArray("\r") << false;
    QTest::newRow("sjis cut") << QByteArray() << sjisBody << QByteArray() << true;
    // Over 1024 bytes of comments, so that Shift_JIS or EUC-JP goes on alone before the body: its
    // blocks tell pairs by their bytes, some rows by the table, and stop at anything else.
    const QString comment = "// 合計を計算する。負の値は無視しない。\n";
    const QByteArray sjisHead = encode("windows-31j", comment.repeated(30), &ok);
    const QByteArray eucHead = encode("EUC-JP", comment.repeated(30), &ok);
    const QByteArray eucBody = encode("EUC-JP", "int n; // 設定ファイルを読み込む ｶﾀｶﾅ\r\n", &ok).repeated(3);
    const struct
    {
        const char* name;
        QByteArray inserted;
    } sjisInserted[] = {
        {"line end", "\r"},
        {"control byte", "\x01"},
        {"nul", QByteArray(1, '\0')},
        {"byte opening nothing", "\xA0"},
        {"lead of no row", "\x85\x40"},
        {"gap in the kana row", "\x82\x40"},
        {"gap in a kanji row", "\x98\x73"},
        {"first byte before its row", "\x88\x9E"},
        {"second byte 7F", "\x81\x7F"},
        {"row from the table", "\x87\x40"},
        {"second byte 5C", "\x95\x5C"},
        {"half-width katakana", "\xB1"},
    };
    for (const auto& row : sjisInserted)
        QTest::newRow(qPrintable(QString("sjis alone, ") + row.name))
            << sjisHead << sjisBody << row.inserted << false;
    QTest::newRow("sjis alone, cut") << sjisHead << sjisBody << QByteArray() << true;
    const struct
    {
        const char* name;
        QByteArray inserted;
    } eucInserted[] = {
        {"line end", "\r"},
        {"control byte", "\x01"},
        {"lone first byte", "\xA1"},
        {"byte FF", "\xFF"},
        {"row of nothing", "\xA9\xA1"},
        {"beyond the hiragana", "\xA4\xF4"},
        {"gap in a kanji row", "\xCF\xD4"},
        {"half-width katakana out of range", "\x8E\xE0"},
        {"row from the table", "\xAD\xA1"},
        {"three bytes", "\x8F\xB0\xA1"},
    };
    for (const auto& row : eucInserted)
        QTest::newRow(qPrintable(QString("euc alone, ") + row.name))
            << eucHead << eucBody << row.inserted << false;
    QTest::newRow("euc alone, cut") << eucHead << eucBody << QByteArray() << true;
    QTest::newRow("ascii line ends") << QByteArray() << QByteArray("ab\r\ncd\n\re\tf\r").repeated(10)
                                     << QByteArray("\r\n") << false;
    // The line ends are counted with the search for the NUL bytes of UTF-16 in the first 4096.
    QTest::newRow("nul about byte 4096")
        << QByteArray(4090, 'a') + '\n'
        << QByteArray("ab\ncd\n").repeated(12) << QByteArray(1, '\0') << false;
    QTest::newRow("line ends about byte 4096")
        << QByteArray(4090, 'a') << QByteArray("ab\ncd\n").repeated(12) << QByteArray("\r") << false;
    QTest::newRow("utf16le line ends") << QByteArray("\xFF\xFE") << utf16le << QByteArray("\r\0", 2) << false;
    QTest::newRow("utf16le cut") << QByteArray() << utf16le << QByteArray() << true;
    QTest::newRow("utf16be line ends") << QByteArray("\xFE\xFF") << utf16be << QByteArray("\0\r", 2) << false;
    // Without a BOM the reading is scored, unit by unit or a block at a time.
    QTest::newRow("utf16le half-width katakana")
        << QByteArray() << utf16le << QByteArray("\x71\xFF\x9E\xFF") << false;
    QTest::newRow("utf16le surrogate pair")
        << QByteArray() << utf16le << QByteArray("\x40\xD8\x0B\xDC") << false;
    QTest::newRow("utf16le lone surrogate") << QByteArray() << utf16le << QByteArray("\x40\xD8") << false;
    QTest::newRow("utf16le control") << QByteArray() << utf16le << QByteArray("\x07\0", 2) << false;
    QTest::newRow("utf16le nul") << QByteArray() << utf16le << QByteArray("\0\0", 2) << false;
    QTest::newRow("utf16le user-defined")
        << QByteArray() << utf16le << QByteArray("\x00\xE0\x01\xE0") << false;
    // Four ASCII units to one of half a unit's score: the average is the least UTF-16 text without a
    // BOM may have, so that a point more or less in any block changes the guess.
    const QByteArray bar = encode("UTF-16LE", QString("abcd\u00B7").repeated(40), &ok);
    QTest::newRow("utf16le at the bar, cut") << QByteArray() << bar << QByteArray() << true;
    QTest::newRow("utf16le at the bar, ASCII") << QByteArray() << bar << QByteArray("a\0", 2) << false;
    QTest::newRow("utf16le at the bar, user-defined")
        << QByteArray() << bar << QByteArray("\x00\xE0") << false;
    // Blocks score kanji from below (half a unit) and take the reading again exactly when that
    // stays below the bar: common kanji between ASCII letters reach it only when taken exactly, in
    // a file too large to be weighed against a byte reading.
    const QByteArray kanji = encode("UTF-16LE", QString("ab\u65E5").repeated(200), &ok);
    QTest::newRow("utf16le kanji from below") << QByteArray() << kanji << QByteArray("\x00\xE0") << false;
    QTest::newRow("utf16be half-width katakana")
        << QByteArray() << utf16be << QByteArray("\xFF\x71") << false;
    QTest::newRow("utf16be cut") << QByteArray() << utf16be << QByteArray() << true;
}

void TestKanjiFilterDetect::vectorPaths()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, inserted);
    QFETCH(bool, cut);
    if (!kf::wideVectors())
        QSKIP("no wider vector instructions here: the portable path is the only one");
    for (int at = 0; at <= qMin(body.size(), 2 * 32 + 8); ++at) {
        const QByteArray bytes = cut ? head + body.left(at) : head + body.left(at) + inserted + body.mid(at);
        QCOMPARE(guessed(bytes, true), guessed(bytes, false));
    }
}

// The blocks of Shift_JIS and EUC-JP read alone tell most pairs by their bytes: every pair of
// bytes put in the body is guessed as the portable path guesses it.
void TestKanjiFilterDetect::vectorPairs_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    bool ok;
    const QString comment = "// 合計を計算する。負の値は無視しない。\n";
    const QString line = "int n; // 設定ファイルを読み込む ｶﾀｶﾅ\r\n";
    QTest::newRow("sjis") << encode("windows-31j", comment.repeated(30), &ok)
                          << encode("windows-31j", line.repeated(3), &ok);
    QTest::newRow("euc") << encode("EUC-JP", comment.repeated(30), &ok)
                         << encode("EUC-JP", line.repeated(3), &ok);
}

void TestKanjiFilterDetect::vectorPairs()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    if (!kf::wideVectors())
        QSKIP("no wider vector instructions here: the portable path is the only one");
    for (int first = 0x80; first <= 0xFF; ++first) {
        for (int second = 0x40; second <= 0xFF; ++second) {
            const QByteArray pair = QByteArray(1, char(first)) + char(second);
            const QByteArray bytes = head + body.left(40) + pair + body.mid(40);
            const QString wide = guessed(bytes, true);
            if (wide != guessed(bytes, false))
                QCOMPARE(wide + " " + pair.toHex(), guessed(bytes, false) + " " + pair.toHex());
        }
    }
}

QTEST_APPLESS_MAIN(TestKanjiFilterDetect)
#include "test_kanjifilter_detect.moc"
