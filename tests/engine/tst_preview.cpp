/*
 * Checks that a preview reports hazards, unchanged files and unholdable characters without
 * touching the file. Each test writes a file into its own temporary folder, calls previewFile on
 * it and compares the findings with what was written there. Two helpers turn the result structures
 * into short strings, so a failing comparison shows line, character and place. The same findings
 * are also sought by other routes, such as detection, a scanner fed byte by byte and the
 * conversion itself, and the routes must agree.
 */
#include "engine/Encoding.h"
#include "engine/Preview.h"
#include "tests/common/EncodedText.h"

#include <QTemporaryDir>
#include <QTest>

using namespace EncodedText;

// What a conversion would do, found without writing: 0x5C hazards, unchanged files, and the
// characters a target cannot hold.
class TestPreview : public QObject
{
    Q_OBJECT

private slots:
    void hazards_data();
    void hazards();
    void denseHazardsListedUpToTheLimit();
    void unchangedAndNothingWritten();
    void unholdableCharactersNamed_data();
    void unholdableCharactersNamed();
};

namespace {

// The table's short form of each hazard: "2: 0x5C after 表 ends a // comment line".
QStringList lines(const QString& path, const QVector<BackslashHazard>& hazards)
{
    Q_UNUSED(path)
    QStringList found;
    for (const BackslashHazard& h : hazards) {
        // A place other than the first two gets the comment-line wording, so a new EHazardPlace
        // value needs its own branch here.
        const char* where = h.place == EHazardPlace::InLiteral  ? "inside a literal"
                            : h.place == EHazardPlace::EndsLine ? "ends a line"
                                                                : "ends a // comment line";
        found << QStringLiteral("%1: 0x5C after %2 %3").arg(h.line).arg(h.character, where);
    }
    return found;
}

} // namespace

void TestPreview::hazards_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ECharacterCode>("code"); // the file's code
    QTest::addColumn<QString>("name");
    QTest::addColumn<ECharacterCode>("target");
    QTest::addColumn<QStringList>("expected");

    const auto sjis = ECharacterCode::SJIS;
    const auto utf8 = ECharacterCode::UTF8;
    // In Shift_JIS 表 is 0x95 0x5C, and its second byte is also the backslash. At the end of a //
    // line a compiler reading bytes joins the next line to the comment, and int b; is lost.
    QTest::newRow("end of a // comment line")
        << "int a;\n// 表\nint b;\n"
        << sjis << "a.cpp" << utf8 << QStringList{"2: 0x5C after 表 ends a // comment line"};
    // The space and the CR between 能 and the LF do not hide the hazard: some compilers join lines
    // across trailing blanks.
    QTest::newRow("blanks before the line end, CRLF")
        << "// 能 \r\nint b;\r\n"
        << sjis << "a.h" << utf8 << QStringList{"1: 0x5C after 能 ends a // comment line"};
    // ソ is followed by more text and still counts: within a literal the byte can escape whatever
    // comes next, so no line end is needed.
    QTest::newRow("string and character literals")
        << "int a;\nconst char* s = \"ソフト\";\nchar c[] = {'十'};\n"
        << sjis << "a.cs" << utf8
        << QStringList{"2: 0x5C after ソ inside a literal", "3: 0x5C after 十 inside a literal"};
    // If \" closed the string, 表 would stand outside a literal and, with "; after it, not at a
    // line end either, so nothing would be found.
    QTest::newRow("an escaped quote keeps the literal open")
        << "s = \"a\\\"表\";\n"
        << sjis << "a.cc" << utf8 << QStringList{"1: 0x5C after 表 inside a literal"};
    // If the ' opened a literal, the // would be part of it and 表 would not be reported as ending
    // a comment.
    QTest::newRow("a digit separator starts no literal")
        << "int n = 1'000; // 表\n"
        << sjis << "a.cpp" << utf8 << QStringList{"1: 0x5C after 表 ends a // comment line"};
    // 表 is followed by more text, and 予 ends a line of a block comment, where joining the next
    // line changes nothing.
    QTest::newRow("within a comment line or a block comment") << "// 表です\n/* 予\n */ x;\n"
                                                              << sjis << "a.cpp" << utf8 << QStringList();
    QTest::newRow("end of a line in any file")
        << "予\nnext 表 and more\n"
        << sjis << "notes.txt" << utf8 << QStringList{"1: 0x5C after 予 ends a line"};
    QTest::newRow("literals only in source files") << "say \"能力\" now\n"
                                                   << sjis << "notes.txt" << utf8 << QStringList();
    // The file holds UTF-8, so the hazards are those of the bytes the conversion would produce,
    // not of the bytes on disk.
    QTest::newRow("conversion into Shift_JIS")
        << "x;\n\n// 十\nputs(\"ソ\");\n"
        << utf8 << "b.h" << sjis
        << QStringList{"3: 0x5C after 十 ends a // comment line", "4: 0x5C after ソ inside a literal"};
    QTest::newRow("UTF-8 kept as it is") << "// 表\n" << utf8 << "b.h" << utf8 << QStringList();
    QTest::newRow("line numbers after long lines of code, with CR, CRLF and LF")
        << "int first_value = compute(1, 2, 3);\rint second_value = compute(4, 5);\r\n"
           "int third_value = compute(6, 7, 8, 9);\n\n/* a block comment of some length 表\n */ // 予\n"
        << sjis << "d.cpp" << utf8 << QStringList{"6: 0x5C after 予 ends a // comment line"};
    QTest::newRow("a file without hazards") << "// 日本語のコメント\nint x = 0;\n"
                                            << sjis << "c.cpp" << utf8 << QStringList();
}

