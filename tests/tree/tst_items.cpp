/*
 * Exercises the rows of the file tree. An ItemFolder lists the matching files directly in one
 * folder, and an ItemFile shows a file's encoding, line feeds and BOM, is tinted when it needs
 * converting or a look, and is hidden by the filters. Settings arrive by two routes: some tests
 * change the global gConfig and take copies with current(), others fill a settings object and pass
 * it in. The rows are put into a QTreeWidget, which owns them from then on and without which Qt
 * ignores a request to hide them.
 */
#include "core/Config.h"
#include "tests/common/Settings.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

const QByteArray asciiText = "int main() { return 0; }\n";
// The escapes fix the bytes whatever encoding the compiler assumes for this source. Without bytes
// above 0x7F the file would be detected as ASCII.
const QByteArray utf8Text = "// \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\nint x;\n";

// Replaces a file that already exists, which targetChangeRecoloursWithoutDetecting() relies on.
// The file is closed on return, so a detection that follows sees all the bytes; a failed open or a
// short write gives false.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList names(const QList<ItemFile*>& files)
{
    QStringList result;
    for (const ItemFile* file : files)
        result.append(file->text(0));
    // Sorted so that no test depends on the order of the listing. The sort puts capitals first,
    // which is why the expected lists read "B.TXT", "a.txt".
    result.sort();
    return result;
}

// Mind the order of the arguments: LF, CRLF, CR. lineFeeds(1, 1, 0) describes a file with mixed
// endings.
LineFeedCounts lineFeeds(quint64 lf, quint64 crlf, quint64 cr)
{
    LineFeedCounts counts;
    counts.lf = lf;
    counts.crlf = crlf;
    counts.cr = cr;
    return counts;
}

// Both the name and the encoding column have to carry the colour.
bool tinted(const ItemFile* file)
{
    return file->background(0).color() == QColor("#FCC") && file->background(1).color() == QColor("#FCC");
}

} // namespace

// Lets the counts be a cell of the test table, which is stored as a QVariant.
Q_DECLARE_METATYPE(LineFeedCounts)

class TestItems : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void folderMatchesSuffixesWithoutLetterCase_data();
    void folderMatchesSuffixesWithoutLetterCase();
    void hiddenStatesFollowTheFilters_data();
    void hiddenStatesFollowTheFilters();
    void ignoredFolderIsHiddenAndKeepsItsTicks();
    void targetChangeRecoloursWithoutDetecting();
    void singleFileSuffixIsCaseSensitive();
    void lineFeedAndBomColumns_data();
    void lineFeedAndBomColumns();
    void tintedWhenConvertingChangesBytes_data();
    void tintedWhenConvertingChangesBytes();
    void uncertainAndUnknownCodes();
};

// Qt Test calls this before each test function and again before each data row, so what one row
// puts into gConfig does not reach the next.
void TestItems::init()
{
    TestSettings::reset();
}

void TestItems::folderMatchesSuffixesWithoutLetterCase_data()
{
    QTest::addColumn<QStringList>("suffixes");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("txt") << QStringList{"txt"} << QStringList{"B.TXT", "a.txt"};
    // In a folder listing the last suffix decides, so a.min.js counts as js.
    QTest::newRow("js") << QStringList{"js"} << QStringList{"B.JS", "a.min.js"};
    QTest::newRow("two") << QStringList{"txt", "js"} << QStringList{"B.JS", "B.TXT", "a.min.js", "a.txt"};
    // An empty list of suffixes matches nothing, not everything.
    QTest::newRow("none") << QStringList{} << QStringList{};
}

