#include "core/Config.h"
#include "engine/Encoding.h"
#include "lib/DirWalk.h"
#include "tests/common/EncodedText.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"
#include "tree/ScanWorker.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <atomic>

using namespace EncodedText;

// The scan lists and guesses on the worker while a convert run rewrites the same files on the
// GUI thread: both go through the kanji filter at once. Built to run under ThreadSanitizer.
class TestScanRace : public QObject
{
    Q_OBJECT

private slots:
    void scanWhileConverting();
};

namespace {

const QString japanese = QStringLiteral("// 走査と変換が同時に動きます。\nint x = 0;\n");

} // namespace

void TestScanRace::scanWhileConverting()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList paths;
    for (int i = 0; i < 20; ++i) {
        const QString path = dir.filePath(QStringLiteral("sub%1/f%2.cpp").arg(i % 4).arg(i));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(put(path, encode(japanese, i % 2 ? ECharacterCode::SJIS : ECharacterCode::EUC)));
        paths << path;
    }
    gConfig.suffixes = QStringList{"cpp"};
    gConfig.characterCode = QStringLiteral("UTF8");

    // The window's own scan worker, its rows put straight into a tree on the GUI thread.
    QTreeWidget tree;
    ScanWorker scanner;
    std::atomic<int> served{0};
    QObject::connect(&scanner, &ScanWorker::rowReady, &tree, [&tree](QTreeWidgetItem* row) {
        tree.addTopLevelItem(row);
        if (auto* folder = dynamic_cast<ItemFolder*>(row)) {
            folder->applyIcon();
            for (ItemFile* file : folder->files())
                file->refresh(false, RowTargetSettings::current());
            folder->updateHidden();
        }
    });
    QObject::connect(&scanner, &ScanWorker::idle, &tree, [&served] { served = 1; });
    const int scans = 10;
    for (int i = 0; i < scans; ++i)
        scanner.post(RequestData{
            dir.path(), ScanSettings::current(), scanner.currentListing(), {}, RowTargetSettings::current()});
    scanner.start();

    // Convert back and forth until every scan is done; each file holds one of the codes.
    const ECharacterCode codes[] = {ECharacterCode::UTF8, ECharacterCode::SJIS, ECharacterCode::UTF16LE};
    int round = 0;
    while (!served || round < 3) {
        const ECharacterCode code = codes[round++ % 3];
        for (const QString& path : paths) {
            // The scan may be reading this very file: the write lease is then refused and the
            // file left as it was, which is the behaviour asked of a file open elsewhere.
            ConversionResult result;
            if (!convertFile(path, code, ELineFeedCode::LF, false, &result))
                QCOMPARE(result.file, EFileRefusal::InUse);
            QCoreApplication::processEvents();
        }
    }
    scanner.stop();
    QCoreApplication::processEvents();

    // Every row saw a whole file in one of the codes it was converted between.
    QCOMPARE(tree.topLevelItemCount(), scans * 5);
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        for (const ItemFile* file : static_cast<ItemFolder*>(tree.topLevelItem(i))->files()) {
            const int code = static_cast<int>(file->detection.code);
            QVERIFY2(code == int(ECharacterCode::SJIS) || code == int(ECharacterCode::EUC) ||
                         code == int(ECharacterCode::UTF8) || code == int(ECharacterCode::UTF16LE),
                     qPrintable(QString::number(code)));
        }
    }
    for (const QString& path : paths) {
        QVERIFY(convertFile(path, ECharacterCode::UTF8, ELineFeedCode::LF, false));
        QCOMPARE(readAllBytes(path), encode(japanese, ECharacterCode::UTF8));
    }
}

QTEST_MAIN(TestScanRace)
#include "tst_scanrace.moc"
