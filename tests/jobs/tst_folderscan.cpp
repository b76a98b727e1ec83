/*
 * Builds small folder trees on disk, runs scanPath over them and compares what reaches a ScanSink
 * with what was written. The sink from collect adds everything to a Found: files inside a folder
 * arrive together with that folder, while a dropped file arrives by itself. A test then looks up a
 * file's code or stamp by the index of its path. The sink refers to the Found it was given, which
 * must therefore outlive the scan.
 */
#include "core/Codes.h"
#include "jobs/FolderScan.h"
#include "tests/common/EncodedText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace EncodedText;

// The folder scan alone, on real files, without a window or a tree.
class TestFolderScan : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void walksFoldersDepthFirstWithTheirFilesDetected();
    void walksFoldersDepthFirstWithTheirFilesDetected_data();
    void droppedFileIsListedByItsSuffix();
    void linkToAListedFileIsListedOnce();
    void stopsWhenTheListingIsNoLongerWanted();

private:
    QString make(const QString& relative, const QByteArray& bytes);
    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

const QString japanese = QStringLiteral("// 日本語のコメント\nint x;\n");

// files and codes grow together, so one index serves both. stamps keeps step only while a folder
// is scanned, because a file that arrives by itself adds none.
struct Found
{
    QStringList folders;
    QStringList files;
    QList<int> codes;
    QList<QPair<qint64, qint64>> stamps; // size and time as listed
    QStringList progress;
};

ScanSink collect(Found& found)
{
    ScanSink sink;
    sink.folder = [&found](const ScannedFolder& folder) {
        found.folders << folder.path;
        for (const ScannedFile& file : folder.files) {
            found.files << file.path;
            found.codes << static_cast<int>(file.detection.code);
            found.stamps << qMakePair(file.size, file.modified);
        }
        return true;
    };
    sink.file = [&found](const ScannedFile& file) {
        found.files << file.path;
        found.codes << static_cast<int>(file.detection.code);
    };
    sink.progress = [&found](const QString& folder) {
        found.progress << folder;
    };
    // wanted stays unset here, and the scan then runs to its end; a test that wants to stop it
    // sets its own.
    return sink;
}

} // namespace

void TestFolderScan::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// Creates the parent folders first, so "s/t/c.CPP" needs no earlier step. Returns a null string if
// the write fails, which callers catch with isEmpty.
QString TestFolderScan::make(const QString& relative, const QByteArray& bytes)
{
    const QString path = dir->filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    return put(path, bytes) ? path : QString();
}

void TestFolderScan::walksFoldersDepthFirstWithTheirFilesDetected_data()
{
    QTest::addColumn<bool>("allFiles");
    QTest::addColumn<QStringList>("files");
    // c.CPP is listed under the suffix "cpp", so case does not matter, while n.txt stays out. The
    // paths must be given in sorted order, as the test sorts what it finds.
    QTest::addRow("suffixes") << false << QStringList{"a.cpp", "s/b.h", "s/t/c.CPP"};
    // Hidden folders stay out even then: .git is never listed.
    QTest::addRow("all files but hidden ones") << true << QStringList{"a.cpp", "n.txt", "s/b.h", "s/t/c.CPP"};
}