void TestItems::folderMatchesSuffixesWithoutLetterCase()
{
    QFETCH(QStringList, suffixes);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // a.txt.bak has the suffix in the middle and .hidden.txt is a dot file; neither appears in an
    // expected list.
    for (const char* name : {"a.txt", "B.TXT", "a.txt.bak", "a.min.js", "B.JS", ".hidden.txt"})
        QVERIFY(write(dir.filePath(name), asciiText));
    // A folder whose name matches must not be taken for a file, and the file inside it belongs to
    // another folder row.
    QVERIFY(QDir(dir.path()).mkpath("sub.txt"));
    QVERIFY(write(dir.filePath("sub.txt/deeper.txt"), asciiText));
    // Has to come before the ItemFolder is made, because ScanSettings::current() takes its values
    // from gConfig at that moment.
    gConfig.suffixes = suffixes;

    QTreeWidget tree;
    auto* folder = new ItemFolder(dir.path(), ScanSettings::current(), RowTargetSettings::current());
    tree.addTopLevelItem(folder);
    QCOMPARE(folder->text(0), dir.path());
    QCOMPARE(names(folder->files()), listed);
    for (ItemFile* file : folder->files())
        QCOMPARE(file->checkState(0), Qt::Checked);
    // The folder's own state is worked out by this call: with no file listed, the row has nothing
    // to show and hides.
    folder->updateHidden();
    QCOMPARE(folder->isHidden(), listed.isEmpty());
}

void TestItems::hiddenStatesFollowTheFilters_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("ignoreFlag");
    QTest::addColumn<bool>("ignoreAscii");
    QTest::addColumn<bool>("asciiHidden");
    QTest::addColumn<bool>("utf8Hidden");
    QTest::addColumn<bool>("folderHidden");
    QTest::newRow("no filter") << "UTF8" << false << false << false << false << false;
    // An ASCII file is already UTF-8: nothing to convert.
    QTest::newRow("hide target") << "UTF8" << true << false << true << true << true;
    // This filter goes by the detected encoding alone, so the UTF-8 file stays and keeps its
    // folder visible.
    QTest::newRow("hide ascii") << "UTF8" << false << true << true << false << false;
    QTest::newRow("hide both") << "UTF8" << true << true << true << true << true;
    QTest::newRow("ascii target, hide ascii") << "ASCII" << false << true << true << false << false;
    // The roles change with the target: the ASCII file has nothing to convert and goes, while the
    // UTF-8 file would have to be converted and stays.
    QTest::newRow("ascii target, hide target") << "ASCII" << true << false << true << false << false;
}

void TestItems::hiddenStatesFollowTheFilters()
{
    QFETCH(QString, target);
    QFETCH(bool, ignoreFlag);
    QFETCH(bool, ignoreAscii);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(write(dir.filePath("ascii.cpp"), asciiText));
    QVERIFY(write(dir.filePath("utf8.cpp"), utf8Text));
    gConfig.characterCode = target;
    gConfig.ignoreFlag = ignoreFlag;
    gConfig.ignoreAsciiFlag = ignoreAscii;

    QTreeWidget tree;
    auto* folder = new ItemFolder(dir.path(), ScanSettings::current(), RowTargetSettings::current());
    tree.addTopLevelItem(folder);
    // The filters are applied to the files first, because updateHidden() derives the folder's
    // state from theirs. False means that the encoding is not detected again.
    for (ItemFile* file : folder->files())
        file->refresh(false);
    folder->updateHidden();

    // Picked by name, since the order of files() is not relied on.
    ItemFile* ascii =
        folder->files().at(0)->text(0) == "ascii.cpp" ? folder->files().at(0) : folder->files().at(1);
    ItemFile* utf8 = ascii == folder->files().at(0) ? folder->files().at(1) : folder->files().at(0);
    QCOMPARE(ascii->text(1), QString("ASCII"));
    QCOMPARE(utf8->text(1), characterCodeDisplayName(ECharacterCode::UTF8));
    QTEST(ascii->isHidden(), "asciiHidden");
    QTEST(utf8->isHidden(), "utf8Hidden");
    QTEST(folder->isHidden(), "folderHidden");
    QVERIFY(!tinted(ascii));
    // With the target ASCII the UTF-8 file has to change. The ASCII file is untinted under both
    // targets, as its bytes are already valid in either.
    QCOMPARE(tinted(utf8), target != "UTF8");
    // Hiding a row leaves its tick alone, also in the rows where the ASCII file is hidden.
    QCOMPARE(ascii->checkState(0), Qt::Checked);
}