void TestPreview::hazards()
{
    QFETCH(QString, text);
    QFETCH(ECharacterCode, code);
    QFETCH(QString, name);
    QFETCH(ECharacterCode, target);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    const QByteArray bytes = encode(text, code);
    // Every row has text, so empty bytes mean it could not be encoded and the checks below would
    // run on nothing.
    QVERIFY(!bytes.isEmpty());
    QVERIFY(put(path, bytes));

    // The file's code is named, so the result does not depend on guessing it from a few bytes.
    const ConversionPreview preview =
        previewFile(path, ConversionRequest{target, ELineFeedCode::KEEP, EBomChoice::Remove, code});
    QVERIFY(preview.result.ok());
    QCOMPARE(lines(path, preview.hazards), expected);
    // The row and check see the same through the detection of a Shift_JIS file.
    if (code == ECharacterCode::SJIS)
        QCOMPARE(lines(path, detectFile(path).hazards), expected);
    QCOMPARE(readAllBytes(path), bytes);
    // Fed a byte at a time, as a conversion's pieces may end anywhere, the scan finds the same.
    const QByteArray shiftJis = encode(text, ECharacterCode::SJIS);
    // The scanner takes Shift_JIS bytes, so the text is encoded that way here even for rows whose
    // file is UTF-8.
    HazardScanner scanner(hasSourceSyntax(path));
    for (const char c : shiftJis)
        scanner.feed(&c, 1);
    // Compared with the scan of the whole buffer, not with `expected`: the row that keeps UTF-8
    // expects nothing, yet its text has a hazard once in Shift_JIS.
    QCOMPARE(lines(path, scanner.finish()), lines(path, backslashHazards(shiftJis, hasSourceSyntax(path))));
}

// A file dense with hazards lists the first of them and counts the rest, whatever its size.
void TestPreview::denseHazardsListedUpToTheLimit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("dense.cpp");
    // Two a line: inside a literal, and again at its end.
    const int lineCount = listedHazardsLimit;
    QVERIFY(put(path, QByteArray("\"\x95\x5c// \x95\x5c\n").repeated(lineCount)));
    const Detection d = detectFile(path);
    QCOMPARE(d.hazards.size(), listedHazardsLimit);
    // Were the limit 100, the 100 lines would hold 200 hazards: 100 listed and 100 only counted.
    QCOMPARE(d.hazardsNotListed, 2 * lineCount - listedHazardsLimit);
    const ConversionPreview p =
        previewFile(path, ConversionRequest{ECharacterCode::UTF8, ELineFeedCode::KEEP, EBomChoice::Remove,
                                            ECharacterCode::SJIS});
    QCOMPARE(p.hazards.size(), listedHazardsLimit);
    QCOMPARE(p.hazardsNotListed, d.hazardsNotListed);
}

