#include "engine/Encoding.h"
#include "tests/common/EncodedText.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>

using namespace EncodedText;

// Lets ERefusal be a column of test data; it has to stand at global scope, ahead of the first
// addColumn and QFETCH that use the type.
Q_DECLARE_METATYPE(ERefusal)

namespace {

const QString japaneseText = QStringLiteral("// 日本語のコメントです。\n"
                                            "int main() { return 0; } // 終了、「完了」\n"
                                            "\n"
                                            "plain line\n");
// Source text for the ASCII rows, since ASCII cannot hold japaneseText.
const QString asciiText = QStringLiteral("int main()\n{\n    return 0;\n}\n");

const ECharacterCode allCodes[] = {ECharacterCode::SJIS, ECharacterCode::EUC,     ECharacterCode::JIS,
                                   ECharacterCode::UTF8, ECharacterCode::UTF16LE, ECharacterCode::UTF16BE,
                                   ECharacterCode::ASCII};

// The codes whose source files get a byte order mark in roundTrip_data().
bool isUnicode(ECharacterCode code)
{
    return code == ECharacterCode::UTF8 || code == ECharacterCode::UTF16LE || code == ECharacterCode::UTF16BE;
}

// Restores the file-size limit and the signal it raises when a test lowered them.
struct FileSizeLimit
{
    // Kept whole, because the destructor has to put the same soft limit back.
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error
        // instead, so this has to come before the limit is lowered.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        // Only the soft limit changes; a process without privileges could not raise a lowered hard
        // limit again.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, so that no write can raise the signal once its default action
        // is restored.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, SIG_DFL);
    }
};

} // namespace

class TestConversion : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void growingOutput_data();
    void growingOutput();
    void refusalLeavesFile_data();
    void refusalLeavesFile();
    void failedWriteGivesFalse();
    void colourCodesStayAscii();
    void tooLargeIsRefused();
    void keepsPermissions();
    void concurrentDetectAndConvert();
};

// Crosses seven source codes, seven targets, three line feeds and the BOM flag: 294 rows. Japanese
// text to ASCII is the combination that has to be refused.
void TestConversion::roundTrip_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<ECharacterCode>("target");
    QTest::addColumn<ELineFeedCode>("lineFeed");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QByteArray>("expected"); // empty: refused

    const ELineFeedCode lineFeeds[] = {ELineFeedCode::LF, ELineFeedCode::CRLF, ELineFeedCode::CR};
    for (ECharacterCode from : allCodes) {
        const QString text = from == ECharacterCode::ASCII ? asciiText : japaneseText;
        for (ECharacterCode to : allCodes) {
            for (ELineFeedCode lineFeed : lineFeeds) {
                for (bool bom : {false, true}) {
                    // The source has other line feeds than the target, and a BOM when the target has none.
                    const auto sourceLineFeed = static_cast<ELineFeedCode>((int(lineFeed) + 1) % 3);
                    // With bom false a Unicode source starts with a mark that the conversion has
                    // to remove; with bom true the source has none and a Unicode target has to
                    // gain one.
                    const QByteArray source =
                        encode(withLineFeeds(text, sourceLineFeed), from, !bom && isUnicode(from));
                    const QByteArray expected = encode(withLineFeeds(text, lineFeed), to, bom);
                    QTest::addRow("%s to %s lf=%d bom=%d", icuName(from), icuName(to), int(lineFeed), bom)
                        << source << to << lineFeed << bom << expected;
                }
            }
        }
    }
}