void TestItems::ignoredFolderIsHiddenAndKeepsItsTicks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("vendor/lib"));
    QVERIFY(write(dir.filePath("vendor/lib/a.cpp"), utf8Text));
    gConfig.ignorePaths = QStringList{dir.filePath("vendor")};
    QTreeWidget tree;
    // The ignore entry names the parent, "vendor", so the listed folder is hidden for lying below
    // it.
    auto* folder =
        new ItemFolder(dir.filePath("vendor/lib"), ScanSettings::current(), RowTargetSettings::current());
    tree.addTopLevelItem(folder);
    folder->updateHidden();
    QVERIFY(folder->isHidden());
    QCOMPARE(folder->files().size(), 1);
    // The hiding sits on the folder row: the file under it is neither marked hidden itself nor
    // unticked.
    QVERIFY(!folder->files().at(0)->isHidden());
    QCOMPARE(folder->files().at(0)->checkState(0), Qt::Checked);
}

void TestItems::targetChangeRecoloursWithoutDetecting()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(write(dir.filePath("a.cpp"), utf8Text));
    QTreeWidget tree;
    // This constructor detects the encoding from the file at once, so the row holds UTF-8 before
    // the bytes on disk are replaced.
    auto* file = new ItemFile(dir.filePath("a.cpp"), RowTargetSettings::current());
    tree.addTopLevelItem(file);
    QVERIFY(!tinted(file));
    // Changed on disk: a refresh without detection must not notice.
    QVERIFY(write(dir.filePath("a.cpp"), asciiText));
    gConfig.characterCode = "SJIS";
    // Takes up the new target from gConfig but keeps the encoding found earlier: UTF-8 against
    // Shift_JIS gives the tint, although the file is ASCII by now.
    file->refresh(false);
    QVERIFY(tinted(file));
    QCOMPARE(file->text(1), characterCodeDisplayName(ECharacterCode::UTF8));
    // With true the file is read again, and the change on disk shows.
    file->refresh(true);
    QCOMPARE(file->text(1), QString("ASCII"));
}

void TestItems::singleFileSuffixIsCaseSensitive()
{
    ScanSettings settings;
    settings.suffixes = QStringList{"js"};
    QVERIFY(settings.hasTargetSuffix("/x/a.js"));
    QVERIFY(!settings.hasTargetSuffix("/x/B.JS"));
    // Stricter than a folder listing, where the "js" row accepts both B.JS and a.min.js.
    QVERIFY(!settings.hasTargetSuffix("/x/a.min.js"));
    QCOMPARE(settings.nameFilter(), QString("*.js"));
}

void TestItems::lineFeedAndBomColumns_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("lineFeed");
    QTest::addColumn<QString>("bom");
    QTest::newRow("LF") << QByteArray("int a;\nint b;\n") << "LF"
                        << "";
    QTest::newRow("CRLF") << QByteArray("int a;\r\nint b;\r\n") << "CRLF"
                          << "";
    QTest::newRow("CR") << QByteArray("int a;\rint b;\r") << "CR"
                        << "";
    // One LF and one CRLF: a single differing line end is enough for the mixed label.
    QTest::newRow("mixed") << QByteArray("int a;\nint b;\r\n") << "混在"
                           << "";
    // A file without line ends gets an empty cell, not a default.
    QTest::newRow("none") << QByteArray("int x;") << ""
                          << "";
    // The BOM is wrapped in a QByteArray so that "+" joins byte arrays.
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF") + utf8Text << "LF"
                               << "BOM";
}

