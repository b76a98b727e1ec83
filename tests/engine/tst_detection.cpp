#include "tests/common/EncodedText.h"
#include "engine/Encoding.h"

#include <QTemporaryDir>
#include <QTest>

using namespace EncodedText;

class TestDetection : public QObject
{
    Q_OBJECT

private slots:
    void requestReachesFilter_data();
    void requestReachesFilter();
    void detect_data();
    void detect();
};

// Each target code, BOM and line feed reaches the filter: the bytes written are the text in that
// code, with a BOM only where the code has one, and the line feeds asked.
void TestDetection::requestReachesFilter_data()
{
    QTest::addColumn<ECharacterCode>("code");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<ELineFeedCode>("lineFeed");
    QTest::addColumn<QByteArray>("expected");

    const QString mixed = QStringLiteral("// 文字コードを調べます。\r\nint a;\nint b;\r");
    const QString asciiMixed = QStringLiteral("// ok\r\nint a;\nint b;\r");
    const std::pair<ELineFeedCode, const char*> lineFeeds[] = {
        {ELineFeedCode::LF, "\n"}, {ELineFeedCode::CRLF, "\r\n"}, {ELineFeedCode::CR, "\r"}};
    const ECharacterCode codes[] = {ECharacterCode::SJIS, ECharacterCode::EUC,     ECharacterCode::JIS,
                                    ECharacterCode::UTF8, ECharacterCode::UTF16LE, ECharacterCode::UTF16BE,
                                    ECharacterCode::ASCII};
    for (ECharacterCode code : codes) {
        const bool unicode = code == ECharacterCode::UTF8 || code == ECharacterCode::UTF16LE ||
                             code == ECharacterCode::UTF16BE;
        const QString& text = code == ECharacterCode::ASCII ? asciiMixed : mixed;
        for (bool bom : {true, false}) {
            for (const auto& [lineFeed, feed] : lineFeeds) {
                QString wanted = text;
                wanted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                    .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                    .replace(QLatin1Char('\n'), QString::fromLatin1(feed));
                QTest::addRow("%d bom=%d lf=%d", int(code), bom, int(lineFeed))
                    << code << bom << lineFeed << encode(wanted, code, bom && unicode);
            }
        }
    }
    // KEEP keeps the file's line feeds.
    QTest::addRow("no line feed") << ECharacterCode::UTF8 << false << ELineFeedCode::KEEP
                                  << encode(mixed, ECharacterCode::UTF8);
}

void TestDetection::requestReachesFilter()
{
    QFETCH(ECharacterCode, code);
    QFETCH(bool, bom);
    QFETCH(ELineFeedCode, lineFeed);
    QFETCH(QByteArray, expected);
    QVERIFY(!expected.isEmpty());
    const QString& text = code == ECharacterCode::ASCII
                              ? QStringLiteral("// ok\r\nint a;\nint b;\r")
                              : QStringLiteral("// 文字コードを調べます。\r\nint a;\nint b;\r");
    QByteArray output;
    ConversionResult result;
    QVERIFY(convertBytes(encode(text, ECharacterCode::EUC), code, lineFeed, bom, output, &result));
    // ASCII characters have the same bytes in EUC-JP, so the source without Japanese text is
    // reported as ASCII.
    QCOMPARE(result.source.code, code == ECharacterCode::ASCII ? ECharacterCode::ASCII : ECharacterCode::EUC);
    QCOMPARE(output, expected);
}

void TestDetection::detect_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");

    const QString japanese = QStringLiteral("// 文字コードを調べます。\nint main() { return 0; }\n");
    const auto row = [](const char* name, const QByteArray& bytes, ECharacterCode code) {
        QTest::newRow(name) << bytes << int(code);
    };
    row("Shift_JIS", encode(japanese, ECharacterCode::SJIS), ECharacterCode::SJIS);
    row("EUC-JP", encode(japanese, ECharacterCode::EUC), ECharacterCode::EUC);
    row("ISO-2022-JP", encode(japanese, ECharacterCode::JIS), ECharacterCode::JIS);
    row("UTF-8", encode(japanese, ECharacterCode::UTF8), ECharacterCode::UTF8);
    row("UTF-8 BOM", encode(japanese, ECharacterCode::UTF8, true), ECharacterCode::UTF8);
    row("UTF-16LE BOM", encode(japanese, ECharacterCode::UTF16LE, true), ECharacterCode::UTF16LE);
    row("UTF-16BE BOM", encode(japanese, ECharacterCode::UTF16BE, true), ECharacterCode::UTF16BE);
    // Without a BOM the byte order has to come from the bytes themselves: the "i" of "int" is 69
    // 00 in little endian and 00 69 in big endian.
    row("UTF-16LE no BOM", encode(japanese, ECharacterCode::UTF16LE), ECharacterCode::UTF16LE);
    row("UTF-16BE no BOM", encode(japanese, ECharacterCode::UTF16BE), ECharacterCode::UTF16BE);
    // Seven-bit text is ISO-2022-JP only when an ISO-2022 escape sequence occurs in it.
    row("seven-bit", "int main() { return 0; }\n", ECharacterCode::ASCII);
    // ESC $ B switches to JIS X 0208 and ESC ( B back to ASCII, so the two bytes "$3" between them
    // are one character.
    row("seven-bit with ESC", "x = 1;\n\x1b$B$3\x1b(B\n", ECharacterCode::JIS);
    // ESC [ starts a terminal control sequence, so an ESC byte alone does not make text
    // ISO-2022-JP.
    row("seven-bit with colour escapes", "echo \"\x1b[31mred\x1b[0m\"\n", ECharacterCode::ASCII);
    row("empty", QByteArray(), ECharacterCode::ASCII);
}

void TestDetection::detect()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.cpp");
    QVERIFY(put(path, bytes));
    QCOMPARE(detectCharacterCode(path), code);
    QCOMPARE(detectCharacterCodeOfBytes(bytes), code);
}

QTEST_GUILESS_MAIN(TestDetection)
#include "tst_detection.moc"
