// Conversion through the C interface: lossless round trips, refusals, buffer limits, options.
#include "kftest.h"

#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

using namespace kftest;

namespace {

// The output side of a Form: the option that asks for a code, the ICU converter that reads the
// result back, and the BOM expected in front of it.
struct Target
{
    // Empty for ISO-2022-JP, which is what the filter writes when no option names a code.
    const char* option;
    const char* converter;
    // Checked at the start of the output and cut off before decoding, so it never shows up in the
    // decoded text.
    QByteArray bom;
    // Marks the target with the smallest character set, so that roundTrip_data can leave out texts
    // it cannot hold.
    bool jis;
};

// The UTF options come in pairs: the one ending in an extra 0 writes the same code without a BOM.
const QList<Target>& targets()
{
    static const QList<Target> all = {
        {"-s", "windows-31j", {}, false},  {"-e", "euc-jp-2007", {}, false},
        {"", "ISO-2022-JP", {}, true},     {"-w8", "UTF-8", "\xEF\xBB\xBF", false},
        {"-w80", "UTF-8", {}, false},      {"-w16L", "UTF-16LE", "\xFF\xFE", false},
        {"-w16L0", "UTF-16LE", {}, false}, {"-w16B", "UTF-16BE", "\xFE\xFF", false},
        {"-w16B0", "UTF-16BE", {}, false},
    };
    return all;
}

// Works out the text a conversion should give for a line feed option, independently of the filter.
// With -Lw, "a\r\nb\rc" first becomes "a\nb\nc" and then "a\r\nb\r\nc".
QString withLineFeeds(QString text, const QString& lf)
{
    // Without an option the line ends stay as they are, mixed ones included.
    if (lf.isEmpty())
        return text;
    const QString target = lf == "-Lu" ? "\n" : lf == "-Lw" ? "\r\n" : "\r";
    // The pairs must go first. Replacing the lone CR first would turn each CR LF into two line
    // ends.
    text.replace("\r\n", "\n").replace('\r', '\n');
    return text.replace('\n', target);
}

// fromHex passes over characters that are not hex digits, so a mistyped digit changes the bytes
// without an error.
QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

} // namespace

// The options and the last guess stay behind the C interface from one call to the next. The tests
// therefore set their own options before converting, most of them through run, and read the guess
// before another conversion replaces it. The _data slots build the inputs and the expected
// results, so new cases usually need no new test code.
class TestKanjiFilterConvert : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void longText_data();
    void longText();
    void asciiUnchanged_data();
    void asciiUnchanged();
    void knownBytes_data();
    void knownBytes();
    void refused_data();
    void refused();
    void capacity_data();
    void capacity();
    void emptyInput();
    void options_data();
    void options();
    void guessText_data();
    void guessText();
    void guessAlone_data();
    void guessAlone();
    void concurrentCalls();
};

// Crosses texts, source forms, targets and line feeds, and names each row after all four so that a
// failure tells which combination broke.
void TestKanjiFilterConvert::roundTrip_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("sourceCode");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("bom");
    QTest::addColumn<QString>("converter");
    // The prose mixes the three kinds of line end and has characters such as 表, 955C in Shift_JIS,
    // whose second byte is an ASCII backslash. The second text has NEC and IBM characters and
    // half-width kana, and the third is very short and has no line end.
    const QList<QPair<QString, QString>> texts = {
        {"prose", "// 設定ファイルを読み込む。\r\nint n = 0; /* 表示 */\nソース能力\r～－\n"},
        {"cp932", "①番目の㈱、髙橋さん\r\nｾｯﾃｲ ﾌｧｲﾙ\n"},
        {"short", "テスト"},
    };
    const QStringList lineFeeds = {"", "-Lu", "-Lw", "-Lm"};
    for (const auto& t : texts) {
        for (const Form& f : forms()) {
            bool ok = false;
            const QByteArray input = write(f, t.second, &ok);
            if (!ok)
                continue; // texts beyond JIS X 0208 have no ISO-2022-JP form
            for (const Target& target : targets()) {
                if (target.jis && !encode("ISO-2022-JP", t.second, &ok).size())
                    continue;
                // Left out by name as well, because the filter refuses ① and half-width kana for
                // ISO-2022-JP, as refused_data shows, whatever ICU's converter makes of them.
                if (target.jis && t.first == "cp932")
                    continue;
                for (const QString& lf : lineFeeds) {
                    // Either half may be empty, and trimming removes the space that is left over.
                    const QString options = (QString(target.option) + " " + lf).trimmed();
                    QTest::newRow(qPrintable(QString("%1/%2/%3").arg(t.first, f.name, options)))
                        << input << f.code << options << withLineFeeds(t.second, lf) << target.bom
                        << QString(target.converter);
                }
            }
        }
    }
}

