/*
 * Table-driven checks of three path jobs: splitting a path into directory and name, deciding
 * whether a folder falls under an ignore entry, and judging and tidying an entry as typed. Each
 * _data slot fills a table, and Qt Test then runs the slot of the same name once per row, with
 * QFETCH and QTEST looking cells up by column name. The separator and letter-case rules are passed
 * in as a PathRules value rather than taken from the system. Tests that need real folders make
 * them in a temporary directory, which is removed when the function returns.
 */
#include "lib/PathUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Lets the enum travel through QVariant, which is how Qt Test stores the cells of the "problem"
// column.
Q_DECLARE_METATYPE(EIgnoreEntryProblem)

class TestPathUtil : public QObject
{
    Q_OBJECT

private slots:
    void piecesOfMissingPaths_data();
    void piecesOfMissingPaths();
    void piecesOfExistingPaths();
    void ignoredFolders_data();
    void ignoredFolders();
    void ignoreEntryProblems_data();
    void ignoreEntryProblems();
};

void TestPathUtil::piecesOfMissingPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");
    QTest::newRow("nested") << "no/such/c.txt"
                            << "no/such"
                            << "c.txt";
    QTest::newRow("bare name") << "c.txt"
                               << ""
                               << "c.txt";
    // The split is at the last slash, so the name is empty; "no" and "such" would be the wrong
    // pieces.
    QTest::newRow("trailing slash") << "no/such/"
                                    << "no/such"
                                    << "";
}

void TestPathUtil::piecesOfMissingPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, directory);
    QFETCH(QString, name);
    QCOMPARE(directoryOfPath(path), directory);
    QCOMPARE(fileNameOfPath(path), name);
}

void TestPathUtil::piecesOfExistingPaths()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("sub"));
    // An existing path must yield its parent in absolute form, while the missing paths above keep
    // their relative spelling.
    QCOMPARE(directoryOfPath(dir.filePath("sub")), QDir(dir.path()).absolutePath());
    QCOMPARE(fileNameOfPath(dir.filePath("sub")), QString("sub"));
    // QDir takes an empty string for the current directory, so an empty path has to come back
    // empty and not as ".".
    QCOMPARE(toNativePath(QString()), QString());
}

// Entries × folders; `windows` applies Windows' rules (either separator, any letter case) on
// every system.
void TestPathUtil::ignoredFolders_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<bool>("ignored");
    // A name: whole steps at any depth.
    QTest::addRow("name, deep") << "build" << "/p/src/a/build" << "/p" << false << true;
    // The matching step lies two levels above the folder asked about; a match on a parent is
    // enough.
    QTest::addRow("name, below it") << "node_modules" << "/p/web/node_modules/x/y" << "/p" << false << true;
    QTest::addRow("name, hidden") << ".vs" << "/p/.vs/v17" << "/p" << false << true;
    QTest::addRow("name, part of a name") << "build" << "/p/prebuild" << "/p" << false << false;
    QTest::addRow("name, longer") << "build" << "/p/build2" << "/p" << false << false;
    QTest::addRow("name, letter case") << "Build" << "/p/build" << "/p" << false << false;
    // If the slash made this a relative path, it would mean /p/build and miss /p/a/build.
    QTest::addRow("name, trailing slash") << "build/" << "/p/a/build" << "/p" << false << true;
    // An absolute path: that folder and what lies below it.
    QTest::addRow("absolute, itself") << "/p/src" << "/p/src" << "/p" << false << true;
    QTest::addRow("absolute, below") << "/p/src/" << "/p/src/a/b" << "/" << false << true;
    // "/p/src" is a textual prefix of "/p/src2", so a match has to end at a separator.
    QTest::addRow("absolute, sibling") << "/p/src" << "/p/src2" << "/p" << false << false;
    QTest::addRow("absolute, one letter") << "/a" << "/a/x" << "/" << false << true;
    QTest::addRow("absolute, one letter, longer") << "/a" << "/ab" << "/" << false << false;
    // The leading slash anchors the entry at the top of the disk, not at the listed root.
    QTest::addRow("absolute, elsewhere") << "/src" << "/p/src" << "/p" << false << false;
    // A relative path: below the listed folder.
    QTest::addRow("relative, below root") << "src/gen" << "/p/src/gen/x" << "/p" << false << true;
    QTest::addRow("relative, dotted") << "./src/gen" << "/p/src/gen" << "/p" << false << true;
    // A relative entry is joined to the root: /p and src/gen give /p/src/gen, which /p/lib/src/gen
    // is not below.
    QTest::addRow("relative, deeper") << "src/gen" << "/p/lib/src/gen" << "/p" << false << false;
    // Joined to this root the entry means /q/src/gen/src/gen, so the listed folder does not hide
    // itself.
    QTest::addRow("relative, the root") << "src/gen" << "/q/src/gen" << "/q/src/gen" << false << false;
    // With no root to join to, the steps src/gen match wherever they follow each other.
    QTest::addRow("relative, no root") << "src/gen" << "/q/lib/src/gen/x" << "" << false << true;
    // The folder is not below the root, so the entry is matched as if there were none.
    QTest::addRow("relative, outside root") << "src/gen" << "/q/src/gen" << "/p" << false << true;
    // Windows: either separator and any letter case, as the user typed it.
    QTest::addRow("windows, name case") << "BUILD" << "C:/p/Build" << "C:/p" << true << true;
    QTest::addRow("windows, typed backslashes")
        << "z:\\src\\VSPROJ" << "Z:/src/vsproj/Debug" << "Z:/src" << true << true;
    QTest::addRow("windows, backslash folder") << "Z:/src/vsproj" << "z:\\SRC\\vsproj" << "" << true << true;
    QTest::addRow("windows, relative") << "Sub\\Gen" << "C:\\p\\sub\\gen" << "C:\\p" << true << true;
    QTest::addRow("windows, sibling") << "Z:\\src\\vs" << "Z:/src/vsproj" << "Z:/src" << true << false;
    // Without Windows' rules a backslash is an ordinary character, so this entry is one name and
    // not two steps.
    QTest::addRow("linux, backslash is a name") << "a\\b" << "/p/a/b" << "/p" << false << false;
    QTest::addRow("linux, case") << "/P/src" << "/p/src" << "/p" << false << false;
    // Entries that can match nothing match nothing.
    QTest::addRow("empty") << "" << "/p/a" << "/p" << false << false;
    // Resolved against the root this would be /p itself, yet an entry that climbs is not followed.
    QTest::addRow("climbs out") << "../p" << "/p" << "/p/a" << false << false;
    // Cutting the trailing slash here would leave an empty entry, which matches nothing.
    QTest::addRow("root folder") << "/" << "/p" << "/p" << false << true;
}

