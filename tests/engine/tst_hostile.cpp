#include "tests/common/EncodedText.h"
#include "engine/Encoding.h"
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

void TestHostile::hostileFiles_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("cliExit");
    QTest::newRow("vanished after listing") << "vanish" << false << "cannot read the file" << 2;
    QTest::newRow("replaced by a folder") << "folder" << false << "cannot read the file" << 0;
    QTest::newRow("symbolic link to a file") << "link" << true << "" << 0;
    QTest::newRow("dangling symbolic link") << "dangling" << false << "cannot read the file" << 2;
    QTest::newRow("no read permission") << "unreadable" << false << "cannot read the file" << 1;
    QTest::newRow("image renamed .h") << "image" << false << "not text in a supported character code" << 1;
    QTest::newRow("0 bytes") << "empty" << false << "empty file" << 1;
    QTest::newRow("1 GB") << "1GB" << false << "too large" << 1;
    QTest::newRow("beyond 32-bit sizes") << "5GB" << false << "too large" << 1;
    // Its size says 0 but it has contents: read whole or not at all.
    QTest::newRow("pseudo-file of size 0") << "proc" << false << "cannot read the file" << 1;
}

void TestHostile::hostileFiles()
{
    QFETCH(QString, setup);
    QFETCH(bool, converted);
    QFETCH(QString, reason);
    if (setup == "unreadable" && geteuid() == 0)
        QSKIP("permissions do not stop root from reading");
    if (setup == "proc" && !QFileInfo::exists("/proc/self/stat"))
        QSKIP("no /proc");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray sjis = encode(japanese, ECharacterCode::SJIS);
    QString path = dir.filePath("a.h");
    if (setup == "link" || setup == "dangling") {
        QVERIFY(QDir(dir.path()).mkdir("real"));
        QVERIFY(put(dir.filePath("real/a.txt"), sjis));
        QVERIFY(QFile::link(dir.filePath("real/a.txt"), path));
        if (setup == "dangling")
            QVERIFY(QFile::remove(dir.filePath("real/a.txt")));
    } else if (setup == "image") {
        QVERIFY(put(path, pngImage()));
    } else if (setup == "empty") {
        QVERIFY(put(path, QByteArray()));
    } else if (setup == "1GB" || setup == "5GB") {
        // Sparse: no disk space, and refused before a byte is read.
        QVERIFY(makeSparse(path, setup == "1GB" ? 1LL << 30 : (5LL << 30) + 3));
    } else if (setup == "proc") {
        path = "/proc/self/stat";
    } else {
        QVERIFY(put(path, sjis));
    }

    if (setup == "vanish" || setup == "folder" || setup == "link" || setup == "unreadable") {
        // Listed while it was a readable file.
        ItemFolder folder(dir.path(), ScanSettings{{"h"}, ECharacterCode::UTF8, false, false});
        QCOMPARE(folder.files().size(), 1);
        QCOMPARE(folder.files().first()->code, static_cast<int>(ECharacterCode::SJIS));
    }
    if (setup == "1GB" || setup == "5GB") {
        // Listed from its first part: the scan's memory stays small.
        ItemFolder folder(dir.path(), ScanSettings{{"h"}, ECharacterCode::UTF8, false, false});
        QCOMPARE(folder.files().size(), 1);
        rusage usage{};
        QCOMPARE(getrusage(RUSAGE_SELF, &usage), 0);
        QVERIFY2(usage.ru_maxrss < 256 * 1024, qPrintable(QString::number(usage.ru_maxrss)));
    }
    if (setup == "vanish" || setup == "folder")
        QVERIFY(QFile::remove(path));
    if (setup == "folder")
        QVERIFY(QDir(dir.path()).mkdir("a.h"));
    if (setup == "unreadable")
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));

    const QMap<QString, QByteArray> before = snapshot(dir.path());
    QString why;
    QCOMPARE(convertFile(path, ECharacterCode::UTF8, ELineFeedCode::LF, false, &why), converted);
    QCOMPARE(why, reason);
    QMap<QString, QByteArray> expected = before;
    if (converted) {
        // The link stays a link; its target holds the converted text.
        QVERIFY(QFileInfo(path).isSymLink());
        expected["real/a.txt"] = "file " + encode(japanese, ECharacterCode::UTF8);
    }
    QCOMPARE(snapshot(dir.path()), expected);

    // The same through the command line: a refused file is named with its reason.
    QProcess cli;
    cli.setWorkingDirectory(dir.path());
    cli.start(QStringLiteral(RUVEX_CLI), {"convert", "--to", "UTF8", "--lf", "LF", path});
    QVERIFY(cli.waitForFinished(60000));
    QTEST(cli.exitCode(), "cliExit");
    if (!converted && cli.exitCode() == 1)
        QCOMPARE(cli.readAllStandardOutput(),
                 QFile::encodeName(path) + "\trefused: " + reason.toUtf8() + '\n');
    QCOMPARE(snapshot(dir.path()), expected);
}

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