void TestItems::lineFeedAndBomColumns()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(write(dir.filePath("a.cpp"), bytes));
    QTreeWidget tree;
    tree.setColumnCount(ItemFile::ColumnCount);
    auto* folder = new ItemFolder(dir.path(), ScanSettings::current(), RowTargetSettings::current());
    tree.addTopLevelItem(folder);
    QCOMPARE(folder->files().size(), 1);
    // No refresh() is called: listing the folder has already detected the file and filled its
    // columns.
    const ItemFile* file = folder->files().first();
    QTEST(file->text(ItemFile::LineFeedColumn), "lineFeed");
    QTEST(file->text(ItemFile::BomColumn), "bom");
}

void TestItems::tintedWhenConvertingChangesBytes_data()
{
    QTest::addColumn<ECharacterCode>("code");
    QTest::addColumn<LineFeedCounts>("counts");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<ECharacterCode>("target");
    QTest::addColumn<ELineFeedCode>("lineFeed");
    QTest::addColumn<EBomChoice>("targetBom");
    QTest::addColumn<bool>("tint");
    using C = ECharacterCode;
    using L = ELineFeedCode;
    using B = EBomChoice;
    const LineFeedCounts lf = lineFeeds(3, 0, 0);
    const LineFeedCounts crlf = lineFeeds(0, 3, 0);
    // No line ends at all, so no line-feed setting can call for a change.
    const LineFeedCounts none;
    QTest::newRow("same") << C::SJIS << lf << false << C::SJIS << L::LF << B::Remove << false;
    QTest::newRow("other code") << C::EUC << lf << false << C::SJIS << L::LF << B::Remove << true;
    QTest::newRow("other line feeds") << C::SJIS << crlf << false << C::SJIS << L::LF << B::Remove << true;
    // CRLF is wanted and partly there, but the one LF still has to change.
    QTest::newRow("mixed line feeds")
        << C::SJIS << lineFeeds(1, 1, 0) << false << C::SJIS << L::CRLF << B::Remove << true;
    // CR is asked for, but there is no line end to replace.
    QTest::newRow("no line feeds") << C::SJIS << none << false << C::SJIS << L::CR << B::Remove << false;
    QTest::newRow("BOM wanted") << C::UTF8 << lf << false << C::UTF8 << L::LF << B::Add << true;
    QTest::newRow("BOM dropped") << C::UTF16LE << lf << true << C::UTF16LE << L::LF << B::Remove << true;
    QTest::newRow("BOM kept") << C::UTF8 << lf << true << C::UTF8 << L::LF << B::Add << false;
    // With Keep the BOM a file has is the one it should have, so the setting causes no change.
    QTest::newRow("each file's BOM kept")
        << C::UTF16LE << lf << true << C::UTF16LE << L::LF << B::Keep << false;
    // The BOM setting means nothing to Shift_JIS.
    QTest::newRow("BOM setting, Shift_JIS") << C::SJIS << lf << false << C::SJIS << L::LF << B::Add << false;
    // ASCII text has the same bytes in Shift_JIS, JIS and UTF-8, so these three rows need no
    // conversion although the codes differ.
    QTest::newRow("ASCII to Shift_JIS") << C::ASCII << lf << false << C::SJIS << L::LF << B::Remove << false;
    QTest::newRow("ASCII to JIS") << C::ASCII << lf << false << C::JIS << L::LF << B::Remove << false;
    QTest::newRow("ASCII to UTF-8") << C::ASCII << lf << false << C::UTF8 << L::LF << B::Remove << false;
    // The text bytes stay the same, but the added BOM changes the file.
    QTest::newRow("ASCII to UTF-8 BOM") << C::ASCII << lf << false << C::UTF8 << L::LF << B::Add << true;
    // UTF-16 takes two bytes for each ASCII character, so here the bytes do change.
    QTest::newRow("ASCII to UTF-16") << C::ASCII << lf << false << C::UTF16BE << L::LF << B::Remove << true;
    QTest::newRow("ASCII, other line feeds")
        << C::ASCII << crlf << false << C::EUC << L::LF << B::Remove << true;
    // An unknown encoding counts as needing conversion; the row is tinted and the filter does not
    // hide it.
    QTest::newRow("unknown") << C::UNKNOWN << none << false << C::SJIS << L::LF << B::Remove << true;
}

