/*
 * Checks how Config reads, repairs and writes its settings file, and how it answers questions
 * about ignored paths, suffixes and codes. Load and save are static and work on the global
 * gConfig, so a test puts a file in place, loads it and compares gConfig's fields. The file name
 * is relative, so init moves the process into a new temporary folder and resets the fields it
 * lists, and cleanup moves back. The `_data` functions run before init, so they hold contents or
 * functions for later and must not touch files themselves.
 */
#include "core/Config.h"
#include "lib/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Sets up or checks the working directory's files for a row.
using Prepare = std::function<void()>;
// Lets a std::function be the type of a test data column, so a row can carry code that runs once
// init has entered the row's folder.
Q_DECLARE_METATYPE(Prepare)

namespace {

// True when the file opened and took every byte. The QFile closes as the function returns, so a
// load that follows reads the complete content.
bool put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Qt Test runs each private slot as a test, with init and cleanup around each data row; a slot
// ending in `_data` fills the table for the slot of the same name.
class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartGivesDefaults();
    void load_data();
    void load();
    void badFilesFallBack_data();
    void badFilesFallBack();
    void saveWritesAllMembersInKeyOrder();
    void unwritableFileLeavesOldOne();
    void othersFilesAreNeverWritten_data();
    void othersFilesAreNeverWritten();
    void settingsFileKept_data();
    void settingsFileKept();
    void addIgnorePath();
    void isIgnoredPath_data();
    void isIgnoredPath();
    void hasTargetSuffix_data();
    void hasTargetSuffix();
    void codeValues_data();
    void codeValues();
    void keepBomWrittenOnlyWhenSet();
    void maximizedWrittenOnlyWhenSet();

private:
    void writeSettings(const QByteArray& content);
    // Made by init and deleted by cleanup, so no row sees files that another row left.
    QTemporaryDir* dir = nullptr;
    // The working directory before init changed it, which cleanup needs to get out of the
    // temporary folder.
    QString oldDir;
};

void TestConfig::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    oldDir = QDir::currentPath();
    QDir::setCurrent(dir->path());
    // An untouched Config supplies the starting position and size, so these two defaults are not
    // written out a second time here.
    Config fresh;
    gConfig.pos = fresh.pos;
    gConfig.size = fresh.size;
    gConfig.ignoreFlag = gConfig.ignoreAsciiFlag = gConfig.BOM = gConfig.keepBOM = gConfig.maximized = false;
    gConfig.lastConfigRow = 0;
    gConfig.ignorePaths = gConfig.suffixes = gConfig.lastInput = QStringList();
    gConfig.characterCode = gConfig.lineFeedCode = gConfig.fileTreeHeader = QString();
}

void TestConfig::cleanup()
{
    // Leave the folder before deleting it: Windows does not remove a directory that is some
    // process's working directory.
    QDir::setCurrent(oldDir);
    delete dir;
}