void TestConversion::roundTrip()
{
    QFETCH(QByteArray, source);
    QFETCH(ECharacterCode, target);
    QFETCH(ELineFeedCode, lineFeed);
    QFETCH(bool, bom);
    QFETCH(QByteArray, expected);
    // An empty source would mean that the row's own text could not be encoded, and the test would
    // prove nothing.
    QVERIFY(!source.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.cpp");
    QVERIFY(put(path, source));

    ConversionResult result;
    const bool converted = convertFile(path, target, lineFeed, bom, &result);
    if (expected.isEmpty()) {
        QVERIFY(!converted);
        // The refusal names the first character the target lacks, with its line and column.
        QCOMPARE(result.refusal, ERefusal::CannotHold);
        QVERIFY(!result.unholdable.isEmpty());
        // The first line of japaneseText starts with two slashes and a blank, which puts 日 in
        // column 4.
        QCOMPARE(result.unholdable.first().line, 1);
        QCOMPARE(result.unholdable.first().column, 4);
        QCOMPARE(readAllBytes(path), source);
        return;
    }
    QVERIFY(converted);
    QCOMPARE(result.refusal, ERefusal::None);
    QCOMPARE(readAllBytes(path), expected);
    // ISO-2022-JP also consists of seven-bit bytes, and its escape character is what tells it from
    // ASCII. Text without either looks the same in Shift_JIS, EUC-JP, ISO-2022-JP and UTF-8, so
    // detection can only answer ASCII. UTF-16 is left out because its zero bytes are seven-bit
    // too.
    const bool sevenBit = !expected.contains('\x1b') && isPlainAscii(expected);
    const int detected = detectCharacterCode(path);
    if (sevenBit && target != ECharacterCode::UTF16LE && target != ECharacterCode::UTF16BE)
        QCOMPARE(detected, int(ECharacterCode::ASCII));
    else
        QCOMPARE(detected, int(target));
    // The folder must list no other file, such as a temporary one left behind by the conversion.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.cpp"});
}

void TestConversion::growingOutput_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<ECharacterCode>("target");
    QTest::addColumn<ELineFeedCode>("lineFeed");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QByteArray>("expected");

    // Each grows beyond one and a half times its input.
    const QString kana = QStringLiteral("ｱｲｳｴｵｶｷｸｹｺ\n").repeated(20);
    // Each katakana takes one byte in Shift_JIS and three in UTF-8. A line grows from 11 bytes to
    // 31, so the 220 bytes become 620, plus three for the BOM.
    QTest::newRow("half-width katakana to UTF-8")
        << encode(kana, ECharacterCode::SJIS) << ECharacterCode::UTF8 << ELineFeedCode::LF << true
        << encode(kana, ECharacterCode::UTF8, true);
    // Six bytes become nine characters of two bytes each and a two-byte BOM, 20 bytes in all.
    QTest::newRow("ASCII to UTF-16LE with CRLF")
        << QByteArray("a\nb\nc\n") << ECharacterCode::UTF16LE << ELineFeedCode::CRLF << true
        << encode(QStringLiteral("a\r\nb\r\nc\r\n"), ECharacterCode::UTF16LE, true);
    QTest::newRow("ASCII to UTF-16BE") << asciiText.toLatin1() << ECharacterCode::UTF16BE << ELineFeedCode::LF
                                       << false << encode(asciiText, ECharacterCode::UTF16BE);
    // Five bytes become nine, since four of them are line feeds that double.
    QTest::newRow("LF to CRLF on short lines")
        << QByteArray("\n\n\nx\n") << ECharacterCode::UTF8 << ELineFeedCode::CRLF << false
        << QByteArray("\r\n\r\n\r\nx\r\n");
    // Each line holds one kanji between two three-byte escape sequences and then CRLF: three bytes
    // grow to ten.
    QTest::newRow("single kanji lines to ISO-2022-JP")
        << encode(QStringLiteral("字\n字\n"), ECharacterCode::SJIS) << ECharacterCode::JIS
        << ELineFeedCode::CRLF << false << encode(QStringLiteral("字\r\n字\r\n"), ECharacterCode::JIS);
}

void TestConversion::growingOutput()
{
    QFETCH(QByteArray, source);
    QFETCH(ECharacterCode, target);
    QFETCH(ELineFeedCode, lineFeed);
    QFETCH(bool, bom);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.txt");
    QVERIFY(put(path, source));
    ConversionResult result;
    QVERIFY(convertFile(path, target, lineFeed, bom, &result));
    QCOMPARE(result.refusal, ERefusal::None);
    QCOMPARE(readAllBytes(path), expected);
}