void TestFolderScan::walksFoldersDepthFirstWithTheirFilesDetected()
{
    QFETCH(bool, allFiles);
    QFETCH(QStringList, files);
    QVERIFY(!make("a.cpp", encode(japanese, ECharacterCode::SJIS)).isEmpty());
    QVERIFY(!make("n.txt", "plain\n").isEmpty());
    QVERIFY(!make("s/b.h", encode(japanese, ECharacterCode::EUC)).isEmpty());
    // Plain ASCII text must be reported as ASCII and not as one of the codes that contain it.
    QVERIFY(!make("s/t/c.CPP", "int y;\n").isEmpty());
    // Its suffix would be listed, so only the hidden folder keeps this file out.
    QVERIFY(!make(".h/e.cpp", "int z;\n").isEmpty()); // a hidden folder

    RequestData request{dir->path(), {}, 0, {}};
    request.settings.suffixes = QStringList{"cpp", "h"};
    request.settings.allFiles = allFiles;
    Found found;
    scanPath(request, collect(found));

    QStringList expected;
    for (const QString& file : files)
        expected << dir->filePath(file);
    QStringList listed = found.files;
    listed.sort();
    QCOMPARE(listed, expected);
    // The dropped folder first, then each subfolder before its own subfolders.
    QCOMPARE(found.folders.first(), dir->path());
    // Only the order of parent and child is checked, since a.cpp and the rest are compared after
    // sorting.
    QVERIFY(found.folders.indexOf(dir->filePath("s")) < found.folders.indexOf(dir->filePath("s/t")));
    // Progress names each folder in the order of the listing, except the dropped folder itself.
    QCOMPARE(found.progress, found.folders.mid(1));
    // indexOf cannot give -1 here: the comparison of the sorted paths has already ended the test
    // if a file is missing.
    QCOMPARE(found.codes.at(found.files.indexOf(dir->filePath("a.cpp"))), int(ECharacterCode::SJIS));
    QCOMPARE(found.codes.at(found.files.indexOf(dir->filePath("s/b.h"))), int(ECharacterCode::EUC));
    QCOMPARE(found.codes.at(found.files.indexOf(dir->filePath("s/t/c.CPP"))), int(ECharacterCode::ASCII));
    // Size and time come with the detection: a conversion compares them with the file's.
    const QFileInfo info(dir->filePath("s/b.h"));
    QCOMPARE(found.stamps.at(found.files.indexOf(info.filePath())),
             qMakePair(info.size(), info.lastModified().toMSecsSinceEpoch()));
}

// A link inside the dropped folder to a file the scan lists anyway gives no second row, which a
// conversion would then refuse as changed.
void TestFolderScan::linkToAListedFileIsListedOnce()
{
    QVERIFY(!make("a.cpp", encode(japanese, ECharacterCode::SJIS)).isEmpty());
    QVERIFY(!make("s/b.h", "int y;\n").isEmpty());
    QVERIFY(!make("real/c.txt", "int z;\n").isEmpty());
    // The target is relative to the folder of the link, so from s/ it leads to the a.cpp at the
    // top.
    QVERIFY(QFile::link("../a.cpp", dir->filePath("s/link.cpp")));
    // Its target is not listed by its own name: the link lists it, by its real path.
    QVERIFY(QFile::link("../real/c.txt", dir->filePath("s/c.h")));
    RequestData request{dir->path(), {}, 0, {}};
    request.settings.suffixes = QStringList{"cpp", "h"};
    // Five names are on disk but three rows are expected: link.cpp falls together with a.cpp, and
    // c.h passes by its own suffix although its target c.txt would not.
    Found found;
    scanPath(request, collect(found));
    QStringList listed = found.files;
    listed.sort();
    QCOMPARE(listed,
             (QStringList{dir->filePath("a.cpp"), dir->filePath("real/c.txt"), dir->filePath("s/b.h")}));
}

void TestFolderScan::droppedFileIsListedByItsSuffix()
{
    const QString listed = make("a.cpp", encode(japanese, ECharacterCode::UTF8));
    const QString other = make("a.txt", "x\n");
    ScanSettings settings;
    settings.suffixes = QStringList{"cpp"};
    Found found;
    // Both scans add to the same Found, so the single entry expected below shows that the .txt
    // file added nothing.
    scanPath(RequestData{listed, settings, 0, {}}, collect(found));
    scanPath(RequestData{other, settings, 0, {}}, collect(found));
    QCOMPARE(found.files, QStringList{listed});
    QCOMPARE(found.codes, QList<int>{int(ECharacterCode::UTF8)});
    // A dropped file comes through sink.file, so no folder is reported for it.
    QVERIFY(found.folders.isEmpty());
}

void TestFolderScan::stopsWhenTheListingIsNoLongerWanted()
{
    // With the dropped folder itself this makes six folders to list, well beyond the two after
    // which the scan is told to stop.
    for (int i = 0; i < 5; ++i)
        QVERIFY(!make(QString("d%1/f.cpp").arg(i), "int x;\n").isEmpty());
    ScanSettings settings;
    settings.suffixes = QStringList{"cpp"};
    Found found;
    ScanSink sink = collect(found);
    // Set after collect so that it reads the same Found the sink fills: it is true with none or
    // one folder listed and false from the second on.
    sink.wanted = [&found] {
        return found.folders.size() < 2;
    };
    scanPath(RequestData{dir->path(), settings, 0, {}}, sink);
    // Exactly two, the dropped folder and one subfolder: the scan has to ask again before it lists
    // a further folder.
    QCOMPARE(found.folders.size(), 2);
}

QTEST_GUILESS_MAIN(TestFolderScan)
#include "tst_folderscan.moc"
