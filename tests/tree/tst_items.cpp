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
const QByteArray utf8Text = "// \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\nint x;\n";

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
    result.sort();
    return result;
}

bool tinted(const ItemFile* file)
{
    return file->background(0).color() == QColor("#FCC") && file->background(1).color() == QColor("#FCC");
}

} // namespace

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
};

void TestItems::init()
{
    TestSettings::reset();
}

void TestItems::folderMatchesSuffixesWithoutLetterCase_data()
{
    QTest::addColumn<QStringList>("suffixes");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("txt") << QStringList{"txt"} << QStringList{"B.TXT", "a.txt"};
    QTest::newRow("js") << QStringList{"js"} << QStringList{"B.JS", "a.min.js"};
    QTest::newRow("two") << QStringList{"txt", "js"} << QStringList{"B.JS", "B.TXT", "a.min.js", "a.txt"};
    QTest::newRow("none") << QStringList{} << QStringList{};
}

void TestItems::folderMatchesSuffixesWithoutLetterCase()
{
    QFETCH(QStringList, suffixes);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"a.txt", "B.TXT", "a.txt.bak", "a.min.js", "B.JS", ".hidden.txt"})
        QVERIFY(write(dir.filePath(name), asciiText));
    QVERIFY(QDir(dir.path()).mkpath("sub.txt"));
    QVERIFY(write(dir.filePath("sub.txt/deeper.txt"), asciiText));
    gConfig.suffixes = suffixes;

    QTreeWidget tree;
    auto* folder = new ItemFolder(dir.path(), ScanSettings::current());
    tree.addTopLevelItem(folder);
    QCOMPARE(folder->text(0), dir.path());
    QCOMPARE(names(folder->files()), listed);
    for (ItemFile* file : folder->files())
        QCOMPARE(file->checkState(0), Qt::Checked);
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
    QTest::newRow("hide ascii") << "UTF8" << false << true << true << false << false;
    QTest::newRow("hide both") << "UTF8" << true << true << true << true << true;
    QTest::newRow("ascii target, hide ascii") << "ASCII" << false << true << true << false << false;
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
    auto* folder = new ItemFolder(dir.path(), ScanSettings::current());
    tree.addTopLevelItem(folder);
    for (ItemFile* file : folder->files())
        file->refresh(false);
    folder->updateHidden();

    ItemFile* ascii =
        folder->files().at(0)->text(0) == "ascii.cpp" ? folder->files().at(0) : folder->files().at(1);
    ItemFile* utf8 = ascii == folder->files().at(0) ? folder->files().at(1) : folder->files().at(0);
    QCOMPARE(ascii->text(1), QString("ASCII"));
    QCOMPARE(utf8->text(1), characterCodeDisplayName(ECharacterCode::UTF8));
    QTEST(ascii->isHidden(), "asciiHidden");
    QTEST(utf8->isHidden(), "utf8Hidden");
    QTEST(folder->isHidden(), "folderHidden");
    QVERIFY(!tinted(ascii));
    QCOMPARE(tinted(utf8), target != "UTF8");
    QCOMPARE(ascii->checkState(0), Qt::Checked);
}

void TestItems::ignoredFolderIsHiddenAndKeepsItsTicks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("vendor/lib"));
    QVERIFY(write(dir.filePath("vendor/lib/a.cpp"), utf8Text));
    gConfig.ignorePaths = QStringList{"/vendor"};
    QTreeWidget tree;
    auto* folder = new ItemFolder(dir.filePath("vendor/lib"), ScanSettings::current());
    tree.addTopLevelItem(folder);
    folder->updateHidden();
    QVERIFY(folder->isHidden());
    QCOMPARE(folder->files().size(), 1);
    QVERIFY(!folder->files().at(0)->isHidden());
    QCOMPARE(folder->files().at(0)->checkState(0), Qt::Checked);
}

void TestItems::targetChangeRecoloursWithoutDetecting()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(write(dir.filePath("a.cpp"), utf8Text));
    QTreeWidget tree;
    auto* file = new ItemFile(dir.filePath("a.cpp"), ScanSettings::current());
    tree.addTopLevelItem(file);
    QVERIFY(!tinted(file));
    // Changed on disk: a refresh without detection must not notice.
    QVERIFY(write(dir.filePath("a.cpp"), asciiText));
    gConfig.characterCode = "SJIS";
    file->refresh(false);
    QVERIFY(tinted(file));
    QCOMPARE(file->text(1), characterCodeDisplayName(ECharacterCode::UTF8));
    file->refresh(true);
    QCOMPARE(file->text(1), QString("ASCII"));
}

void TestItems::singleFileSuffixIsCaseSensitive()
{
    ScanSettings settings;
    settings.suffixes = QStringList{"js"};
    QVERIFY(settings.hasTargetSuffix("/x/a.js"));
    QVERIFY(!settings.hasTargetSuffix("/x/B.JS"));
    QVERIFY(!settings.hasTargetSuffix("/x/a.min.js"));
    QCOMPARE(settings.nameFilter(), QString("*.js"));
}

QTEST_MAIN(TestItems)
#include "tst_items.moc"