void TestKanjiFilterConvert::roundTrip()
{
    QFETCH(QByteArray, input);
    QFETCH(int, sourceCode);
    QFETCH(QString, options);
    QFETCH(QString, expected);
    QFETCH(QByteArray, bom);
    QFETCH(QString, converter);
    const Result r = run(options.toUtf8().constData(), input);
    // The guess is checked first, since a wrong source code would explain any failure that
    // follows.
    QCOMPARE(r.code, sourceCode);
    QCOMPARE(r.status, int(NKF_OK));
    QVERIFY(r.out.startsWith(bom));
    bool ok = false;
    // The decoder is strict, so ok turns false on bytes that are not valid in the target code, and
    // damage cannot hide behind replacement characters.
    const QString decoded = decode(converter.toUtf8().constData(), r.out.mid(bom.size()), &ok);
    QVERIFY(ok);
    QCOMPARE(decoded, expected);
}

void TestKanjiFilterConvert::longText_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("bom");
    QTest::addColumn<QString>("converter");
    // Text moves through a conversion in pieces of 16 Ki units: the padding puts a CR LF pair, a
    // lone CR and a kanji across the first boundary, the repeats put the rest anywhere.
    const QStringList lineFeeds = {"", "-Lw"};
    for (int shift = 0; shift < 4; ++shift) {
        // The repeated part is 12 units, so with no shift the text has 16382 + 14400 = 30782
        // units, one full piece of 16384 and most of a second. Where two repeats meet, a lone CR
        // stands before a CR LF, which must count as two line ends.
        const QString text = QString(16382 - shift, 'x') + QString("\r\n設定ファイル。\n値\r").repeated(1200);
        for (const Form& f : forms()) {
            // Four of the nine forms, to keep the number of long conversions down: two byte codes,
            // one of them with escapes, and two Unicode forms, one of them with a BOM.
            if (!QByteArray("sjis jis utf8bom utf16be").split(' ').contains(f.name))
                continue;
            bool ok = false;
            const QByteArray input = write(f, text, &ok);
            // The text stays within JIS X 0208, so each of these forms must be able to hold it. A
            // failure here means the text was changed, not the filter.
            QVERIFY(ok);
            for (const Target& target : targets()) {
                for (const QString& lf : lineFeeds) {
                    const QString options = (QString(target.option) + " " + lf).trimmed();
                    QTest::addRow("%d/%s/%s", shift, f.name, qPrintable(options))
                        << input << options << withLineFeeds(text, lf) << target.bom
                        << QString(target.converter);
                }
            }
        }
    }
}

void TestKanjiFilterConvert::longText()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, options);
    QFETCH(QString, expected);
    QFETCH(QByteArray, bom);
    QFETCH(QString, converter);
    const Result r = run(options.toUtf8().constData(), input);
    QCOMPARE(r.status, int(NKF_OK));
    QVERIFY(r.out.startsWith(bom));
    bool ok = false;
    QVERIFY(decode(converter.toUtf8().constData(), r.out.mid(bom.size()), &ok) == expected);
    QVERIFY(ok);
    // Written straight into the buffer: the same bytes.
    QByteArray direct(input.size() * 4 + 16, '\0');
    uint32_t count = 0;
    // Sets no options of its own: it relies on those that run left in place above. A SetNkfOption
    // in between would make the two outputs differ.
    QCOMPARE(NkfConvertInto(direct.data(), uint32_t(direct.size()), &count, input.constData(),
                            uint32_t(input.size())),
             int(NKF_OK));
    QVERIFY(direct.left(int(count)) == r.out);
}