// Puts `content` under the settings name. QVERIFY returns from this helper alone, so after a
// failed open the caller goes on, though the test already counts as failed.
void TestConfig::writeSettings(const QByteArray& content)
{
    QFile file(Config::fileName());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// With no file in the folder, load must fill in the suffixes and the character code that init
// emptied.
void TestConfig::firstStartGivesDefaults()
{
    QCOMPARE(Config::fileName(), QString("test_config.json"));
    Config::load();
    QCOMPARE(gConfig.suffixes, (QStringList{"cc", "cpp", "cs", "h"}));
    QCOMPARE(gConfig.characterCode, QString("UTF8"));
    QCOMPARE(gConfig.lineFeedCode, QString());
    // (-1, -1) stands for no saved size. It differs from the 100 by 100 that load gives when a
    // file exists but holds no usable size.
    QCOMPARE(gConfig.size, QSize(-1, -1));
    QCOMPARE(gConfig.pos, QPoint(0, 0));
}

// Each row gives a JSON text and the fields expected from it. A bad value costs its own field
// alone: the others are still read, and the bad one takes its default.
void TestConfig::load_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("suffixes");
    QTest::addColumn<QStringList>("ignorePaths");
    QTest::addColumn<QString>("characterCode");

    const QStringList defaults{"cc", "cpp", "cs", "h"};
    // Negative positions are valid. ignorePaths comes back sorted with numbers compared by value:
    // b9 stands before b10, where plain text order would put b10 first.
    QTest::addRow("values") << QByteArray(R"({"pos": "-8 0", "size": "640 480", "lastConfigRow": 1,
        "suffixes": ["txt"], "ignorePaths": ["b10", "b9", "B1"], "characterCode": "SJIS"})")
                            << QPoint(-8, 0) << QSize(640, 480) << 1 << QStringList{"txt"}
                            << QStringList{"B1", "b9", "b10"} << "SJIS";
    // The two numbers must be parted by exactly one blank. "1  2" gives (0, 0) and "640x480" gives
    // 100 by 100.
    QTest::addRow("two blanks") << QByteArray(R"({"pos": "1  2", "size": "640x480"})") << QPoint(0, 0)
                                << QSize(100, 100) << 0 << defaults << QStringList{} << "UTF8";
    QTest::addRow("letters") << QByteArray(R"({"pos": "a b", "size": null})") << QPoint(0, 0)
                             << QSize(100, 100) << 0 << defaults << QStringList{} << "UTF8";
    // A number inside ignorePaths becomes an empty entry instead of being dropped, so [1, "x"]
    // loads as "" and "x". The row "empty entry" of isIgnoredPath shows that such an entry ignores
    // nothing.
    QTest::addRow("wrong types") << QByteArray(R"({"pos": [1, 2], "size": 5, "lastConfigRow": "3",
        "suffixes": "cpp", "ignorePaths": [1, "x"], "characterCode": 3})")
                                 << QPoint(0, 0) << QSize(100, 100) << 0 << defaults << QStringList{"", "x"}
                                 << "UTF8";
    // The two halves of a position fall back separately: 99999999999 does not fit an int and
    // becomes 0, while the 1 beside it is kept. The row number 1e300 becomes 0 as well.
    QTest::addRow("huge and fractional numbers")
        << QByteArray(R"({"pos": "99999999999 1", "lastConfigRow": 1e300})") << QPoint(0, 1)
        << QSize(100, 100) << 0 << defaults << QStringList{} << "UTF8";
    // 2.0 is taken as row 2 because it has no fraction. An empty suffix list counts as none given,
    // so the defaults return.
    QTest::addRow("integral double row")
        << QByteArray(R"({"lastConfigRow": 2.0, "suffixes": []})") << QPoint(0, 0) << QSize(100, 100) << 2
        << defaults << QStringList{} << "UTF8";
    QTest::addRow("empty code") << QByteArray(R"({"characterCode": ""})") << QPoint(0, 0) << QSize(100, 100)
                                << 0 << defaults << QStringList{} << "UTF8";
    // 100,000 equal entries must load in full: duplicates are kept in both lists, and ignorePaths
    // also goes through its sort.
    QStringList many;
    for (int i = 0; i < 100000; ++i)
        many << "h";
    QTest::addRow("huge arrays") << "{\"suffixes\": [\"" + many.join("\", \"").toUtf8() +
                                        "\"], \"ignorePaths\": [\"" + many.join("\", \"").toUtf8() + "\"]}"
                                 << QPoint(0, 0) << QSize(100, 100) << 0 << many << many << "UTF8";
}

void TestConfig::load()
{
    QFETCH(QByteArray, json);
    writeSettings(json);
    Config::load();
    // QTEST compares with the column of that name in the current row, so these strings must match
    // the ones in load_data.
    QTEST(gConfig.pos, "pos");
    QTEST(gConfig.size, "size");
    QTEST(gConfig.lastConfigRow, "row");
    QTEST(gConfig.suffixes, "suffixes");
    QTEST(gConfig.ignorePaths, "ignorePaths");
    QTEST(gConfig.characterCode, "characterCode");
}

// Contents that cannot be read as a JSON object. An empty file counts as a first start and leaves
// the size at (-1, -1); the others give 100 by 100.
void TestConfig::badFilesFallBack_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");
    QTest::addRow("empty") << QByteArray() << QSize(-1, -1);
    QTest::addRow("not json") << QByteArray("{\"pos\": \"1 2\"") << QSize(100, 100);
    QTest::addRow("array") << QByteArray("[\"pos\"]") << QSize(100, 100);
    // The bytes FF and FE cannot occur in UTF-8, so the whole file is refused, not just this one
    // value.
    QTest::addRow("invalid utf-8") << QByteArray("{\"characterCode\": \"\xff\xfe\"}") << QSize(100, 100);
    // 100,000 open brackets would exhaust the stack of a parser that recurses without a limit.
    QTest::addRow("deep nesting") << QByteArray(100000, '[') << QSize(100, 100);
    // The length is passed because the content starts with a zero byte. Without it the array would
    // end there and repeat the "empty" row.
    QTest::addRow("binary") << QByteArray("\x00\x01\x02", 3) << QSize(100, 100);
    // Cut short by a crash or a full disk: no value of it is taken.
    QTest::addRow("truncated")
        << QByteArray(R"({"pos": "10 20", "size": "640 480", "suffixes": ["txt"], "ignorePaths": ["/a")")
        << QSize(100, 100);
}