void TestItems::tintedWhenConvertingChangesBytes()
{
    QFETCH(ECharacterCode, code);
    QFETCH(LineFeedCounts, counts);
    QFETCH(bool, bom);
    QFETCH(bool, tint);
    // The detection is filled in by hand, so the path given to the row need not exist.
    Detection detection;
    detection.code = code;
    detection.lineFeeds = counts;
    detection.bom = bom;
    RowTargetSettings settings;
    QFETCH(ECharacterCode, target);
    QFETCH(ELineFeedCode, lineFeed);
    QFETCH(EBomChoice, targetBom);
    settings.target = target;
    settings.lineFeed = lineFeed;
    settings.bom = targetBom;
    QTreeWidget tree;
    tree.setColumnCount(ItemFile::ColumnCount);
    auto* file = new ItemFile("/nowhere/a.cpp", detection, settings);
    tree.addTopLevelItem(file);
    // The rule and the tint are checked against the same cell, so they cannot drift apart
    // unnoticed.
    QCOMPARE(file->needsConversion(settings), tint);
    QCOMPARE(tinted(file), tint);
    // 不要なファイルを除外する hides exactly the rows a conversion would leave alone.
    settings.ignoreFlag = true;
    // False is essential: there is no file at this path to detect again. The changed settings are
    // passed in, and gConfig plays no part.
    file->refresh(false, settings);
    QCOMPARE(file->isHidden(), !tint);
}

void TestItems::uncertainAndUnknownCodes()
{
    Detection uncertain;
    uncertain.code = ECharacterCode::EUC;
    uncertain.certain = false;
    uncertain.alternatives = {ECharacterCode::SJIS};
    RowTargetSettings settings;
    // The target equals the guess and the filter is on, so a certain EUC file would be hidden.
    // That the row stays visible and tinted below is due to the doubt alone.
    settings.target = ECharacterCode::EUC;
    settings.ignoreFlag = true;
    QTreeWidget tree;
    tree.setColumnCount(ItemFile::ColumnCount);
    auto* file = new ItemFile("/nowhere/a.cpp", uncertain, settings);
    // A default Detection stands for a file whose encoding was not recognised.
    auto* unknown = new ItemFile("/nowhere/b.bin", Detection{}, settings);
    tree.addTopLevelItems({file, unknown});
    const QString euc = characterCodeDisplayName(ECharacterCode::EUC);
    QCOMPARE(file->text(ItemFile::CodeColumn), euc + " ?");
    // The other candidates are offered in the tooltip, while the cell shows the best guess with a
    // question mark.
    QVERIFY(file->toolTip(ItemFile::CodeColumn).contains(characterCodeDisplayName(ECharacterCode::SJIS)));
    QCOMPARE(unknown->text(ItemFile::CodeColumn), QString("不明"));
    // A guess needs the user's eye even in the target code.
    for (ItemFile* row : {file, unknown}) {
        row->refresh(false, settings);
        QVERIFY(tinted(row));
        QVERIFY(!row->isHidden());
    }

    // Once named, the code is what the rule compares.
    file->setChosenCode(ECharacterCode::EUC);
    // The chosen code shows after a refresh without detection: the label changes, the alternatives
    // leave the tooltip, and EUC against the target EUC leaves nothing to convert, so the filter
    // now hides the row.
    file->refresh(false, settings);
    QCOMPARE(file->text(ItemFile::CodeColumn), euc + " (指定)");
    QVERIFY(file->toolTip(ItemFile::CodeColumn).isEmpty());
    QVERIFY(!tinted(file));
    QVERIFY(file->isHidden());
}

// Tree widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(TestItems)
#include "tst_items.moc"