void TestKanjiFilterConvert::asciiUnchanged_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QByteArray>("expected");
    // The backslash and the tilde are included because JIS X 0201 has a yen sign and an overline
    // in their places. They must come through as the same bytes.
    const QByteArray crlf = "#include <cstdio>\r\nint main() { puts(\"a\\\\b~\"); }\r\n\tx\r\n";
    QByteArray lf = crlf;
    lf.replace("\r\n", "\n");
    // ASCII has the same bytes in these four codes, and ISO-2022-JP needs no escape for it, so one
    // expected value serves them all.
    for (const char* o : {"-s", "-e", "-w80", ""})
        QTest::newRow(o) << QString(o) << crlf;
    for (const char* o : {"-s -Lu", "-e -Lu", "-w80 -Lu", "-Lu"})
        QTest::newRow(o) << QString(o) << lf;
}

void TestKanjiFilterConvert::asciiUnchanged()
{
    QFETCH(QString, options);
    QFETCH(QByteArray, expected);
    const Result r = run(options.toUtf8().constData(),
                         "#include <cstdio>\r\nint main() { puts(\"a\\\\b~\"); }\r\n\tx\r\n");
    QCOMPARE(r.status, int(NKF_OK));
    QCOMPARE(r.out, expected);
    // Nothing in the input tells the codes apart, so the guess is named ASCII and not after one of
    // them.
    QCOMPARE(r.name, QString("ASCII"));
}

// Bytes fixed by hand pin the Windows mappings (～ 8160, － 817C, NEC and IBM characters).
void TestKanjiFilterConvert::knownBytes_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray utf8 = QString("～－①㈱髙表\n").toUtf8();
    // Character by character: ～ 8160, － 817C, ① 8740, ㈱ 878A, 髙 FBFC, 表 955C and the line feed.
    // The EUC bytes below have A1C1, A1DD, ADA1, ADEA, FCE2 and C9BD for the same text.
    const QByteArray sjis = hex("8160817C8740878AFBFC955C0A");
    const QByteArray euc = hex("A1C1A1DDADA1ADEAFCE2C9BD0A");
    QTest::newRow("utf8 to sjis") << utf8 << "-s" << sjis;
    QTest::newRow("utf8 to euc") << utf8 << "-e" << euc;
    QTest::newRow("sjis to euc") << sjis << "-e" << euc;
    QTest::newRow("euc to sjis") << euc << "-s" << sjis;
    QTest::newRow("sjis to utf8") << sjis << "-w80" << utf8;
    // ESC $ B, the three pairs 2141, 2447 and 2439, then ESC ( B before the line feed.
    QTest::newRow("wave dash to jis")
        << QString("～です\n").toUtf8() << "" << hex("1B24422141244724391B28420A");
    // The return to ASCII comes before the line feed and again at the end of the text, so each
    // line can be read without the one before it.
    QTest::newRow("jis back to ascii at line end")
        << QString("あ\nい").toUtf8() << "" << hex("1B244224221B28420A1B244224241B2842");
    // ﾃｽﾄ takes one byte for each character, C3 BD C4. Widening it to full-width kana would take
    // two bytes each and change the text.
    QTest::newRow("half-width kana stays half-width")
        << QString("ﾃｽﾄ表示\n").toUtf8() << "-s" << hex("C3BDC4955C8EA60A");
    // echo "ESC[31m家族の文字ESC[0m" in UTF-16 without BOM; its bytes are valid Shift_JIS if the
    // NUL bytes are taken for ASCII, which once gave a damaged file.
    const QByteArray colourKanji = QString("echo \"\x1b[31m家族の文字\x1b[0m\"\n").toUtf8();
    // The two literals are joined before hex reads them, so a pair of digits may be split between
    // them.
    QTest::newRow("utf16le with colour escapes to utf8")
        << hex("6500630068006f00200022001b005b00330031006d00b65bcf656e3087655"
               "75b1b005b0030006d0022000a00")
        << "-w80" << colourKanji;
    QTest::newRow("utf16be with colour escapes to utf8")
        << hex("006500630068006f00200022001b005b00330031006d5bb665cf306e658"
               "75b57001b005b0030006d0022000a")
        << "-w80" << colourKanji;
    // Here ESC is followed by "[", which opens no character set, so it is an ordinary control
    // character and is widened to 1B 00 like the letters.
    QTest::newRow("ascii with colour escapes to utf16le")
        << QByteArray("\x1b[1mok\x1b[0m\n") << "-w16L0"
        << hex("1b005b0031006d006f006b001b005b0030006d000a00");
}