void TestConfig::badFilesFallBack()
{
    QFETCH(QByteArray, content);
    writeSettings(content);
    Config::load();
    QTEST(gConfig.size, "size");
    QCOMPARE(gConfig.suffixes, (QStringList{"cc", "cpp", "cs", "h"}));
    QVERIFY(!gConfig.characterCode.isEmpty());
    QVERIFY(gConfig.ignorePaths.isEmpty());
}

// Compares the saved file byte for byte, then loads it back.
void TestConfig::saveWritesAllMembersInKeyOrder()
{
    // There is no file yet, so this load fills in the defaults that the expected text shows for
    // the members not set below.
    Config::load();
    gConfig.pos = QPoint(-8, 0);
    gConfig.size = QSize(592, 464);
    gConfig.BOM = true;
    gConfig.lastInput = QStringList{"/b", "/a"};
    QVERIFY(Config::save());
    QFile file(Config::fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Keys stand in character order, capitals first, hence BOM at the top. A member that is
    // written in every case must be added here at its sorted place; keepBOM and maximized are
    // missing because they are written only when set.
    const QByteArray expected = R"({
    "BOM": true,
    "characterCode": "UTF8",
    "editorConfig": false,
    "fileTreeHeader": "",
    "ignoreAsciiFlag": false,
    "ignoreFlag": false,
    "ignorePaths": [
    ],
    "lastConfigRow": 0,
    "lastInput": [
        "/b",
        "/a"
    ],
    "lineFeedCode": "",
    "pos": "-8 0",
    "size": "592 464",
    "suffixes": [
        "cc",
        "cpp",
        "cs",
        "h"
    ]
}
)";
    QCOMPARE(file.readAll(), expected);

    // Changed in memory so that (-8, 0) can come back only from the file.
    gConfig.pos = QPoint();
    Config::load();
    QCOMPARE(gConfig.pos, QPoint(-8, 0));
    QCOMPARE(gConfig.lastInput, (QStringList{"/b", "/a"})); // not sorted
}

void TestConfig::unwritableFileLeavesOldOne()
{
    // A folder under the settings name cannot be opened as a file, whatever rights the user has,
    // so saving is sure to fail.
    QVERIFY(QDir().mkdir(Config::fileName()));
    // Must come before the save that prints it. Qt Test also fails the test if exactly this
    // message does not appear.
    QTest::ignoreMessage(
        QtWarningMsg, qPrintable("settings not saved to " + Config::fileName() + ": a folder has its name"));
    QVERIFY(!Config::save());
    QVERIFY(QFileInfo(Config::fileName()).isDir());
    Config::load(); // a folder in place of the file: defaults, no crash, the folder left alone
    QCOMPARE(gConfig.characterCode, QString("UTF8"));
    QVERIFY(QFileInfo(Config::fileName()).isDir());
    QVERIFY(Config::loadNotice().contains(Config::fileName()));
}