void TestPathUtil::ignoredFolders()
{
    QFETCH(QString, entry);
    QFETCH(QString, folder);
    QFETCH(QString, root);
    QFETCH(bool, windows);
    // The default rules, not native(): the rows on letter case and backslashes must give the same
    // result on a Windows machine.
    const PathRules rules = windows ? PathRules::windows() : PathRules{};
    QTEST(isIgnoredFolder(folder, QStringList{entry}, root, rules), "ignored");
}

void TestPathUtil::ignoreEntryProblems_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<EIgnoreEntryProblem>("problem");
    // An empty cell skips the check of the kept form in ignoreEntryProblems().
    QTest::addColumn<QString>("kept");
    QTest::addRow("name") << "build" << false << EIgnoreEntryProblem::None << "build";
    QTest::addRow("name, blanks") << "  .vs/ " << false << EIgnoreEntryProblem::None << ".vs";
    QTest::addRow("relative") << "./src//gen/" << false << EIgnoreEntryProblem::None << "src/gen";
    QTest::addRow("existing folder") << "@/sub" << false << EIgnoreEntryProblem::None << "@/sub";
    // The path is cleaned as text: x does not exist in the temporary folder.
    QTest::addRow("existing folder, spelt loosely") << "@//x/../sub/" << false << EIgnoreEntryProblem::None << "@/sub";
    QTest::addRow("blank") << "   " << false << EIgnoreEntryProblem::Empty << "";
    // "." names the listed folder itself and leaves nothing once cleaned.
    QTest::addRow("dot") << "." << false << EIgnoreEntryProblem::Empty << "";
    QTest::addRow("wildcard") << "*.obj" << false << EIgnoreEntryProblem::Wildcard << "*.obj";
    QTest::addRow("bracket") << "build[12]" << false << EIgnoreEntryProblem::Wildcard << "build[12]";
    QTest::addRow("climbs out") << "../x" << false << EIgnoreEntryProblem::OutsideListing << "../x";
    // Climbing is judged after cleaning: "a" cancels the first "..", and one ".." remains.
    QTest::addRow("climbs out at the end") << "a/../.." << false << EIgnoreEntryProblem::OutsideListing << "..";
    QTest::addRow("root") << "/" << false << EIgnoreEntryProblem::WholeDisk << "/";
    // An absolute entry is looked up on disk; a bare name such as "build" above is accepted
    // without existing.
    QTest::addRow("missing folder") << "@/gone" << false << EIgnoreEntryProblem::NotAFolder << "@/gone";
    QTest::addRow("a file") << "@/f.txt" << false << EIgnoreEntryProblem::NotAFolder << "@/f.txt";
    QTest::addRow("windows, drive") << "C:\\" << true << EIgnoreEntryProblem::WholeDisk << "";
    QTest::addRow("windows, drive relative") << "C:src" << true << EIgnoreEntryProblem::DriveRelative << "";
    QTest::addRow("windows, climbs out") << "..\\x" << true << EIgnoreEntryProblem::OutsideListing << "";
}

// What is refused, and how an accepted entry is kept ("@" is a temporary folder).
void TestPathUtil::ignoreEntryProblems()
{
    // Made afresh for each row, with the "sub" folder and the "f.txt" file that the "@" rows refer
    // to.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    QFile file(dir.filePath(QStringLiteral("f.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QFETCH(QString, entry);
    QFETCH(bool, windows);
    QFETCH(QString, kept);
    entry.replace(QLatin1Char('@'), dir.path());
    kept.replace(QLatin1Char('@'), dir.path());
    // The running system's rules where the row is not about Windows: its temporary folder is
    // absolute only under them.
    QTEST(ignoreEntryProblem(entry, windows ? PathRules::windows() : PathRules::native()), "problem");
    // How entries are kept is the running system's: Windows rules on Linux have no say.
    if (!windows && !kept.isEmpty())
        QCOMPARE(cleanIgnoreEntry(entry), QDir::toNativeSeparators(kept));
}

QTEST_GUILESS_MAIN(TestPathUtil)
#include "tst_pathutil.moc"