void TestKanjiFilterConvert::knownBytes()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, options);
    QFETCH(QByteArray, expected);
    const Result r = run(options.toUtf8().constData(), input);
    QCOMPARE(r.status, int(NKF_OK));
    QCOMPARE(r.out.toHex(), expected.toHex());
}

void TestKanjiFilterConvert::refused_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("options");
    bool ok;
    // Put before the characters that a target lacks, so the guesser has ordinary text to go by in
    // those rows.
    const QString prose = "設定ファイルを読み込んで、画面に表示します。\n";
    const QByteArray sjis = encode("windows-31j", prose, &ok);
    const QByteArray utf8 = prose.toUtf8();
    QTest::newRow("emoji to sjis") << (prose + "😀\n").toUtf8() << "-s";
    QTest::newRow("emoji to euc") << (prose + "😀\n").toUtf8() << "-e";
    QTest::newRow("emoji to jis") << (prose + "😀\n").toUtf8() << "";
    QTest::newRow("hangul to euc") << (prose + "한국어\n").toUtf8() << "-e";
    // U+00A5 has no byte of its own in this code. Writing it as 5C would give a backslash when
    // read back, so it is refused.
    QTest::newRow("yen sign to sjis") << (prose + "¥100\n").toUtf8() << "-s";
    QTest::newRow("circled one to jis") << (prose + "①\n").toUtf8() << "";
    QTest::newRow("half-width kana to jis") << (prose + "ｱｲｳ\n").toUtf8() << "";
    QTest::newRow("ibm kanji to jis") << (prose + "髙\n").toUtf8() << "";
    // E3 81 opens a three-byte character, and the line feed stands where its third byte should be.
    QTest::newRow("broken utf8") << utf8 + "\xE3\x81\n" + utf8 << "-s";
    // The last byte, 82, is a lead byte with nothing after it. In the next row it is followed by
    // 20, which is below 40, the lowest trail byte.
    QTest::newRow("sjis cut lead") << sjis + sjis + "\x82"
                                   << "-w80";
    QTest::newRow("sjis bad trail") << sjis + "\x82\x20" + sjis << "-w80";
    // A high surrogate D800 between two あ. The length is given because the bytes include a NUL.
    QTest::newRow("utf16 lone surrogate") << QByteArray("\xFF\xFE\x42\x30\x00\xD8\x42\x30", 8) << "-w80";
    // A BOM, one whole unit and half of another.
    QTest::newRow("utf16 odd length") << QByteArray("\xFF\xFE\x42\x30\x42", 5) << "-s";
    // The first FF FE is the BOM and the second is a U+FEFF belonging to the text. Written as EF
    // BB BF at the start of a file without BOM, it would be taken for a BOM on the next reading
    // and lost.
    QTest::newRow("text opening with U+FEFF to utf8 without bom")
        << QByteArray("\xFF\xFE\xFF\xFE\x42\x30", 6) << "-w80";
    // NUL bytes: UTF-16 or binary data that reads otherwise as a byte code.
    QTest::newRow("utf16 bytes with a bell, valid sjis but for nul")
        << QByteArray("\x07\x00"
                      "e\0c\0h\0o\0 \0\"\0\xb6\x5b\xcf\x65\x6e\x30\x87\x65\x57\x5b\"\0\n\0",
                      28)
        << "-w80";
    QTest::newRow("sjis with nul") << sjis + QByteArray(1, '\0') + sjis << "-w80";
    // Beyond the first pieces of a long text, with the output already begun.
    QTest::newRow("half-width kana late in a long text to jis")
        << QByteArray(100000, 'x') + sjis + "\n" + hex("B6C0B6C5") << "";
    // 81 81 is a valid pair, so the refusal comes from FF, more than 100000 bytes into the input.
    QTest::newRow("invalid late in a long text") << sjis + QByteArray(100000, 'x') + hex("8181FF") << "-w80";
    QTest::newRow("ascii with nul") << QByteArray("int n;\0\n", 8) << "-w16L0";
    // Here NUL is a whole UTF-16 unit, U+0000, and is refused although the source is properly
    // marked by its BOM.
    QTest::newRow("utf16 nul to utf8") << QByteArray("\xFF\xFE\x42\x30\x00\x00\x42\x30", 8) << "-w80";
    // An ISO-2022 designation other than ISO-2022-JP's is not ASCII.
    QTest::newRow("gb 2312 designation") << QByteArray("\x1b$A::\x1b(B\n") << "-w80";
}