// Each row sets up a folder, loads and saves, then checks what must have stayed. The functions
// copy `other` and `garbage` with [=], since these locals are gone by the time a row runs.
void TestConfig::othersFilesAreNeverWritten_data()
{
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<QString>("saveNotice"); // empty: saved
    QTest::addColumn<Prepare>("check");      // after load and save
    const QByteArray other(R"({"name": "another program"})");
    const QByteArray garbage("{\"pos\": ");
    QTest::addRow("link to another program's JSON") << Prepare([=] {
        QVERIFY(put("other.json", other));
        QVERIFY(QFile::link("other.json", Config::fileName()));
    }) << QString() << Prepare([=] { QCOMPARE(readAllBytes("other.json"), other); });
    // A read-only file is still loaded, but saving is refused: neither its bytes nor its
    // permissions may change.
    QTest::addRow("read-only settings")
        << Prepare([] {
               QVERIFY(put(Config::fileName(), R"({"suffixes": ["txt"]})"));
               QVERIFY(QFile::setPermissions(Config::fileName(),
                                             QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
           })
        << "settings not saved to %1: the file is read-only" << Prepare([] {
               QCOMPARE(readAllBytes(Config::fileName()), QByteArray(R"({"suffixes": ["txt"]})"));
               QVERIFY(!(QFileInfo(Config::fileName()).permissions() &
                         (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)));
           });
    // The usual name for a broken file is taken by a folder, so the content goes to .broken2 and
    // the folder stays.
    QTest::addRow("garbage beside a .broken folder") << Prepare([=] {
        QVERIFY(put(Config::fileName(), garbage));
        QVERIFY(QDir().mkdir(Config::fileName() + ".broken"));
    }) << QString() << Prepare([=] {
        QVERIFY(QFileInfo(Config::fileName() + ".broken").isDir());
        QCOMPARE(readAllBytes(Config::fileName() + ".broken2"), garbage);
    });
    // Size alone does not make a file broken. One entry of 17 MiB still loads, and nothing is
    // moved aside.
    QTest::addRow("settings over 16 MiB") << Prepare([] {
        QByteArray big = R"({"lastInput": [")" + QByteArray(17 * 1024 * 1024, 'x') + R"("]})";
        QVERIFY(put(Config::fileName(), big));
    }) << QString() << Prepare([] {
        QVERIFY(!QFileInfo::exists(Config::fileName() + ".broken"));
        QCOMPARE(gConfig.lastInput.size(), 1);
    });
}

void TestConfig::othersFilesAreNeverWritten()
{
    QFETCH(Prepare, prepare);
    QFETCH(QString, saveNotice);
    QFETCH(Prepare, check);
    // Puts the file name in for %1. An empty notice is left alone, because it marks a row whose
    // save must succeed.
    if (!saveNotice.isEmpty())
        saveNotice = saveNotice.arg(Config::fileName());
    prepare();
    Config::load();
    if (!saveNotice.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(saveNotice));
    // The return value and the notice must agree: true with an empty notice, false with the
    // reason.
    QCOMPARE(Config::save(), saveNotice.isEmpty());
    QCOMPARE(Config::saveNotice(), saveNotice);
    check();
}

// Covers what load does with the name itself. Broken content, or a link that does not lead to
// settings, is moved to .broken so that a save can start a new file; good settings and empty files
// stay in place.
void TestConfig::settingsFileKept_data()
{
    QTest::addColumn<QString>("linkTarget");   // the settings name is a link to this file, or a plain file
    QTest::addColumn<QByteArray>("content");   // of the target or the plain file; null: the target is missing
    QTest::addColumn<QByteArray>("oldBroken"); // an earlier file moved aside, or none
    QTest::addColumn<QStringList>("suffixes"); // as loaded
    QTest::addColumn<bool>("movedAside");      // what stood under the settings name is now the .broken one
    QTest::addColumn<bool>("writtenThrough");  // saving keeps the link and writes its target

    // The same settings with and without a comma too many: that one character decides between
    // loading "txt" and moving the file aside.
    const QByteArray settings(R"({"suffixes": ["txt"]})");
    const QByteArray trailingComma(R"({"suffixes": ["txt"],})");
    const QByteArray old("older broken file");
    const QStringList defaults{"cc", "cpp", "cs", "h"};
    QTest::addRow("settings") << QString() << settings << old << QStringList{"txt"} << false << false;
    QTest::addRow("empty file") << QString() << QByteArray("") << QByteArray() << defaults << false << false;
    QTest::addRow("trailing comma") << QString() << trailingComma << QByteArray() << defaults << true
                                    << false;
    QTest::addRow("older .broken overwritten")
        << QString() << trailingComma << old << defaults << true << false;
    QTest::addRow("link to settings")
        << "shared/settings.json" << settings << QByteArray() << QStringList{"txt"} << false << true;
    QTest::addRow("link to a file of notes")
        << "notes.txt" << QByteArray("my notes\n") << old << defaults << true << false;
    QTest::addRow("link to broken settings")
        << "shared/settings.json" << trailingComma << QByteArray() << defaults << true << false;
    // QByteArray("") is empty but not null, so the target is created with no bytes; the dangling
    // row passes QByteArray(), which is null, and gets no target. An empty target is not moved
    // aside, yet saving replaces the link with a plain file instead of writing through it.
    QTest::addRow("link to an empty file")
        << "notes.txt" << QByteArray("") << QByteArray() << defaults << false << false;
    QTest::addRow("dangling link") << "gone.json" << QByteArray() << QByteArray() << defaults << true
                                   << false;
}

void TestConfig::settingsFileKept()
{
    QFETCH(QString, linkTarget);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, oldBroken);
    QFETCH(bool, movedAside);
    QFETCH(bool, writtenThrough);
    const QString name = Config::fileName();
    const QString aside = name + ".broken";
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (linkTarget.isEmpty()) {
        QVERIFY(write(name, content));
    } else {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut on Windows, not a symbolic link");
#endif
        // The target's folder must exist first: "shared" for shared/settings.json, and "." for
        // notes.txt, which is already there.
        QVERIFY(QDir().mkpath(QFileInfo(linkTarget).path()));
        if (!content.isNull())
            QVERIFY(write(linkTarget, content));
        QVERIFY(QFile::link(linkTarget, name));
    }
    if (!oldBroken.isNull())
        QVERIFY(write(aside, oldBroken));

    Config::load();
    QTEST(gConfig.suffixes, "suffixes");
    if (movedAside) {
        QVERIFY2(Config::loadNotice().contains(aside), qPrintable(Config::loadNotice()));
        // exists() follows a link and is false for a dangling one, so isSymLink() is asked as well
        // to prove that the name is free.
        QVERIFY(!QFileInfo::exists(name) && !QFileInfo(name).isSymLink());
        if (linkTarget.isEmpty())
            QCOMPARE(readAllBytes(aside), content);
        else // the link itself is moved, its target left alone
            QCOMPARE(QFileInfo(aside).symLinkTarget(), QFileInfo(linkTarget).absoluteFilePath());
    } else {
        QCOMPARE(Config::loadNotice(), QString());
        // With nothing moved aside, a .broken file may exist only if the row put it there, and it
        // keeps its old bytes.
        QCOMPARE(QFileInfo::exists(aside), !oldBroken.isNull());
        if (!oldBroken.isNull())
            QCOMPARE(readAllBytes(aside), oldBroken);
    }

    // The second half: whatever load did, a save must now succeed and its file must load without a
    // notice.
    gConfig.pos = QPoint(7, 9);
    QVERIFY(Config::save());
    QCOMPARE(QFileInfo(name).isSymLink(), writtenThrough);
    gConfig.pos = QPoint();
    Config::load();
    QCOMPARE(gConfig.pos, QPoint(7, 9));
    QCOMPARE(Config::loadNotice(), QString());
    if (linkTarget.isEmpty())
        return;
    // Written through, the target holds the new position. Otherwise its bytes are as they were,
    // and a null content means there is no target to compare.
    if (writtenThrough)
        QVERIFY(readAllBytes(linkTarget).contains("\"pos\": \"7 9\""));
    else if (!content.isNull())
        QCOMPARE(readAllBytes(linkTarget), content);
}

// Adding an entry that is already there changes nothing and sends no signal.
void TestConfig::addIgnorePath()
{
    gConfig.ignorePaths = QStringList{"/b", "/a"};
    QSignalSpy spy(&gConfig, &Config::viewStateChange);
    gConfig.addIgnorePath("/a");
    QCOMPARE(spy.count(), 0);
    gConfig.addIgnorePath("/A");
#ifdef Q_OS_WIN
    // Windows names a folder in any letter case.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(gConfig.ignorePaths, (QStringList{"/b", "/a"}));
#else
    // Elsewhere /A and /a are two folders, so the new one is added and signalled once. It goes to
    // the end: adding does not sort, as loading does.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(gConfig.ignorePaths, (QStringList{"/b", "/a", "/A"}));
#endif
}

// An entry without a slash matches a whole folder name at any depth; one that starts with a slash
// matches that folder and what lies below it.
void TestConfig::isIgnoredPath_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ignored");
    QTest::addRow("none") << QStringList{} << "C:/work" << false;
    QTest::addRow("part of a name") << QStringList{"test"} << "C:/work/latest" << false;
    QTest::addRow("folder name anywhere") << QStringList{"test"} << "C:/work/test/sub" << true;
#ifdef Q_OS_WIN
    QTest::addRow("letter case") << QStringList{"Test"} << "C:/work/test" << true;
#else
    QTest::addRow("letter case") << QStringList{"Test"} << "C:/work/test" << false;
#endif
    QTest::addRow("empty entry") << QStringList{""} << "C:/anything" << false;
    QTest::addRow("the folder itself") << QStringList{"/p/src"} << "/p/src" << true;
    // The slash at the end of an entry makes no difference to what it covers.
    QTest::addRow("below the folder") << QStringList{"/p/src/"} << "/p/src/a/b" << true;
    // A common beginning is not enough, the match must end at a folder boundary: /p/src does not
    // cover /p/src2.
    QTest::addRow("a longer sibling") << QStringList{"/p/src"} << "/p/src2" << false;
    QTest::addRow("one letter") << QStringList{"r"} << "/p/src/r2" << false;
    QTest::addRow("absolute entry elsewhere") << QStringList{"/src"} << "/p/src" << false;
    // This entry is nothing but a slash, so dropping the last slash must not turn it into an empty
    // entry that ignores nothing.
    QTest::addRow("root folder") << QStringList{"/"} << "/p" << true;
}

