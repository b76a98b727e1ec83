/*
 * Checks wouldChange, which decides from a detection and a request whether converting would alter
 * a file; no file is needed. Each row is a small function that edits one common starting pair, so
 * it shows only what sets its case apart. rule() builds the pair, applies the row's function and
 * compares the answer.
 */
#include "engine/WouldChange.h"

#include <QTest>

#include <functional>

// The one rule behind the row tint, the hide switch and ruvex-cli check.
class TestWouldChange : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
};

using Setup = std::function<void(Detection&, ConversionRequest&)>;
Q_DECLARE_METATYPE(Setup)

void TestWouldChange::rule_data()
{
    QTest::addColumn<Setup>("setup"); // from a UTF-8 file with LF, no BOM, asked to stay so
    QTest::addColumn<bool>("changes");

    QTest::newRow("as asked") << Setup([](Detection&, ConversionRequest&) {}) << false;
    QTest::newRow("another code") << Setup([](Detection& d, ConversionRequest&) {
        d.code = ECharacterCode::SJIS;
    }) << true;
    // ASCII text has the same bytes in UTF-8, so a different code alone does not mean a change.
    QTest::newRow("ASCII is in UTF-8")
        << Setup([](Detection& d, ConversionRequest&) { d.code = ECharacterCode::ASCII; }) << false;
    QTest::newRow("ASCII is not in UTF-16") << Setup([](Detection& d, ConversionRequest& r) {
        d.code = ECharacterCode::ASCII;
        r.code = ECharacterCode::UTF16LE;
    }) << true;
    // The guess equals the target, but the file may be Shift_JIS instead, so it cannot be passed
    // over as done.
    QTest::newRow("uncertain guess of the target") << Setup([](Detection& d, ConversionRequest&) {
        d.certain = false;
        d.alternatives = {ECharacterCode::SJIS};
    }) << true;
    // The code named in `from` outweighs the detected one: the file is taken as UTF-8, which is
    // already the target, and the doubt no longer matters.
    QTest::newRow("uncertain, its code named") << Setup([](Detection& d, ConversionRequest& r) {
        d.code = ECharacterCode::SJIS;
        d.certain = false;
        r.from = ECharacterCode::UTF8;
    }) << false;
    QTest::newRow("unknown") << Setup([](Detection& d, ConversionRequest&) {
        d.code = ECharacterCode::UNKNOWN;
    }) << true;
    QTest::newRow("CRLF where LF is asked")
        << Setup([](Detection& d, ConversionRequest&) { d.lineFeeds.crlf = 1; }) << true;
    QTest::newRow("CRLF, line feeds kept") << Setup([](Detection& d, ConversionRequest& r) {
        d.lineFeeds.crlf = 1;
        r.lineFeed = ELineFeedCode::KEEP;
    }) << false;
    // Clears the three LFs of the starting pair; with no line end to rewrite, asking for CR alters
    // nothing.
    QTest::newRow("no line feed at all") << Setup([](Detection& d, ConversionRequest& r) {
        d.lineFeeds = {};
        r.lineFeed = ELineFeedCode::CR;
    }) << false;
    QTest::newRow("a BOM not asked") << Setup([](Detection& d, ConversionRequest&) { d.bom = true; }) << true;
    QTest::newRow("a BOM, each file keeps its own") << Setup([](Detection& d, ConversionRequest& r) {
        d.bom = true;
        r.bom = EBomChoice::Keep;
    }) << false;
    // Shift_JIS has no byte order mark, so Add has nothing to add.
    QTest::newRow("a BOM asked of Shift_JIS is none") << Setup([](Detection& d, ConversionRequest& r) {
        d.code = ECharacterCode::SJIS;
        r.code = ECharacterCode::SJIS;
        r.bom = EBomChoice::Add;
    }) << false;
}

void TestWouldChange::rule()
{
    QFETCH(Setup, setup);
    QFETCH(bool, changes);
    Detection detection;
    detection.code = ECharacterCode::UTF8;
    // Rows that set crlf to 1 keep these three LFs and so describe a file with mixed line ends.
    detection.lineFeeds.lf = 3;
    ConversionRequest request{ECharacterCode::UTF8, ELineFeedCode::LF, EBomChoice::Remove};
    setup(detection, request);
    QCOMPARE(wouldChange(detection, request), changes);
}

QTEST_GUILESS_MAIN(TestWouldChange)
#include "tst_wouldchange.moc"
