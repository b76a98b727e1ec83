/*
 * Checks the folder listing's handling of .gitignore by building a real repository in a temporary
 * folder and comparing the listing with git's own output. The fixture is made once, before the
 * tests, and they share it, so a test that changed it would affect the later ones. Expected paths
 * come from running git, and actual ones from a scan whose callbacks gather files and left-out
 * counts. A last test queries the ignore rules directly, in a folder without a repository.
 */
#include "gitignore/GitIgnore.h"
#include "jobs/FolderScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The listing with .gitignore followed, held against git itself: what it lists is what
// `git ls-files -co --exclude-standard` keeps, limited to the listed suffixes.
class TestGitIgnore : public QObject
{
    Q_OBJECT

private slots:
    // A skip in here skips every test of the class, not just the setup.
    void initTestCase();
    void listingKeepsWhatGitKeeps();
    void leftOutIsCounted();
    void outsideARepositoryNothingIsIgnored();

private:
    void make(const QString& relative, const QByteArray& bytes = "int x;\n");
    QByteArray git(const QStringList& arguments);
    QStringList listed(const QString& folder, LeftOut* leftOut = nullptr);
    QTemporaryDir dir;
};

void TestGitIgnore::initTestCase()
{
    if (!gitIgnoreSupported())
        QSKIP("this build reads no .gitignore");
    // A git that cannot be started gives a negative result, so it is skipped like one that fails.
    if (QProcess::execute(QStringLiteral("git"), {QStringLiteral("--version")}) != 0)
        QSKIP("git is not installed");
    QVERIFY(dir.isValid());
    git({"init", "-q"});
    // Nested files, a negation, anchored and ** patterns, folders, the repository's own excludes.
    make(".gitignore", "build/\n*.gen.cpp\n!keep.gen.cpp\n/top.h\n**/tmp/\ndocs/**/draft.cpp\n");
    make("sub/.gitignore", "local.cpp\n/anchored.cpp\nout/*\n!out/kept.cpp\n");
    make(".git/info/exclude", "excluded.cpp\n");
    for (const char* file :
         {"a.cpp", "top.h", "lib/top.h", "x.gen.cpp", "keep.gen.cpp", "lib/y.gen.cpp", "build/b.cpp",
          "lib/build/c.cpp", "build/tracked.cpp", "tmp/t.cpp", "lib/deep/tmp/t.h", "docs/draft.cpp",
          "docs/a/b/draft.cpp", "docs/a/final.cpp", "sub/local.cpp", "sub/deeper/local.cpp", "sub/anchored.cpp",
          "sub/deeper/anchored.cpp", "sub/out/gone.cpp", "sub/out/kept.cpp", "excluded.cpp", "lib/excluded.h",
          "notes.txt"})
        make(QString::fromLatin1(file));
    // Tracked though ignored: git keeps it, so does the listing.
    git({"add", "-f", "build/tracked.cpp"});
}

// A failed QVERIFY here returns from this helper only: the test is marked as failed, but the
// caller goes on.
void TestGitIgnore::make(const QString& relative, const QByteArray& bytes)
{
    const QString path = dir.filePath(relative);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray TestGitIgnore::git(const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral("git"), arguments);
    // A failure only warns and whatever was printed is still returned, so it surfaces in the
    // callers' comparisons.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        qWarning() << "git" << arguments << process.readAllStandardError();
    return process.readAllStandardOutput();
}

QStringList TestGitIgnore::listed(const QString& folder, LeftOut* leftOut)
{
    RequestData request{folder, {}, 0, {}};
    request.settings.suffixes = QStringList{QStringLiteral("cpp"), QStringLiteral("h")};
    request.settings.gitIgnore = true;
    ScanSink sink;
    sink.detect = false;
    QStringList files;
    // Paths are made relative to the repository, not to the folder scanned, to be spelt as git
    // prints them: scanning sub gives sub/out/kept.cpp.
    sink.folder = [&](const ScannedFolder& found) {
        for (const ScannedFile& file : found.files)
            files << QDir(dir.path()).relativeFilePath(file.path);
        return true;
    };
    if (leftOut)
        sink.leftOut = [leftOut](const LeftOut& what) { leftOut->add(what); };
    scanPath(request, sink);
    files.sort();
    return files;
}

void TestGitIgnore::listingKeepsWhatGitKeeps()
{
    QStringList kept;
    for (const QByteArray& line : git({"ls-files", "-co", "--exclude-standard"}).split('\n')) {
        const QString path = QString::fromUtf8(line);
        // This also drops the empty piece after git's last line feed, and notes.txt, which no
        // pattern ignores.
        if (path.endsWith(QLatin1String(".cpp")) || path.endsWith(QLatin1String(".h")))
            kept << path;
    }
    kept.removeDuplicates();
    kept.sort();
    // The fixture shows something on either side.
    QVERIFY(kept.contains(QStringLiteral("build/tracked.cpp")));
    // The pattern /anchored.cpp holds only directly in sub, so the same name one folder deeper
    // stays.
    QVERIFY(kept.contains(QStringLiteral("sub/deeper/anchored.cpp")));
    QVERIFY(!kept.contains(QStringLiteral("docs/a/b/draft.cpp")));
    QCOMPARE(listed(dir.path()), kept);
}

void TestGitIgnore::leftOutIsCounted()
{
    LeftOut leftOut;
    listed(dir.filePath(QStringLiteral("sub")), &leftOut);
    // local.cpp, anchored.cpp, deeper/local.cpp, out/gone.cpp
    QCOMPARE(leftOut.gitIgnoredFiles, 4);
    // out is walked into, since only its contents match, so gone.cpp counts as a file.
    QCOMPARE(leftOut.gitIgnoredFolders, 0);
    LeftOut whole;
    listed(dir.path(), &whole);
    // lib/build and the two tmp folders are not walked into; build holds a tracked file.
    QCOMPARE(whole.gitIgnoredFolders, 3);
}

void TestGitIgnore::outsideARepositoryNothingIsIgnored()
{
    QTemporaryDir plain;
    QVERIFY(QDir().mkpath(plain.filePath(QStringLiteral("build"))));
    QFile file(plain.filePath(QStringLiteral("build/a.cpp")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    GitIgnore git;
    QVERIFY(!git.isIgnoredFolder(plain.filePath(QStringLiteral("build"))));
    QVERIFY(!git.isIgnoredFile(plain.filePath(QStringLiteral("build/a.cpp"))));
}

QTEST_GUILESS_MAIN(TestGitIgnore)
#include "tst_gitignore.moc"
