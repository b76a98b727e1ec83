#include "tests/common/EncodedText.h"
#include "engine/Encoding.h"

#include <QTemporaryDir>
#include <QTest>

using namespace EncodedText;

class TestDetection : public QObject
{
    Q_OBJECT

private slots:
    void optionText_data();
    void optionText();
    void detect_data();
    void detect();
};

void TestDetection::optionText_data()
{
    QTest::addColumn<ECharacterCode>("code");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<ELineFeedCode>("lineFeed");
    QTest::addColumn<QByteArray>("text");

    struct Row
    {
        ECharacterCode code;
        const char* withBom;
        const char* withoutBom;
    };
    const Row rows[] = {
        {ECharacterCode::SJIS, "-s", "-s"},
        {ECharacterCode::EUC, "-e", "-e"},
        {ECharacterCode::JIS, "", ""},
        {ECharacterCode::UTF8, "-w8", "-w80"},
        {ECharacterCode::UTF16LE, "-w16L", "-w16L0"},
        {ECharacterCode::UTF16BE, "-w16B", "-w16B0"},
        {ECharacterCode::ASCII, "", ""},
    };
    const std::pair<ELineFeedCode, const char*> lineFeeds[] = {
        {ELineFeedCode::LF, "-Lu"}, {ELineFeedCode::CRLF, "-Lw"}, {ELineFeedCode::CR, "-Lm"}};
    for (const Row& row : rows) {
        for (bool bom : {true, false}) {
            for (const auto& [lineFeed, lineFeedOption] : lineFeeds) {
                QByteArray text = bom ? row.withBom : row.withoutBom;
                text += (text.isEmpty() ? "" : " ") + QByteArray(lineFeedOption);
                QTest::addRow("%d bom=%d lf=%d", int(row.code), bom, int(lineFeed))
                    << row.code << bom << lineFeed << text;
            }
        }
    }
    // A line feed outside the enumeration keeps the file's line feeds.
    QTest::addRow("no line feed") << ECharacterCode::UTF8 << false << static_cast<ELineFeedCode>(-1)
                                  << QByteArray("-w80");
}

void TestDetection::optionText()
{
    QFETCH(ECharacterCode, code);
    QFETCH(bool, bom);
    QFETCH(ELineFeedCode, lineFeed);
    QFETCH(QByteArray, text);
    QCOMPARE(conversionOptionText(code, lineFeed, bom), text);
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
    row("UTF-16LE no BOM", encode(japanese, ECharacterCode::UTF16LE), ECharacterCode::UTF16LE);
    row("UTF-16BE no BOM", encode(japanese, ECharacterCode::UTF16BE), ECharacterCode::UTF16BE);
    // Seven-bit text is ISO-2022-JP only when an ISO-2022 escape sequence occurs in it.
    row("seven-bit", "int main() { return 0; }\n", ECharacterCode::ASCII);
    row("seven-bit with ESC", "x = 1;\n\x1b$B$3\x1b(B\n", ECharacterCode::JIS);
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
