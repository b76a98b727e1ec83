/*
 * Runs the file, JSON, suffix and sorting helpers and compares exact results. Tests that touch the
 * disk work in their own temporary folder, which is removed when the function returns, and judge a
 * write by what is then on disk. Failures are provoked with a folder standing where a file
 * belongs, or with a missing parent folder. Expected log messages are registered before the call
 * that prints them.
 */
#include "lib/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

class TestFileUtil : public QObject
{
    Q_OBJECT

private slots:
    void writeFileReplacesContentAndKeepsPermissions();
    void writeFileFailureLeavesFile();
    void writeFileThroughSymlinkKeepsLink();
    void readFailures();
    // Qt Test runs the function ending in _data first, then calls the one without that ending once
    // for each row it added.
    void readJsonFile_data();
    void readJsonFile();
    void writeJsonFileFailureKeepsOldFile();
    void completeSuffix_data();
    void completeSuffix();
    void sortNatural_data();
    void sortNatural();
    void readTextFileDecodes();
};

// Writes the starting content with plain QFile, so that the setup doesn't depend on the writeFile
// under test. A short write counts as failure too.
static bool put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void TestFileUtil::writeFileReplacesContentAndKeepsPermissions()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no group or owner permission bits, only the read-only attribute");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.txt");
    // Longer than the new content, so a write that failed to cut the file would leave a visible
    // tail after "new".
    QVERIFY(put(path, "a much longer old content"));
    // Execute for the owner is a bit that a newly created file doesn't normally get, so finding it
    // afterwards shows that the permissions were carried over.
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, perms));

    QVERIFY(writeFile(path, "new"));
    QCOMPARE(readAllBytes(path), QByteArray("new"));
    // Qt also reports the current user's rights in the User bits, which were not part of perms.
    // They are masked out, or the comparison would fail on a correct result.
    QCOMPARE(QFile::permissions(path) &
                 ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             perms);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.txt"}); // no temporary left behind
}

void TestFileUtil::writeFileFailureLeavesFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A folder where the file should be: refused even for root.
    QVERIFY(QDir(dir.path()).mkdir("folder.txt"));
    // Must come before the call that logs. It also makes the message a requirement: the test fails
    // if no matching one arrives.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^file.open error:  \".*folder.txt\"$"));
    QVERIFY(!writeFile(dir.filePath("folder.txt"), "x"));
    // The failed write must not have removed or replaced the folder.
    QVERIFY(QFileInfo(dir.filePath("folder.txt")).isDir());

    // A missing parent folder.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^file.open error: "));
    QVERIFY(!writeFile(dir.filePath("missing/a.txt"), "x"));
}

void TestFileUtil::writeFileThroughSymlinkKeepsLink()
{
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes a shortcut on Windows, not a symbolic link");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("target.h");
    const QString link = dir.filePath("link.h");
    QVERIFY(put(target, "old"));
    QVERIFY(QFile::link(target, link));
    // Writing a new file and renaming it over the given path would replace the link itself. The
    // two checks below tell this apart: the link is still a link, and the new bytes are in its
    // target.
    QVERIFY(writeFile(link, "new"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAllBytes(target), QByteArray("new"));
}

void TestFileUtil::readFailures()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(readAllBytes(dir.filePath("missing")).isEmpty());
    // A folder reads as empty, just like a missing file, so the result alone can't tell a failure
    // from an empty file.
    QVERIFY(readAllBytes(dir.path()).isEmpty());
    QVERIFY(readTextFile(dir.path(), 1).isEmpty());
    QVERIFY(!isFile(dir.path()));
    QVERIFY(isDirectory(dir.path()));
    QVERIFY(!isDirectory(dir.filePath("missing")));
}

void TestFileUtil::readJsonFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("called");
    QTest::addColumn<int>("members");
    QTest::addRow("object") << QByteArray(R"({"a": 1, "b": [2]})") << true << 2;
    // From here to "not json", content that holds no object still calls the callback, with an
    // empty object. A file of zero bytes is the one row where it isn't called.
    QTest::addRow("blanks only") << QByteArray("   ") << true << 0;
    QTest::addRow("array") << QByteArray("[1, 2]") << true << 0;
    QTest::addRow("not json") << QByteArray("{\"a\": ") << true << 0;
    QTest::addRow("empty") << QByteArray() << false << 0;
}

