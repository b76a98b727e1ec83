#include "../engine/EncodedText.h"
#include "Config.h"
#include "DirWalk.h"
#include "Encoding.h"
#include "ItemFile.h"
#include "ItemFolder.h"
#include "KvWorker.h"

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

// Lists each requested folder and its subfolders as the main window's scan does, and hands the
// rows to the GUI thread.
class Scanner : public KvWorker<RequestData>
{
public:
    explicit Scanner(QTreeWidget* tree) : tree(tree) {}
    ~Scanner() { stop(); }

    void process(RequestData& request) override
    {
        auto hand = [this](ItemFolder* folder) {
            QMetaObject::invokeMethod(
                tree,
                [this, folder] {
                    tree->addTopLevelItem(folder);
                    folder->applyIcons();
                    for (ItemFile* file : folder->files())
                        file->refresh(false, ScanSettings::current());
                    folder->updateHidden();
                },
                Qt::QueuedConnection);
        };
        hand(new ItemFolder(request.path, request.settings));
        forEachSubfolder(request.path, QStringLiteral("*"), 1, [&](const QString& folder) {
            hand(new ItemFolder(folder, request.settings));
            return true;
        });
        ++served;
    }

    QTreeWidget* tree;
    std::atomic<int> served{0};
};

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

    QTreeWidget tree;
    Scanner scanner(&tree);
    const int scans = 10;
    for (int i = 0; i < scans; ++i)
        scanner.post(RequestData{dir.path(), ScanSettings::current()});
    scanner.start();

    // Convert back and forth until every scan is done; each file holds one of the codes.
    const ECharacterCode codes[] = {ECharacterCode::UTF8, ECharacterCode::SJIS, ECharacterCode::UTF16LE};
    int round = 0;
    while (scanner.served < scans || round < 3) {
        const ECharacterCode code = codes[round++ % 3];
        for (const QString& path : paths) {
            QString reason;
            QVERIFY2(convertFile(path, code, ELineFeedCode::LF, false, &reason), qPrintable(reason));
            QCoreApplication::processEvents();
        }
    }
    scanner.stop();
    QCoreApplication::processEvents();

    // Every row saw a whole file in one of the codes it was converted between.
    QCOMPARE(tree.topLevelItemCount(), scans * 5);
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        for (const ItemFile* file : static_cast<ItemFolder*>(tree.topLevelItem(i))->files()) {
            const int code = file->code;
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