void TestConversion::refusalLeavesFile_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<ECharacterCode>("target");
    QTest::addColumn<ERefusal>("refusal");
    QTest::addColumn<QStringList>("unholdable"); // "line:column character"

    // The first characters the target lacks are named, with line and column.
    QTest::newRow("half-width katakana to ISO-2022-JP")
        << encode(QStringLiteral("// ｶﾀｶﾅ ﾃﾞｰﾀ\n"), ECharacterCode::SJIS) << ECharacterCode::JIS
        << ERefusal::CannotHold << QStringList{"1:4 ｶ", "1:5 ﾀ", "1:6 ｶ"};
    // The emoji is two UTF-16 units but is reported once, as one whole character.
    QTest::newRow("emoji to Shift_JIS")
        << encode(QStringLiteral("// 絵文字 😀 です\n"), ECharacterCode::UTF8) << ECharacterCode::SJIS
        << ERefusal::CannotHold << QStringList{"1:8 😀"};
    QTest::newRow("CP932-only character to ISO-2022-JP")
        << encode(QStringLiteral("// ①番目の髙橋さん\n"), ECharacterCode::SJIS) << ECharacterCode::JIS
        << ERefusal::CannotHold << QStringList{"1:4 ①", "1:8 髙"};
    QTest::newRow("Japanese to ASCII") << encode(japaneseText, ECharacterCode::UTF8) << ECharacterCode::ASCII
                                       << ERefusal::CannotHold << QStringList{"1:4 日", "1:5 本", "1:6 語"};
    // E6 97 is 日 without its last byte. The intact text around it still lets the file be
    // recognised as UTF-8, so the reason is Invalid and not UnknownCode.
    QTest::newRow("broken UTF-8") << encode(japaneseText, ECharacterCode::UTF8) + "\xE6\x97" +
                                         encode(japaneseText, ECharacterCode::UTF8)
                                  << ECharacterCode::SJIS << ERefusal::Invalid << QStringList();
    // Invalid in every code: not text in any of them.
    QTest::newRow("stray byte") << QByteArray("int a; // \xFF\xFF\n") << ECharacterCode::UTF8
                                << ERefusal::UnknownCode << QStringList();
}

void TestConversion::refusalLeavesFile()
{
    QFETCH(QByteArray, source);
    QFETCH(ECharacterCode, target);
    QFETCH(ERefusal, refusal);
    QFETCH(QStringList, unholdable);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.cpp");
    QVERIFY(put(path, source));
    // Writing the same bytes back would pass the content check, so the modification time is
    // compared as well.
    const QDateTime modified = QFileInfo(path).lastModified();
    ConversionResult result;
    QVERIFY(!convertFile(path, target, ELineFeedCode::LF, false, &result));
    QCOMPARE(result.refusal, refusal);
    QStringList named;
    for (const UnholdableCharacter& c : result.unholdable) {
        // Builds the form used in the data rows, such as "1:8 髙", so that one comparison covers
        // place, character and order.
        named << QStringLiteral("%1:%2 %3").arg(c.line).arg(c.column).arg(c.character);
        QCOMPARE(c.target, target);
    }
    QCOMPARE(named, unholdable);
    QCOMPARE(readAllBytes(path), source);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.cpp"});
}

void TestConversion::failedWriteGivesFalse()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.cpp");
    const QByteArray source = encode(japaneseText.repeated(50), ECharacterCode::SJIS);
    QVERIFY(put(path, source));
    ConversionResult result;
    {
        // Root may write anywhere, but not beyond the process's file-size limit: the temporary
        // file cannot take the converted text.
        FileSizeLimit limit(64);
        QVERIFY(!convertFile(path, ECharacterCode::UTF8, ELineFeedCode::LF, false, &result));
    }
    QCOMPARE(result.refusal, ERefusal::File);
    QCOMPARE(result.file, EFileRefusal::WriteFailed);
    QCOMPARE(readAllBytes(path), source);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.cpp"});

    // A folder where the file should be cannot be read, let alone written.
    QVERIFY(QDir(dir.path()).mkdir("folder.cpp"));
    QVERIFY(
        !convertFile(dir.filePath("folder.cpp"), ECharacterCode::UTF8, ELineFeedCode::LF, false, &result));
    QCOMPARE(result.refusal, ERefusal::File);
    QVERIFY(result.file == EFileRefusal::CannotOpen || result.file == EFileRefusal::ReadFailed);
    QVERIFY(QFileInfo(dir.filePath("folder.cpp")).isDir());
}

