/*
 * Checks the path from an .editorconfig file to a decision about a source file. editorConfigOf()
 * turns the properties for a path into a WantedForm, differsFrom() compares that with a Detection,
 * and targetOf() joins the two into the form to write. The reading tests write real .editorconfig
 * files into temporary folders, while the comparing tests fill in both structs by hand.
 */
#include "rules/EditorConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<ECharacterCode>)
Q_DECLARE_METATYPE(std::optional<ELineFeedCode>)

// The charset and end_of_line of .editorconfig files, and whether a file's bytes are as asked.
class TestEditorConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void read_data();
    void read();
    void differs_data();
    void differs();
    void onlyLineFeedsKeepTheCode();
    void namesOutsideTheCodePage();
};

void TestEditorConfig::initTestCase()
{
    // A skip in initTestCase() skips the whole class, so a build without the library does not
    // report failures.
    if (!editorConfigSupported())
        QSKIP("built without libeditorconfig");
}

void TestEditorConfig::read_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<std::optional<ECharacterCode>>("code");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QString>("other");
    QTest::addColumn<std::optional<ELineFeedCode>>("lineFeed");
    // Empty optionals mean that the file does not ask: "none" for the code, "keep" for the line
    // feeds.
    const std::optional<ECharacterCode> none;
    const std::optional<ELineFeedCode> keep;
    QTest::addRow("utf-8") << QByteArray("charset = utf-8") << std::optional(ECharacterCode::UTF8) << false
                           << QString() << keep;
    QTest::addRow("utf-8-bom") << QByteArray("charset = utf-8-bom") << std::optional(ECharacterCode::UTF8)
                               << true << QString() << keep;
    // The UTF-16 charsets ask for a BOM although their names do not mention one; plain utf-8 does
    // not.
    QTest::addRow("utf-16le") << QByteArray("charset = utf-16le") << std::optional(ECharacterCode::UTF16LE)
                              << true << QString() << keep;
    // The value is in upper case here, as is CRLF below, because values have to match in either
    // letter case.
    QTest::addRow("utf-16be") << QByteArray("charset = UTF-16BE") << std::optional(ECharacterCode::UTF16BE)
                              << true << QString() << keep;
    // A charset with no ECharacterCode of its own leaves the code empty and is handed on by name
    // in otherCharset.
    QTest::addRow("latin1") << QByteArray("charset = latin1") << none << false << QString("latin1") << keep;
    QTest::addRow("crlf") << QByteArray("end_of_line = CRLF") << none << false << QString()
                          << std::optional(ELineFeedCode::CRLF);
    QTest::addRow("lf") << QByteArray("end_of_line = lf") << none << false << QString()
                        << std::optional(ELineFeedCode::LF);
    QTest::addRow("cr") << QByteArray("end_of_line = cr") << none << false << QString()
                        << std::optional(ELineFeedCode::CR);
    QTest::addRow("other properties")
        << QByteArray("indent_style = tab") << none << false << QString() << keep;
}