void TestPreview::unchangedAndNothingWritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.cpp");
    const QByteArray utf8 = QStringLiteral("// 日本語\n").toUtf8();
    QVERIFY(put(path, utf8));
    ConversionRequest request{ECharacterCode::UTF8, ELineFeedCode::LF, EBomChoice::Remove, std::nullopt};
    QVERIFY(previewFile(path, request).unchanged);
    request.lineFeed = ELineFeedCode::CRLF;
    const ConversionPreview preview = previewFile(path, request);
    // Checked first, so that "not unchanged" below means a conversion that would go through and
    // not a refusal.
    QVERIFY(preview.result.ok());
    QVERIFY(!preview.unchanged);
    QCOMPARE(readAllBytes(path), utf8);
}

void TestPreview::unholdableCharactersNamed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ECharacterCode>("target");
    QTest::addColumn<QStringList>("unholdable"); // "line:column character"

    // Columns start at 1 and count characters: the slashes, the space, 吉野家と and another space fill
    // 1 to 8. The ordinary 吉 can be held and is not named.
    QTest::newRow("a character beyond Shift_JIS") << "int a;\n// 吉野家と 𠮷野家\n"
                                                  << ECharacterCode::SJIS << QStringList{"2:9 𠮷"};
    // 😀 takes two UTF-16 units but one column, which puts ❤ at 4 and not 5. The list stops at
    // three, before 𠮷 at 2:6.
    QTest::newRow("the first three, by line and column")
        << "😀\r\nx😀 ❤ 𠮷 z\n"
        << ECharacterCode::EUC << QStringList{"1:1 😀", "2:2 😀", "2:4 ❤"};
    // The 40000 kana take 120000 bytes in UTF-8; the column must keep counting from one piece of
    // text to the next.
    QTest::newRow("after many pieces of text") << QString(QStringLiteral("あ")).repeated(40000) + "😀\n"
                                               << ECharacterCode::SJIS << QStringList{"1:40001 😀"};
    QTest::newRow("kana in ASCII") << "ok\n  かなとカタカナの文です。\n"
                                   << ECharacterCode::ASCII << QStringList{"2:3 か", "2:4 な", "2:5 と"};
}

namespace {

// A wrong refusal or target comes back as a one-line list, so the caller's comparison fails and
// prints the cause.
QStringList unholdableOf(const ConversionResult& result, ECharacterCode target)
{
    if (result.refusal != ERefusal::CannotHold)
        return {QStringLiteral("not refused as unholdable")};
    QStringList named;
    for (const UnholdableCharacter& c : result.unholdable) {
        if (c.target != target)
            return {QStringLiteral("another target")};
        named << QStringLiteral("%1:%2 %3").arg(c.line).arg(c.column).arg(c.character);
    }
    return named;
}

} // namespace

void TestPreview::unholdableCharactersNamed()
{
    QFETCH(QString, text);
    QFETCH(ECharacterCode, target);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.cpp");
    QVERIFY(put(path, text.toUtf8()));
    const ConversionRequest request{target, ELineFeedCode::LF, EBomChoice::Remove, std::nullopt};
    QTEST(unholdableOf(previewFile(path, request).result, target), "unholdable");
    // The conversion itself names the same characters.
    QTEST(unholdableOf(convertFile(path, request), target), "unholdable");
    // Also holds after the convertFile call above: a refused conversion leaves the original bytes
    // in place.
    QCOMPARE(readAllBytes(path), text.toUtf8());
}

QTEST_GUILESS_MAIN(TestPreview)
#include "tst_preview.moc"