// The escape character also opens ISO-2022-JP sequences, but there $ or ( follows it, not [.
// Terminal colours must therefore neither change the guess nor be altered; only the line feed
// becomes CRLF.
void TestConversion::colourCodesStayAscii()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("run.sh");
    QVERIFY(put(path, "echo \x1b[31mred\x1b[0m\n"));
    QVERIFY(convertFile(path, ECharacterCode::ASCII, ELineFeedCode::CRLF, false));
    QCOMPARE(readAllBytes(path), QByteArray("echo \x1b[31mred\x1b[0m\r\n"));
}

void TestConversion::tooLargeIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("big.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that has to be refused.
    QVERIFY(file.resize(largestConvertibleFile + 1)); // sparse: no disk space is used
    file.close();
    ConversionResult result;
    QVERIFY(!convertFile(path, ECharacterCode::UTF8, ELineFeedCode::LF, false, &result));
    QCOMPARE(result.refusal, ERefusal::TooLarge);
    // Comparing the size avoids reading the large file back.
    QCOMPARE(QFileInfo(path).size(), largestConvertibleFile + 1);
}

void TestConversion::keepsPermissions()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("run.sh");
    QVERIFY(put(path, encode(QStringLiteral("# 実行する\necho ok\n"), ECharacterCode::EUC)));
    // Owner may read, write and execute, group may read, others nothing: an unusual set that a
    // newly created file would hardly have by chance.
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, permissions));
    QVERIFY(convertFile(path, ECharacterCode::UTF8, ELineFeedCode::LF, false));
    // permissions() also reports the rights of the current user, which the mask removes. The bits
    // for others stay in, so a file that became readable to everyone fails the test.
    const auto ownerAndGroup = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                               QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                               QFile::ExeOther;
    QCOMPARE(QFile::permissions(path) & ownerAndGroup, permissions);
}

// The two threads work on different files, so a wrong answer can only come from state the engine
// shares between calls.
void TestConversion::concurrentDetectAndConvert()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString detected = dir.filePath("sjis.cpp");
    const QString converted = dir.filePath("moving.cpp");
    QVERIFY(put(detected, encode(japaneseText, ECharacterCode::SJIS)));
    QVERIFY(put(converted, encode(japaneseText, ECharacterCode::UTF8)));

    // Without whole-operation serialisation one thread's options or guess would leak into the other's.
    std::atomic<int> wrongDetections{0};
    // Tells the detector to stop; it is atomic because both threads use it while the loop runs.
    std::atomic<bool> done{false};
    std::thread detector([&] {
        while (!done) {
            if (detectCharacterCode(detected) != int(ECharacterCode::SJIS))
                ++wrongDetections;
        }
    });
    // Failures are counted and compared after the join. A QCOMPARE inside the loop would return
    // early and destroy a thread that is still joinable, which ends the program.
    int wrongConversions = 0;
    const ECharacterCode cycle[] = {ECharacterCode::EUC, ECharacterCode::UTF16LE, ECharacterCode::JIS,
                                    ECharacterCode::UTF8};
    for (int i = 0; i < 200; ++i) {
        // Each round converts the result of the one before, so the source code changes too. The
        // 200 rounds go through the cycle 50 times.
        const ECharacterCode to = cycle[i % 4];
        if (!convertFile(converted, to, ELineFeedCode::CRLF, false) ||
            readAllBytes(converted) != encode(withLineFeeds(japaneseText, ELineFeedCode::CRLF), to) ||
            detectCharacterCode(converted) != int(to))
            ++wrongConversions;
    }
    done = true;
    detector.join();
    QCOMPARE(wrongDetections.load(), 0);
    QCOMPARE(wrongConversions, 0);
}

// The engine needs no windows, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestConversion)
#include "tst_conversion.moc"