void TestEditorConfig::read()
{
    QFETCH(QByteArray, text);
    QFETCH(std::optional<ECharacterCode>, code);
    QFETCH(bool, bom);
    QFETCH(QString, other);
    QFETCH(std::optional<ELineFeedCode>, lineFeed);
    QTemporaryDir dir;
    QFile file(dir.filePath(".editorconfig"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // "root = true" stops the search at this folder; without it an .editorconfig further up the
    // disk could change the result.
    file.write("root = true\n[*.cpp]\n" + text + "\n");
    file.close();
    // a.cpp is never created: the path alone decides which section applies.
    const WantedForm wanted = editorConfigOf(dir.filePath("a.cpp"));
    QCOMPARE(wanted.code, code);
    // An unset bom and a bom of false pass alike here, so the table does not tell them apart.
    QCOMPARE(wanted.bom.value_or(false), bom);
    QCOMPARE(wanted.otherCharset, other);
    QCOMPARE(wanted.lineFeed, lineFeed);
    // A file the section does not name is asked nothing.
    QVERIFY(!editorConfigOf(dir.filePath("a.h")).asksAnything());
}

void TestEditorConfig::differs_data()
{
    QTest::addColumn<ECharacterCode>("wantedCode");
    QTest::addColumn<bool>("wantedBom");
    QTest::addColumn<int>("wantedLineFeed"); // -1: not asked
    QTest::addColumn<ECharacterCode>("code");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<bool>("crlf"); // the file's line feeds: CRLF, else LF
    QTest::addColumn<bool>("differs");
    const auto U8 = ECharacterCode::UTF8, SJ = ECharacterCode::SJIS, A = ECharacterCode::ASCII,
               U16 = ECharacterCode::UTF16LE;
    QTest::addRow("as asked") << U8 << false << -1 << U8 << false << false << false;
    QTest::addRow("other code") << U8 << false << -1 << SJ << false << false << true;
    // Pure ASCII bytes are already valid UTF-8, so nothing would change. The next row differs only
    // because the wanted BOM is absent from the file.
    QTest::addRow("ASCII is UTF-8") << U8 << false << -1 << A << false << false << false;
    QTest::addRow("ASCII lacks the BOM") << U8 << true << -1 << A << false << false << true;
    QTest::addRow("BOM not asked for") << U8 << false << -1 << U8 << true << false << true;
    // UTF-16 uses two bytes even for ASCII characters, so these bytes would have to be rewritten.
    QTest::addRow("ASCII is no UTF-16") << U16 << true << -1 << A << false << false << true;
    // The number is cast to ELineFeedCode in differs(). A CRLF file has to match 1 here and must
    // not match 0 in the next row, so reordering that enum breaks these rows.
    QTest::addRow("line feeds as asked") << U8 << false << 1 << U8 << false << true << false;
    QTest::addRow("other line feeds") << U8 << false << 0 << U8 << false << true << true;
}

void TestEditorConfig::differs()
{
    QFETCH(ECharacterCode, wantedCode);
    QFETCH(bool, wantedBom);
    QFETCH(int, wantedLineFeed);
    QFETCH(ECharacterCode, code);
    QFETCH(bool, bom);
    QFETCH(bool, crlf);
    QFETCH(bool, differs);
    WantedForm wanted;
    wanted.code = wantedCode;
    wanted.bom = wantedBom;
    // A negative number leaves lineFeed empty, so line feeds play no part in the comparison;
    // casting -1 would ask for a value the rows do not mean.
    if (wantedLineFeed >= 0)
        wanted.lineFeed = static_cast<ELineFeedCode>(wantedLineFeed);
    Detection d;
    d.code = code;
    d.bom = bom;
    (crlf ? d.lineFeeds.crlf : d.lineFeeds.lf) = 3;
    QCOMPARE(differsFrom(wanted, d), differs);
}

// When only line feeds are asked for, the target takes its code and BOM from the detection: EUC
// without a BOM stays so and just the line feeds become CRLF.
void TestEditorConfig::onlyLineFeedsKeepTheCode()
{
    WantedForm wanted;
    wanted.lineFeed = ELineFeedCode::CRLF;
    Detection d;
    d.code = ECharacterCode::EUC;
    d.bom = false;
    const std::optional<FileTarget> target = targetOf(wanted, d);
    QVERIFY(target);
    QCOMPARE(target->code, ECharacterCode::EUC);
    QCOMPARE(target->lineFeed, ELineFeedCode::CRLF);
    QVERIFY(!target->bom);
    // In no code ruvex handles, unless the user names one.
    d.code = ECharacterCode::UNKNOWN;
    // With neither a wanted nor a detected code there is no target at all, so callers have to test
    // the optional before using it. A code passed as third argument fills the gap.
    QVERIFY(!targetOf(wanted, d));
    QCOMPARE(targetOf(wanted, d, ECharacterCode::SJIS)->code, ECharacterCode::SJIS);
}

void TestEditorConfig::namesOutsideTheCodePage()
{
    // 表 ends in a backslash byte in Shift_JIS, and é is in no Japanese code page: on Windows
    // neither reaches the library through the ANSI code page.
    const QString folder = QString::fromUtf8("表示 café");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(folder + "/sub"));
    QFile file(dir.filePath(folder + "/.editorconfig"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The .editorconfig lies one level above the files asked about. The first section reaches
    // sub/a.cpp by its suffix, and the second has the non-ASCII name in the pattern itself, so
    // both the path and the section name are put to the test.
    file.write("root = true\n[*.cpp]\ncharset = utf-16le\n[sub/表.h]\nend_of_line = crlf\n");
    file.close();
    QCOMPARE(editorConfigOf(dir.filePath(folder + "/sub/a.cpp")).code,
             std::optional(ECharacterCode::UTF16LE));
    QCOMPARE(editorConfigOf(dir.filePath(folder + QString::fromUtf8("/sub/表.h"))).lineFeed,
             std::optional(ELineFeedCode::CRLF));
}

QTEST_GUILESS_MAIN(TestEditorConfig)
#include "tst_editorconfig.moc"