void TestKanjiFilterConvert::refused()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, options);
    SetNkfOption(options.toUtf8().constData());
    // Filled with a pattern to show whether a refusal leaves traces. The rows whose bad character
    // comes late in a long text check this after much of it has been converted.
    QByteArray out(input.size() * 4 + 16, '\xAA');
    uint32_t count = 12345;
    const int status =
        NkfConvertSafe(out.data(), uint32_t(out.size()), &count, input.constData(), uint32_t(input.size()));
    QCOMPARE(status, int(NKF_REFUSED));
    // Count must be reset as well: a caller that looks at it alone must not find the 12345 it held
    // before.
    QCOMPARE(count, 0u);
    QCOMPARE(out, QByteArray(out.size(), '\xAA'));
}

void TestKanjiFilterConvert::capacity_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("slack"); // capacity minus the size of the output
    QTest::addColumn<int>("status");
    const QByteArray utf8 = QString("表示テスト\nabc\n").toUtf8();
    // With -g2 the input is copied unchanged, so its size is the size needed. The others need a
    // size that differs from the input's.
    for (const char* o : {"-s", "-w16L", "", "-g2 -t -d"}) {
        QTest::newRow(qPrintable(QString("%1 exact").arg(o))) << utf8 << QString(o) << 0 << int(NKF_OK);
        QTest::newRow(qPrintable(QString("%1 roomy").arg(o))) << utf8 << QString(o) << 7 << int(NKF_OK);
        QTest::newRow(qPrintable(QString("%1 one short").arg(o)))
            << utf8 << QString(o) << -1 << int(NKF_NO_ROOM);
    }
}

void TestKanjiFilterConvert::capacity()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, options);
    QFETCH(int, slack);
    QFETCH(int, status);
    // A first run with ample room tells how large the output is, and the capacity is measured from
    // that.
    const Result full = run(options.toUtf8().constData(), input);
    QCOMPARE(full.status, int(NKF_OK));
    const int capacity = full.out.size() + slack;
    const int guard = 32;
    // The 32 bytes beyond the stated capacity belong to the test. A write past the limit shows up
    // there instead of damaging other memory.
    QByteArray buffer(capacity + guard, '\x5A');
    uint32_t count = 0;
    const int result =
        NkfConvertSafe(buffer.data(), uint32_t(capacity), &count, input.constData(), uint32_t(input.size()));
    QCOMPARE(result, status);
    QCOMPARE(int(count), full.out.size()); // on NKF_NO_ROOM: the size needed
    if (status == NKF_OK)
        QCOMPARE(buffer.left(int(count)), full.out);
    // After success the bytes behind the output must be untouched, the spare room included. When
    // the room is short, nothing may be written at all, not even the part that would fit.
    const int untouchedFrom = status == NKF_OK ? int(count) : 0;
    QCOMPARE(buffer.mid(untouchedFrom), QByteArray(buffer.size() - untouchedFrom, '\x5A'));

    // No room at all.
    count = 0;
    // A null buffer is allowed when its size is 0, so a caller can ask for the size first,
    // allocate, and then convert.
    QCOMPARE(NkfConvertSafe(nullptr, 0, &count, input.constData(), uint32_t(input.size())), int(NKF_NO_ROOM));
    QCOMPARE(int(count), full.out.size());
}

