/*
 * Converts real files in a temporary folder and checks what is refused, what is rewritten and what
 * about the file survives. Rows carry functions: a Setup builds the files and names the one to
 * watch, the test converts to UTF-8 with LF and no BOM, and a Check then looks at the watched
 * file. The second test takes the conversion apart into open, read and replace, and runs a Between
 * step just before the replacement, as another program might. One row passes an inode number from
 * its Setup to its Check through a global, so those two must run in that order.
 */
#include "engine/Encoding.h"
#include "lib/FileAccess.h"
#include "tests/common/EncodedText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace EncodedText;

namespace {

const QString text = QStringLiteral("// 日本語のテキスト\nint x = 0;\n");
// Initialised after text, on which it depends; keep the three definitions in this order.
const QByteArray sjis = encode(text, ECharacterCode::SJIS);
const QByteArray utf8 = encode(text, ECharacterCode::UTF8);
// Another user's ids, for files root converts on their behalf.
const uid_t otherUser = 4321;
const gid_t otherGroup = 4322;

// The two paths differ when the name converted is not the file to inspect, as with a link. An
// empty path tells the test to skip the row.
struct Fixture
{
    QString path;    // what convertFile is given
    QString watched; // the file whose bytes and identity the row checks
};

// Builds the row's files in `dir`; returns the path to convert and the file to watch.
using Setup = std::function<Fixture(const QDir& dir)>;
// After the conversion: extra checks on the watched file.
using Check = std::function<void(const QString& watched)>;
// Done by another program between reading the file and replacing it.
using Between = std::function<void(const QDir& dir, const QString& path)>;

bool write(const QString& path, const QByteArray& bytes)
{
    return put(path, bytes);
}

Fixture plain(const QDir& dir, const QByteArray& bytes = sjis)
{
    const QString path = dir.filePath("a.cpp");
    write(path, bytes);
    return {path, path};
}

// The file's inode before a row's conversion, for a row that expects the very same file after it.
ino_t inodeBefore = 0;

// Uses lstat, so a symbolic link would report itself and not its target.
struct stat statOf(const QString& path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

// Needed to keep these types in test table columns. The three function types have different
// signatures; two aliases of one signature would be the same type and could not both be declared.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Check)
Q_DECLARE_METATYPE(Between)
Q_DECLARE_METATYPE(EFileRefusal)

// Each row: a file set up in a real folder, given to convertFile, and what must hold afterwards.
class TestFileSafety : public QObject
{
    Q_OBJECT

private slots:
    void convertFileTouchesOnlyItsFile_data();
    void convertFileTouchesOnlyItsFile();
    void replaceChecksTheFileAgain_data();
    void replaceChecksTheFileAgain();
};

void TestFileSafety::convertFileTouchesOnlyItsFile_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("needsRoot");
    QTest::addColumn<EFileRefusal>("refusal"); // None: converted
    QTest::addColumn<QByteArray>("after"); // the watched file's bytes afterwards
    QTest::addColumn<Check>("check");

    const Check none = [](const QString&) {
    };
    QTest::newRow("regular file") << Setup([](const QDir& d) { return plain(d); }) << false
                                  << EFileRefusal::None << utf8 << none;
    // The link is converted but its target is watched: the target must hold the new bytes while
    // the link stays a link.
    QTest::newRow("link to a file is written through") << Setup([](const QDir& d) {
        const Fixture f = plain(d);
        QFile::link(f.path, d.filePath("link.cpp"));
        return Fixture{d.filePath("link.cpp"), f.path};
    }) << false << EFileRefusal::None << utf8 << Check([](const QString& w) {
        QVERIFY(QFileInfo(QFileInfo(w).path() + "/link.cpp").isSymLink());
    });
    // Opening a FIFO for reading can block until a writer appears, so it has to be refused without
    // waiting. The watched name does not exist, and the empty expected bytes skip the comparison.
    QTest::newRow("FIFO") << Setup([](const QDir& d) {
        const QString path = d.filePath("fifo.cpp");
        ::mkfifo(QFile::encodeName(path).constData(), 0644);
        return Fixture{path, d.filePath("none")};
    }) << false << EFileRefusal::NotRegular
                          << QByteArray() << none;
    // Reading /dev/zero never reaches an end, so the refusal cannot wait for the contents.
    QTest::newRow("device") << Setup([](const QDir& d) {
        return Fixture{"/dev/zero", d.filePath("none")};
    }) << false << EFileRefusal::NotRegular
                            << QByteArray() << none;
    // Putting a new file in place of one name would leave the other with the old bytes. The second
    // name is watched, and a link count of 2 shows that the names still share one file.
    QTest::newRow("hard-linked") << Setup([](const QDir& d) {
        const Fixture f = plain(d);
        QFile::remove(d.filePath("b.cpp"));
        ::link(QFile::encodeName(f.path).constData(), QFile::encodeName(d.filePath("b.cpp")).constData());
        return Fixture{f.path, d.filePath("b.cpp")};
    }) << false << EFileRefusal::HardLinked
                                 << sjis
                                 << Check([](const QString& w) { QCOMPARE(statOf(w).st_nlink, nlink_t(2)); });
    // Renaming over a file needs write permission on its folder, not on the file, so the file's
    // own mode has to lead to the refusal.
    QTest::newRow("read-only") << Setup([](const QDir& d) {
        const Fixture f = plain(d);
        QFile::setPermissions(f.path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        return f;
    }) << false << EFileRefusal::ReadOnly
                               << sjis << Check([](const QString& w) {
                                      QCOMPARE(statOf(w).st_mode & 07777, mode_t(0444));
                                  });
    QTest::newRow("another user's 0640 file") << Setup([](const QDir& d) {
        const Fixture f = plain(d);
        ::chown(QFile::encodeName(f.path).constData(), otherUser, otherGroup);
        ::chmod(QFile::encodeName(f.path).constData(), 0640);
        return f;
    }) << true << EFileRefusal::None << utf8 << Check([](const QString& w) {
        const struct stat st = statOf(w);
        QCOMPARE(st.st_uid, otherUser);
        QCOMPARE(st.st_gid, otherGroup);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
    });
    QTest::newRow("set-id bits") << Setup([](const QDir& d) {
        // The owner is changed before the mode because chown can clear the set-user-ID and
        // set-group-ID bits.
        const Fixture f = plain(d);
        ::chown(QFile::encodeName(f.path).constData(), otherUser, otherGroup);
        ::chmod(QFile::encodeName(f.path).constData(), 06754);
        return f;
    }) << true << EFileRefusal::None
                                 << utf8 << Check([](const QString& w) {
                                        // The mask 07777 drops the file type and keeps the
                                        // permission and set-id bits, here 06000 plus 0754.
                                        QCOMPARE(statOf(w).st_mode & 07777, mode_t(06754));
                                    });
    QTest::newRow("extended attribute and ACL") << Setup([](const QDir& d) {
        const Fixture f = plain(d);
        const QByteArray name = QFile::encodeName(f.path);
        // The length 4 stores "kept" without its terminating zero. Where the attribute cannot be
        // set, the empty fixture makes the test skip the row.
        if (::setxattr(name.constData(), "user.origin", "kept", 4, 0) != 0)
            return Fixture{};
        // An entry for a named user does not fit in the mode bits, so the file gets a stored
        // access ACL.
        QProcess::execute("setfacl", {"-m", "u:4321:rw", f.path});
        return f;
    }) << false << EFileRefusal::None << utf8 << Check([](const QString& w) {
        char value[16] = {};
        const ssize_t n = ::getxattr(QFile::encodeName(w).constData(), "user.origin", value, sizeof value);
        QCOMPARE(QByteArray(value, int(n)), QByteArray("kept"));
        // With a size of 0, getxattr returns the length of the value, or -1 when there is none.
        QVERIFY(::getxattr(QFile::encodeName(w).constData(), "system.posix_acl_access", nullptr, 0) > 0);
    });
    // A file created in a set-group-ID folder takes the folder's group, here 4322. The file itself
    // is given group 0, so a replacement that merely inherited its group would fail the check.
    QTest::newRow("in a set-group-id folder of another group") << Setup([](const QDir& d) {
        d.mkdir("shared");
        const QByteArray folder = QFile::encodeName(d.filePath("shared"));
        ::chown(folder.constData(), 0, otherGroup);
        ::chmod(folder.constData(), 02775);
        const QString path = d.filePath("shared/a.cpp");
        write(path, sjis);
        ::chown(QFile::encodeName(path).constData(), otherUser, 0);
        return Fixture{path, path};
    }) << true << EFileRefusal::None << utf8 << Check([](const QString& w) {
        QCOMPARE(statOf(w).st_uid, otherUser);
        QCOMPARE(statOf(w).st_gid, gid_t(0));
    });
    QTest::newRow("a name of 250 bytes")
        << Setup([](const QDir& d) {
               // 246 letters and ".cpp" make 250 bytes. Where names are limited to 255 bytes, as
               // is common on Linux, a temporary name has room for just 5 more.
               const QString path = d.filePath(QString(246, QLatin1Char('n')) + ".cpp");
               write(path, sjis);
               return Fixture{path, path};
           })
        << false << EFileRefusal::None << utf8 << Check([](const QString& w) {
               // Counts the files itself, because the test's closing search for "a.cpp." would not
               // match a leftover with this long name.
               QCOMPARE(QDir(QFileInfo(w).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
           });
    QTest::newRow("already as asked is not rewritten") << Setup([](const QDir& d) {
        const Fixture f = plain(d, utf8);
        // Sets access and modification time far in the past, so even a rewrite with identical
        // bytes would show as a newer time. The inode number shows a replacement that copied the
        // times.
        struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(f.path).constData(), old, 0);
        inodeBefore = statOf(f.path).st_ino;
        return f;
    }) << false << EFileRefusal::None << utf8 << Check([](const QString& w) {
        const struct stat st = statOf(w);
        QCOMPARE(qint64(st.st_mtim.tv_sec), qint64(1000000000));
        QCOMPARE(st.st_ino, inodeBefore);
    });
    QTest::newRow("too large is not invalid")
        << Setup([](const QDir& d) {
               const Fixture f = plain(d);
               QFile file(f.path);
               file.open(QIODevice::ReadWrite);
               // One byte over the limit. The row expects no bytes, so the file is not read back,
               // and its unchanged size is checked instead.
               file.resize(largestConvertibleFile + 1); // sparse: no disk space taken
               return f;
           })
        << false << EFileRefusal::TooLarge << QByteArray()
        << Check([](const QString& w) { QCOMPARE(QFileInfo(w).size(), largestConvertibleFile + 1); });
}

void TestFileSafety::convertFileTouchesOnlyItsFile()
{
    QFETCH(Setup, setup);
    QFETCH(bool, needsRoot);
    QFETCH(EFileRefusal, refusal);
    QFETCH(QByteArray, after);
    QFETCH(Check, check);
    if (needsRoot && ::geteuid() != 0)
        QSKIP("changing a file's owner needs root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Fixture fixture = setup(QDir(dir.path()));
    if (fixture.path.isEmpty())
        QSKIP("the file system keeps no extended attributes");
    ConversionResult result;
    const bool converted = convertFile(fixture.path, ECharacterCode::UTF8, ELineFeedCode::LF, false, &result);
    QCOMPARE(result.file, refusal);
    QCOMPARE(converted, refusal == EFileRefusal::None);
    // Empty expected bytes mean "do not compare", not "the file must be empty".
    if (!after.isEmpty())
        QCOMPARE(readAllBytes(fixture.watched), after);
    // A failed QCOMPARE inside a Check returns from that function alone; the failure is recorded
    // and the test goes on.
    check(fixture.watched);
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter("a.cpp."), QStringList());
}

void TestFileSafety::replaceChecksTheFileAgain_data()
{
    QTest::addColumn<Between>("between"); // done between reading and replacing
    QTest::addColumn<EFileRefusal>("refusal");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("other"); // other.cpp afterwards

    QTest::newRow("nothing happens") << Between([](const QDir&, const QString&) {}) << EFileRefusal::None
                                     << QByteArray("new") << QByteArray("other");
    QTest::newRow("an appender holds it open") << Between([](const QDir&, const QString& path) {
        // Owned by qApp so that it stays open after this function returns and the test can find it
        // again. Had the file been replaced, the later line would go to the old file and be
        // missing under this path.
        auto* appender = new QFile(path, qApp);
        appender->open(QIODevice::Append);
    }) << EFileRefusal::InUse << QByteArray("old\nappended\n")
                                               << QByteArray("other");
    QTest::newRow("a write lands meanwhile") << Between([](const QDir&, const QString& path) {
        // This file closes when the function returns, so no open handle gives the write away; the
        // change from 4 to 13 bytes must be noticed.
        QFile appender(path);
        appender.open(QIODevice::Append);
        appender.write("appended\n");
    }) << EFileRefusal::Changed << QByteArray("old\nappended\n")
                                             << QByteArray("other");
    // The path now leads to other.cpp. Replacing through the link would overwrite that file, so
    // both reads must still give "other".
    QTest::newRow("swapped for a link") << Between([](const QDir& dir, const QString& path) {
        QFile::remove(path);
        QFile::link(dir.filePath("other.cpp"), path);
    }) << EFileRefusal::Changed << QByteArray("other")
                                        << QByteArray("other");
}

void TestFileSafety::replaceChecksTheFileAgain()
{
    QFETCH(Between, between);
    QFETCH(EFileRefusal, refusal);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, other);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.cpp");
    QVERIFY(write(path, "old\n"));
    QVERIFY(write(dir.filePath("other.cpp"), "other"));
    OpenedFile file;
    QCOMPARE(file.open(path, OpenedFile::Purpose::Replace, 1024), EFileRefusal::None);
    QByteArray bytes;
    QCOMPARE(file.readAll(bytes), EFileRefusal::None);
    QCOMPARE(bytes, QByteArray("old\n"));
    between(QDir(dir.path()), path);
    QCOMPARE(file.replace("new"), refusal);
    // A program that held the file open goes on writing: its lines land in the file.
    for (QFile* appender : qApp->findChildren<QFile*>()) {
        appender->write("appended\n");
        // Deleting closes the file, which writes out its buffer before the bytes are read back,
        // and leaves no appender under qApp for the next row.
        delete appender;
    }
    QCOMPARE(readAllBytes(path), after);
    QCOMPARE(readAllBytes(dir.filePath("other.cpp")), other);
}

// Creates the QCoreApplication that owns the appender above.
QTEST_GUILESS_MAIN(TestFileSafety)
#include "tst_filesafety.moc"