void TestConfig::isIgnoredPath()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, path);
    gConfig.ignorePaths = entries;
    QTEST(gConfig.isIgnoredPath(path), "ignored");
}

// The suffix is everything after the first dot of the file name, compared with letter case:
// main.test.cpp has "test.cpp", which "cpp" does not match, and archive.tar.gz needs "tar.gz".
void TestConfig::hasTargetSuffix_data()
{
    QTest::addColumn<QStringList>("suffixes");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("listed");
    QTest::addRow("plain") << QStringList{"cpp"} << "/x/main.cpp" << true;
    QTest::addRow("complete suffix") << QStringList{"cpp"} << "/x/main.test.cpp" << false;
    QTest::addRow("case") << QStringList{"cpp"} << "/x/MAIN.CPP" << false;
    QTest::addRow("tar.gz") << QStringList{"tar.gz"} << "C:/x/archive.tar.gz" << true;
    QTest::addRow("gz") << QStringList{"gz"} << "C:/x/archive.tar.gz" << false;
}

void TestConfig::hasTargetSuffix()
{
    QFETCH(QStringList, suffixes);
    QFETCH(QString, path);
    gConfig.suffixes = suffixes;
    QTEST(gConfig.hasTargetSuffix(path), "listed");
}

// The numbers are the enum values behind the names, so reordering either enum shows up here.
void TestConfig::codeValues_data()
{
    QTest::addColumn<QString>("characterCode");
    QTest::addColumn<QString>("lineFeedCode");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("lineFeed");
    QTest::addRow("names") << "UTF16BE"
                           << "CR" << 5 << 2;
    // Unknown names give what the command bar's boxes show first.
    QTest::addRow("first start") << "UTF8"
                                 << "" << 3 << 0;
    // Names are matched with their letter case: "utf8" is unknown and gives 0, the value of SJIS,
    // not the 3 of UTF8.
    QTest::addRow("hand-edited") << "utf8"
                                 << "crlf" << 0 << 0;
    // KEEP is a known name with a value of its own, -1, apart from the 0 that unknown names give.
    QTest::addRow("keep line feeds") << "SJIS"
                                     << "KEEP" << 0 << -1;
}