void TestFileUtil::readJsonFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, called);
    QFETCH(int, members);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("s.json");
    QVERIFY(put(path, content));
    // Stays -1 if the callback never runs, which keeps "not called" apart from "called with 0
    // members".
    int seen = -1;
    // The leading :: is needed because inside the class the plain name finds the test method. The
    // return value tells whether the callback ran, not whether the content was valid.
    QCOMPARE(::readJsonFile(path, [&](const QJsonObject& o) { seen = o.size(); }), called);
    QCOMPARE(seen, called ? members : -1);
}

void TestFileUtil::writeJsonFileFailureKeepsOldFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("s.json"));
    QTest::ignoreMessage(QtWarningMsg, "Couldn't open save.json");
    QVERIFY(!writeJsonFile(dir.filePath("s.json"), [](QJsonObject& o) { o.insert("a", 1); }));
    QVERIFY(QFileInfo(dir.filePath("s.json")).isDir());

    const QString path = dir.filePath("t.json");
    QVERIFY(writeJsonFile(path, [](QJsonObject& o) { o.insert("b", QJsonArray{1}); }));
    // Pins the exact bytes: four spaces for each level and a newline at the end.
    QCOMPARE(readAllBytes(path), QByteArray("{\n    \"b\": [\n        1\n    ]\n}\n"));
}

void TestFileUtil::completeSuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("suffix");
    // The suffix starts after the first dot of the file name, so it is "tar.gz" and not "gz".
    QTest::addRow("double") << "C:/x/archive.tar.gz"
                            << "tar.gz";
    QTest::addRow("none") << "C:/x/Makefile"
                          << "";
    // The leading dot counts as the first dot, so the whole rest of the name is the suffix.
    QTest::addRow("dot file") << "/x/.gitignore"
                              << "gitignore";
    // Dots before the last slash belong to folders and are not looked at.
    QTest::addRow("dot in folder") << "/a.b/c"
                                   << "";
}

void TestFileUtil::completeSuffix()
{
    QFETCH(QString, path);
    QFETCH(QString, suffix);
    QCOMPARE(completeSuffixOfPath(path), suffix);
}

void TestFileUtil::sortNatural_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("sorted");
    // Runs of digits compare as numbers: 9 is less than 10, though as text "a10" would come before
    // "a9". A1 is first because 1 is lowest and case doesn't count.
    QTest::addRow("digits by value") << QStringList{"a10", "a9", "A1"} << QStringList{"A1", "a9", "a10"};
    QTest::addRow("case ignored") << QStringList{"b", "C", "a"} << QStringList{"a", "b", "C"};
    QTest::addRow("file2 before file10")
        << QStringList{"file10.h", "file2.h", "file1.h"} << QStringList{"file1.h", "file2.h", "file10.h"};
    // Zeros in front don't change the value: 9, then 010 as 10, then 0011 as 11.
    QTest::addRow("leading zeros") << QStringList{"x010", "x9", "x0011"}
                                   << QStringList{"x9", "x010", "x0011"};
    QTest::addRow("defaults") << QStringList{"cpp", "h", "cs", "cc"} << QStringList{"cc", "cpp", "cs", "h"};
    QTest::addRow("prefix first") << QStringList{"ab", "a"} << QStringList{"a", "ab"};
}

void TestFileUtil::sortNatural()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, sorted);
    ::sortNatural(input);
    // The sort works in place, so input itself now holds the result.
    QCOMPARE(input, sorted);
}

void TestFileUtil::readTextFileDecodes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("t.txt");
    QVERIFY(put(path, QString::fromUtf8("日本\r\n語").toUtf8()));
    // The CR LF pair in the file comes back as a single LF.
    QCOMPARE(readTextFile(path, 1), QString::fromUtf8("日本\n語"));
    // These bytes are not valid UTF-8, so they can't be read the way the text above was. With 3 as
    // the second argument the four bytes give two characters.
    QVERIFY(put(path, QByteArray("\x93\xfa\x96\x7b")));
    QCOMPARE(readTextFile(path, 3), QString::fromUtf8("日本"));
}

// Nothing here needs a widget, so the tests run with a core application and no display.
QTEST_GUILESS_MAIN(TestFileUtil)
#include "tst_fileutil.moc"