void TestKanjiFilterConvert::emptyInput()
{
    // -w8 and -w16B ask for a BOM, yet an empty input still gives an empty output.
    for (const char* o : {"-s", "-w8", "-w16B", "", "-g2 -t -d"}) {
        SetNkfOption(o);
        uint32_t count = 99;
        QCOMPARE(NkfConvertSafe(nullptr, 0, &count, nullptr, 0), int(NKF_OK));
        QCOMPARE(count, 0u);
        QCOMPARE(NkfGetKanjiCode(), int(NKF_JIS));
    }
    uint32_t count = 99;
    // A null buffer said to hold 10 bytes contradicts itself, so this is a bad argument and not a
    // lack of room.
    QCOMPARE(NkfConvertSafe(nullptr, 10, &count, "a", 1), int(NKF_BAD_ARGS));
    QCOMPARE(count, 0u);
}

void TestKanjiFilterConvert::options_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QByteArray>("expected");
    // Input: あ CR LF b LF, in UTF-8.
    QTest::newRow("sjis") << "-s" << hex("82A00D0A620A");
    QTest::newRow("sjis lf") << "-s -Lu" << hex("82A00A620A");
    // The CR LF already present stays a single line end, and only the lone LF after "b" gains a
    // CR.
    QTest::newRow("euc crlf") << "-e -Lw" << hex("A4A20D0A620D0A");
    QTest::newRow("utf8 bom") << "-w8" << hex("EFBBBFE381820D0A620A");
    QTest::newRow("utf8 cr") << "-w80 -Lm" << hex("E381820D620D");
    QTest::newRow("utf16le bom") << "-w16L" << hex("FFFE42300D000A0062000A00");
    QTest::newRow("utf16le") << "-w16L0 -Lu" << hex("42300A0062000A00");
    QTest::newRow("utf16be bom") << "-w16B -Lu" << hex("FEFF3042000A0062000A");
    QTest::newRow("utf16be") << "-w16B0" << hex("3042000D000A0062000A");
    // The return to ASCII comes before the CR, so the whole line end is written in ASCII.
    QTest::newRow("jis by default") << "" << hex("1B244224221B28420D0A620A");
    QTest::newRow("line feed alone") << "-Lm" << hex("1B244224221B28420D620D");
    // Unknown options are passed over without ending the scan, so the -s between them still takes
    // effect.
    QTest::newRow("unknown options ignored") << "--fancy -s -x9 -w16Q" << hex("82A00D0A620A");
    QTest::newRow("guess only copies") << "-g2 -t -d" << hex("E381820D0A620A");
    // A later code option replaces an earlier one, so the result is Shift_JIS.
    QTest::newRow("last code wins") << "-e -s" << hex("82A00D0A620A");
}

void TestKanjiFilterConvert::options()
{
    QFETCH(QString, options);
    QFETCH(QByteArray, expected);
    const Result r = run(options.toUtf8().constData(), hex("E381820D0A620A"));
    QCOMPARE(r.status, int(NKF_OK));
    QCOMPARE(r.out.toHex(), expected.toHex());
    // The reported code is that of the source as guessed. It stays UTF-8 whatever the target.
    QCOMPARE(r.code, int(NKF_UTF8));
}

void TestKanjiFilterConvert::guessText_data()
{
    // The size counts the terminating NUL: 4 leaves room for "UTF", and 6 is what the five
    // characters of "UTF-8" need.
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("no room") << 0 << "";
    QTest::newRow("nul only") << 1 << "";
    QTest::newRow("cut") << 4 << "UTF";
    QTest::newRow("just fits") << 6 << "UTF-8";
    QTest::newRow("roomy") << 255 << "UTF-8 lf=1 crlf=0 cr=0 bom=0";
}

