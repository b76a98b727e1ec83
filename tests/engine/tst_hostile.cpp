#include "cli/Reasons.h"
#include "engine/Encoding.h"
#include "tests/common/EncodedText.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"

#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

using namespace EncodedText;

// Odd and hostile files met between listing and converting: each gives a clear result with a
// reason and changes no byte it should not.
class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void hostileFiles_data();
    void hostileFiles();
};

namespace {

const QString japanese = QStringLiteral("// 変換の確認です。\nint x = 0;\n");

// Every entry below the folder, links not followed: its kind and its bytes or link target.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray& entry = entries[QDir(folder).relativeFilePath(path)];
        if (info.isSymLink())
            entry = "link " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            entry = "folder";
        else if (info.size() > 1024 * 1024)
            entry = "large " + QByteArray::number(info.size());
        else
            entry = "file " + readAllBytes(path);
    }
    return entries;
}

// A photograph-like image: its compressed bytes look random.
QByteArray pngImage()
{
    QImage image(64, 64, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool makeSparse(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

} // namespace

// How a file is made before listing, whether and how it is listed, and what it turns into
// between listing and converting.
struct Hostile
{
    enum Listing { NotListed, Listed, ListedFromFirstPart };
    // Makes the file in the folder; `path` is the folder's a.h and may be pointed elsewhere.
    using Make = std::function<bool(const QDir& dir, QString& path)>;
    using Change = std::function<bool(const QDir& dir, const QString& path)>;

    Hostile() = default;
    Hostile(Make make, Listing listing = NotListed, Change change = {}, QString skip = {})
        : make(std::move(make)), listing(listing), change(std::move(change)), skip(std::move(skip))
    {
    }

    Make make;
    Listing listing = NotListed;
    Change change;
    // Why the row cannot run here, or empty.
    QString skip;
};
Q_DECLARE_METATYPE(Hostile)

namespace {

bool putSjis(const QDir&, QString& path)
{
    return put(path, encode(japanese, ECharacterCode::SJIS));
}

// a.h as a link to real/a.txt, whose target is gone when `dangling`.
std::function<bool(const QDir&, QString&)> linked(bool dangling)
{
    return [dangling](const QDir& dir, QString& path) {
        const QString target = dir.filePath("real/a.txt");
        return dir.mkdir("real") && put(target, encode(japanese, ECharacterCode::SJIS)) &&
               QFile::link(target, path) && (!dangling || QFile::remove(target));
    };
}

// Sparse: no disk space, and refused before a byte is read.
std::function<bool(const QDir&, QString&)> sparse(qint64 size)
{
    return [size](const QDir&, QString& path) {
        return makeSparse(path, size);
    };
}

bool putImage(const QDir&, QString& path)
{
    return put(path, pngImage());
}

bool putEmpty(const QDir&, QString& path)
{
    return put(path, QByteArray());
}

bool procStat(const QDir&, QString& path)
{
    path = QStringLiteral("/proc/self/stat");
    return true;
}

bool removed(const QDir&, const QString& path)
{
    return QFile::remove(path);
}

bool replacedByFolder(const QDir& dir, const QString& path)
{
    return QFile::remove(path) && dir.mkdir("a.h");
}

bool madeUnreadable(const QDir&, const QString& path)
{
    return QFile::setPermissions(path, QFileDevice::WriteOwner);
}

} // namespace

void TestHostile::hostileFiles_data()
{
    QTest::addColumn<Hostile>("hostile");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("cliExit");
    const QString asRoot =
        geteuid() == 0 ? QStringLiteral("permissions do not stop root from reading") : QString();
    const QString noProc = QFileInfo::exists("/proc/self/stat") ? QString() : QStringLiteral("no /proc");
    const QString unreadable = QStringLiteral("cannot read the file");
    const QString tooLarge = QStringLiteral("too large");
    QTest::newRow("vanished after listing")
        << Hostile{putSjis, Hostile::Listed, removed} << false << unreadable << 2;
    QTest::newRow("replaced by a folder")
        << Hostile{putSjis, Hostile::Listed, replacedByFolder} << false << unreadable << 0;
    QTest::newRow("symbolic link to a file") << Hostile{linked(false), Hostile::Listed} << true << "" << 0;
    QTest::newRow("dangling symbolic link") << Hostile{linked(true)} << false << unreadable << 2;
    QTest::newRow("no read permission")
        << Hostile{putSjis, Hostile::Listed, madeUnreadable, asRoot} << false << unreadable << 1;
    QTest::newRow("image renamed .h")
        << Hostile{putImage} << false << "not text in a supported character code" << 1;
    // Nothing to convert: left as it is, and not a failure.
    QTest::newRow("0 bytes") << Hostile{putEmpty} << true << "" << 0;
    QTest::newRow("1 GB") << Hostile{sparse(1LL << 30), Hostile::ListedFromFirstPart} << false << tooLarge
                          << 1;
    QTest::newRow("beyond 32-bit sizes")
        << Hostile{sparse((5LL << 30) + 3), Hostile::ListedFromFirstPart} << false << tooLarge << 1;
    // Its size says 0 but it has contents: read whole or not at all.
    QTest::newRow("pseudo-file of size 0")
        << Hostile{procStat, Hostile::NotListed, {}, noProc} << false << unreadable << 1;
}

void TestHostile::hostileFiles()
{
    QFETCH(Hostile, hostile);
    QFETCH(bool, converted);
    QFETCH(QString, reason);
    if (!hostile.skip.isEmpty())
        QSKIP(qPrintable(hostile.skip));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath("a.h");
    QVERIFY(hostile.make(QDir(dir.path()), path));

    if (hostile.listing == Hostile::Listed) {
        // Listed while it was a readable file.
        ItemFolder folder(dir.path(), ScanSettings{{"h"}}, RowTargetSettings{ECharacterCode::UTF8});
        QCOMPARE(folder.files().size(), 1);
        QCOMPARE(folder.files().first()->detection.code, ECharacterCode::SJIS);
    } else if (hostile.listing == Hostile::ListedFromFirstPart) {
        // Listed from its first part: the scan's memory stays small.
        ItemFolder folder(dir.path(), ScanSettings{{"h"}}, RowTargetSettings{ECharacterCode::UTF8});
        QCOMPARE(folder.files().size(), 1);
        rusage usage{};
        QCOMPARE(getrusage(RUSAGE_SELF, &usage), 0);
        QVERIFY2(usage.ru_maxrss < 256 * 1024, qPrintable(QString::number(usage.ru_maxrss)));
    }
    if (hostile.change)
        QVERIFY(hostile.change(QDir(dir.path()), path));

    const QMap<QString, QByteArray> before = snapshot(dir.path());
    ConversionResult result;
    QCOMPARE(convertFile(path, ECharacterCode::UTF8, ELineFeedCode::LF, false, &result), converted);
    // In ruvex-cli's words, as it prints them below.
    QCOMPARE(reasonText(result), reason);
    QMap<QString, QByteArray> expected = before;
    if (converted && hostile.listing == Hostile::Listed) {
        // The link stays a link; its target holds the converted text.
        QVERIFY(QFileInfo(path).isSymLink());
        expected["real/a.txt"] = "file " + encode(japanese, ECharacterCode::UTF8);
    }
    QCOMPARE(snapshot(dir.path()), expected);

    // The same through the command line: a refused file is named with its reason, once, on stderr.
    QProcess cli;
    cli.setWorkingDirectory(dir.path());
    cli.start(QStringLiteral(RUVEX_CLI), {"convert", "--to", "UTF8", "--lf", "LF", path});
    QVERIFY(cli.waitForFinished(60000));
    QTEST(cli.exitCode(), "cliExit");
    if (!converted && cli.exitCode() == 1) {
        QCOMPARE(cli.readAllStandardOutput(), QByteArray());
        QCOMPARE(cli.readAllStandardError(),
                 "ruvex-cli: " + QFile::encodeName(path) + ": refused: " + reason.toUtf8() + '\n');
    }
    QCOMPARE(snapshot(dir.path()), expected);
}

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