void TestConfig::codeValues()
{
    QFETCH(QString, characterCode);
    QFETCH(QString, lineFeedCode);
    gConfig.characterCode = characterCode;
    gConfig.lineFeedCode = lineFeedCode;
    QTEST(static_cast<int>(gConfig.characterCodeValue()), "code");
    QTEST(static_cast<int>(gConfig.lineFeedCodeValue()), "lineFeed");
}

// The key is absent while the flag is false, and once set it must survive a save and a load.
void TestConfig::keepBomWrittenOnlyWhenSet()
{
    Config::load();
    gConfig.lineFeedCode = "KEEP";
    QVERIFY(Config::save());
    QVERIFY(!readAllBytes(Config::fileName()).contains("keepBOM"));
    gConfig.keepBOM = true;
    QVERIFY(Config::save());
    // Both fields are cleared in memory, so the values checked below must have come from the file.
    gConfig.keepBOM = false;
    gConfig.lineFeedCode.clear();
    Config::load();
    QVERIFY(gConfig.keepBOM);
    QCOMPARE(gConfig.lineFeedCode, QString("KEEP"));
}

// Older files have no such key, and older builds read a file without it as before.
void TestConfig::maximizedWrittenOnlyWhenSet()
{
    Config::load();
    QVERIFY(!gConfig.maximized);
    QVERIFY(Config::save());
    QVERIFY(!readAllBytes(Config::fileName()).contains("maximized"));
    gConfig.maximized = true;
    QVERIFY(Config::save());
    // Cleared first, so that the load has to bring the flag back from the file.
    gConfig.maximized = false;
    Config::load();
    QVERIFY(gConfig.maximized);
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