void TestKanjiFilterConvert::guessText()
{
    QFETCH(int, size);
    QFETCH(QString, text);
    guess(QString("テスト\n").toUtf8());
    // Eight elements more than the function is told about, filled with a mark, so that a write
    // beyond the stated size is seen.
    std::vector<wchar_t> buffer(size_t(size) + 8, L'#');
    uint32_t count = 77;
    GetNkfGuessW(buffer.data(), uint32_t(size), &count);
    QCOMPARE(int(count), text.size());
    QCOMPARE(QString::fromWCharArray(buffer.data(), int(count)), text);
    // With size 0 there is no room even for the terminator, and the loop below then requires the
    // whole buffer to be untouched.
    if (size > 0)
        QCOMPARE(buffer[count], L'\0');
    for (size_t i = size_t(size); i < buffer.size(); ++i)
        QCOMPARE(buffer[i], L'#');
}

void TestKanjiFilterConvert::guessAlone_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("Shift_JIS") << hex("955C8EA60A");
    // These bytes all lie between A1 and DF, so they can also be read as six half-width kana in
    // Shift_JIS.
    QTest::newRow("EUC-JP, uncertain") << hex("C7D3C2BEC5AA");
    QTest::newRow("UTF-16LE with BOM") << hex("FFFE4230440A00");
    QTest::newRow("binary") << QByteArray("\x01\x02\x03\x00\x7f\xff", 6);
    QTest::newRow("empty") << QByteArray();
}

// The side-by-side guess answers as a guess through the options does, and leaves the last guess
// of the conversion before it alone.
void TestKanjiFilterConvert::guessAlone()
{
    QFETCH(QByteArray, input);
    const Result viaOptions = guess(input);
    // A conversion of another text replaces the guess left by the line above. Otherwise an
    // NkfGuess that overwrote the last guess could go unnoticed, since both would be about the
    // same input.
    const Result before = run("-w80", QString("テスト\r\n").toUtf8());
    wchar_t text[256];
    uint32_t count = 0;
    const int code = NkfGuess(input.constData(), uint32_t(input.size()), text, 256, &count);
    QCOMPARE(code, viaOptions.code);
    QCOMPARE(QString::fromWCharArray(text, int(count)), viaOptions.text);
    QCOMPARE(NkfGetKanjiCode(), before.code);
    GetNkfGuessW(text, 256, &count);
    QCOMPARE(QString::fromWCharArray(text, int(count)), before.text);
}

// Calls from several threads at once must not corrupt memory or mix up their outputs.
void TestKanjiFilterConvert::concurrentCalls()
{
    // Set once before the threads start, because the options are shared by the calls and a change
    // during the run would alter the expected outputs.
    SetNkfOption("-w80");
    const QList<QPair<QByteArray, QByteArray>> cases = {
        {hex("955C8EA60A"), QString("表示\n").toUtf8()},
        {hex("A5C6A5B9A5C8A4C7A4B90A"), QString("テストです\n").toUtf8()},
        {QByteArray("ascii only\n"), QByteArray("ascii only\n")},
    };
    // The threads only count their failures, and the check is made on the test's own thread after
    // the join, because QCOMPARE would merely return from the lambda.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it while the thread is running. The rest is taken
        // by reference and outlives the threads, which are joined before the function ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // The start differs by thread, so neighbouring threads tend to convert different
                // texts at the same time, and a mixed-up output would show.
                const auto& c = cases[(t + i) % cases.size()];
                // Ample for these cases: the longest output is テストです with its line feed, 16 bytes
                // in UTF-8.
                char out[64];
                uint32_t count = 0;
                if (NkfConvertSafe(out, sizeof out, &count, c.first.constData(), uint32_t(c.first.size())) !=
                        NKF_OK ||
                    QByteArray(out, int(count)) != c.second)
                    ++wrong;
                // Called to run beside the other threads' conversions. Its value is not checked.
                NkfGetKanjiCode();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    QCOMPARE(wrong.load(), 0);
}

QTEST_APPLESS_MAIN(TestKanjiFilterConvert)
#include "test_kanjifilter_convert.moc"
