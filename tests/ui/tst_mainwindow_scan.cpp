#include "core/Config.h"
#include "lib/DirWalk.h"
#include "lib/PathUtil.h"
#include "tests/common/Settings.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"
#include "tree/NaturalOrder.h"
#include "tree/ScanWorker.h"
#include "ui/UIMainWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <atomic>
#include <memory>

#include <sys/stat.h>

namespace {

// Matched by equality in listed(). A listing that ends with a refusal count or an ignored-folder
// note has a longer text, so those tests wait on the full string instead.
const QString finishedText = QStringLiteral("ファイルのリストアップが完了しました");
const QByteArray asciiText = "int main() { return 0; }\n";
// Holds nine bytes above 0x7f, so the ASCII filter must not match it, unlike asciiText.
const QByteArray utf8Text = "// \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\nint x;\n";

// A failed mkpath() is not checked on its own, as open() then fails too. A short write also gives
// false. The file is closed when it goes out of scope, so the bytes are there before the caller
// drops the folder.
bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Takes column 0 of the top-level rows, hidden ones included, so visibility has to be checked
// separately.
QStringList rowPaths(QTreeWidget* tree)
{
    QStringList paths;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        paths.append(tree->topLevelItem(i)->text(0));
    return paths;
}

// The tree's order: folders by path in natural order.
QStringList naturalOrder(QStringList paths)
{
    std::sort(paths.begin(), paths.end(),
              [](const QString& a, const QString& b) { return naturalSortKey(a) < naturalSortKey(b); });
    return paths;
}

} // namespace

class TestMainWindowScan : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartKeepsTheFormSize();
    void headerOfTwoColumnsStillRestores();
    void droppedFolderGivesRowsInWalkOrder();
    void nonLocalUrlsAreSkipped();
    void unlistableEntriesAreCounted();
    void droppedIgnoredFolderIsTold();
    void suffixChangeListsAgain();
    void leftOutSuffixesAreToldAndAddedInOneStep();
    void rememberedInputIsListedAtStart();
    void newDropReplacesAnEarlierListing();
    void closeFinishesTheFolderInHandAndDropsTheRest();
    void iconsAreSetWhileTheGuiRefreshes();
    void rowsArriveWholeAndInWalkOrder();
    void finishedTextWaitsForEveryRowOfALargeListing();
    void aListingEndsByItsOwnEnd();

private:
    void drop(const QList<QUrl>& urls);
    // Looked up by object name at each call because some tests replace the window; a cached label
    // would dangle.
    QString status() { return window->findChild<QLabel*>("label_status")->text(); }
    QTreeWidget* tree() { return window->findChild<QTreeWidget*>("treeWidget"); }
    // Its rowReady is emitted on the worker as each row is handed over.
    ScanWorker* scan() { return window->findChild<ScanWorker*>("scanWorker"); }
    bool listed(int timeout = 20000);

    // Owned by the fixture. A test that deletes it must assign a new window before it ends, since
    // cleanup() closes and deletes whatever is here.
    UIMainWindow* window = nullptr;
};

void TestMainWindowScan::init()
{
    // Comes before the window is built, so the constructor already runs with the reset settings.
    TestSettings::reset();
    window = new UIMainWindow;
}

void TestMainWindowScan::cleanup()
{
    // Some tests have closed the window themselves, so close() has to bear a second call.
    window->close();
    delete window;
}

// Keeps the event loop running, which is what lets queued rows and status changes arrive. It
// returns at once if the finished text is already there, so after a drop it means something only
// because the text has changed by the time the drop event returns.
bool TestMainWindowScan::listed(int timeout)
{
    return QTest::qWaitFor([this] { return status() == finishedText; }, timeout);
}

void TestMainWindowScan::drop(const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree(), &dropped);
}

void TestMainWindowScan::firstStartKeepsTheFormSize()
{
    window->start();
    QCOMPARE(window->size(), QSize(592, 464));
    QCOMPARE(tree()->topLevelItemCount(), 0);
    window->close();
    QCOMPARE(gConfig.size, QSize(592, 464));
    QVERIFY(!gConfig.fileTreeHeader.isEmpty());
    QVERIFY(tree()->header()->restoreState(QByteArray::fromHex(gConfig.fileTreeHeader.toUtf8())));
}

// Settings saved before the line-feed and BOM columns existed.
void TestMainWindowScan::headerOfTwoColumnsStillRestores()
{
    QTreeWidget old;
    old.setColumnCount(2);
    old.header()->resizeSection(0, 210);
    gConfig.fileTreeHeader = QString::fromLatin1(old.header()->saveState().toHex());
    delete window;
    window = new UIMainWindow;
    window->start();
    QCOMPARE(tree()->header()->count(), 4);
    QCOMPARE(tree()->header()->sectionSize(0), 210);
    for (int column : {2, 3}) {
        QVERIFY(!tree()->header()->isSectionHidden(column));
        QVERIFY(tree()->header()->sectionSize(column) > 0);
    }
    QCOMPARE(tree()->headerItem()->text(2), QString("改行"));
    QCOMPARE(tree()->headerItem()->text(3), QString("BOM"));
}

void TestMainWindowScan::droppedFolderGivesRowsInWalkOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath("root");
    QVERIFY(write(root + "/top.cpp", utf8Text));
    QVERIFY(write(root + "/A/a.cpp", asciiText));
    QVERIFY(write(root + "/A/notes.txt", asciiText));
    QVERIFY(write(root + "/A/B/b.h", utf8Text));
    gConfig.ignoreAsciiFlag = true;
    window->start();
    drop({QUrl::fromLocalFile(root)});
    QVERIFY(listed());

    // A is hidden by the filter, as checked below, yet still counts here: filtering hides rows and
    // does not remove them.
    QCOMPARE(rowPaths(tree()), QStringList({root, root + "/A", root + "/A/B"}));
    auto* a = dynamic_cast<ItemFolder*>(tree()->topLevelItem(1));
    QVERIFY(a);
    // Two files were written to A, but notes.txt does not have a listed suffix, so only a.cpp
    // becomes a child.
    QCOMPARE(a->files().size(), 1);
    QVERIFY(a->files().at(0)->isHidden()); // ASCII under the filter
    QVERIFY(a->isHidden());
    QVERIFY(a->isExpanded());
    // ASCII is already in the target code.
    QCOMPARE(a->files().at(0)->background(0).color(), QColor(Qt::transparent));
    auto* b = dynamic_cast<ItemFolder*>(tree()->topLevelItem(2));
    QVERIFY(!b->isHidden());
    QCOMPARE(b->files().at(0)->background(0).color(), QColor(Qt::transparent));
    QVERIFY(!b->files().at(0)->icon(0).isNull());
    QCOMPARE(gConfig.lastInput, QStringList{root});

    // A target change re-colours and re-hides without a new listing.
    gConfig.characterCode = "ASCII";
    // With ASCII as the target, a.cpp already matches and ignoreFlag keeps it hidden although the
    // ASCII filter is now off. b.h does not match, so it turns #FCC and stays visible. Reusing a
    // and b relies on the rows being kept, and checking without a wait relies on the signal being
    // handled before emit returns.
    gConfig.ignoreFlag = true;
    gConfig.ignoreAsciiFlag = false;
    emit gConfig.viewStateChange();
    QVERIFY(a->files().at(0)->isHidden());
    QCOMPARE(b->files().at(0)->background(0).color(), QColor("#FCC"));
    QVERIFY(!b->isHidden());
}

void TestMainWindowScan::nonLocalUrlsAreSkipped()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(write(dir.filePath("one.cpp"), utf8Text));
    QVERIFY(write(dir.filePath("Two.CPP"), utf8Text)); // a single file's suffix is case-sensitive
    window->start();
    drop({QUrl("https://example.invalid/x.cpp"), QUrl::fromLocalFile(dir.filePath("one.cpp")),
          QUrl::fromLocalFile(dir.filePath("Two.CPP"))});
    QVERIFY(listed());
    QCOMPARE(gConfig.lastInput, QStringList({dir.filePath("one.cpp"), dir.filePath("Two.CPP")}));
    // A file listed alone shows its folder.
    QCOMPARE(rowPaths(tree()), QStringList{QDir::toNativeSeparators(dir.filePath("one.cpp"))});

    drop({QUrl("https://example.invalid/")}); // nothing local: nothing changes
    // A file listed alone shows its folder.
    QCOMPARE(rowPaths(tree()), QStringList{QDir::toNativeSeparators(dir.filePath("one.cpp"))});
    QCOMPARE(status(), finishedText);
    QCOMPARE(gConfig.lastInput.size(), 2);
}

void TestMainWindowScan::unlistableEntriesAreCounted()
{
    // A FIFO would hang a read; a link out of the dropped folder leads where the user did not go.
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("tree"));
    QVERIFY(write(dir.filePath("tree/a.cpp"), utf8Text));
    QVERIFY(write(dir.filePath("outside.cpp"), utf8Text));
    // Both this and the link below end in .cpp, so the suffix filter does not drop them silently
    // and they have to be refused and counted.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("tree/fifo.cpp")).constData(), 0644), 0);
    QVERIFY(QFile::link(dir.filePath("outside.cpp"), dir.filePath("tree/out.cpp")));
    window->start();
    drop({QUrl::fromLocalFile(dir.filePath("tree"))});
    // The two are the FIFO and the link. outside.cpp is not counted, since it lies beside the
    // dropped folder.
    QTRY_COMPARE_WITH_TIMEOUT(status(), finishedText + QStringLiteral("、2件読めませんでした"), 20000);
    QCOMPARE(tree()->topLevelItemCount(), 1);
    QCOMPARE(tree()->topLevelItem(0)->childCount(), 1);
    QCOMPARE(tree()->topLevelItem(0)->child(0)->text(0), QStringLiteral("a.cpp"));
    // Listed with their reasons in the window's words, under a title that fits a listing.
    QTest::mouseClick(window->findChild<QLabel*>("label_status"), Qt::LeftButton);
    QDialog* list = nullptr;
    // The click may open the dialog later, so the lookup is repeated on each try; the assignment
    // keeps the pointer for the checks that follow.
    QTRY_VERIFY((list = window->findChild<QDialog*>("dialog_refusals")) && list->isVisible());
    QCOMPARE(list->windowTitle(), QStringLiteral("読めなかったファイルとフォルダー"));
    const QString text = list->findChild<QPlainTextEdit*>("text_refusals")->toPlainText();
    QVERIFY(text.contains(dir.filePath("tree/fifo.cpp") + QStringLiteral("\t通常のファイルではありません")));
    QVERIFY(text.contains(dir.filePath("tree/out.cpp") + QStringLiteral("\tフォルダーの外へのリンクです")));
    list->close();
}

void TestMainWindowScan::droppedIgnoredFolderIsTold()
{
    QTemporaryDir dir;
    QVERIFY(write(dir.filePath("tree/a.cpp"), utf8Text));
    gConfig.ignorePaths = QStringList{dir.filePath("tree")};
    window->start();
    drop({QUrl::fromLocalFile(dir.filePath("tree"))});
    QTRY_COMPARE_WITH_TIMEOUT(status(),
                              finishedText + QStringLiteral("、除外フォルダーのため表示しません: ") +
                                  QDir::toNativeSeparators(dir.filePath("tree")),
                              20000);
    // The ignored folder still has a row, only hidden, so the status text is the only thing that
    // tells the user why nothing appears.
    QVERIFY(tree()->topLevelItem(0)->isHidden());
}

void TestMainWindowScan::suffixChangeListsAgain()
{
    QTemporaryDir dir;
    QVERIFY(write(dir.filePath("tree/a.cpp"), utf8Text));
    QVERIFY(write(dir.filePath("tree/b.txt"), utf8Text));
    window->start();
    drop({QUrl::fromLocalFile(dir.filePath("tree"))});
    QVERIFY(listed());
    QCOMPARE(tree()->topLevelItem(0)->childCount(), 1);
    // The settings dialog adds a suffix; when it closes, the folder is listed again.
    QTimer::singleShot(0, [] {
        // Queued before openSettings() and run by the dialog's own event loop, since
        // openSettings() blocks until the dialog is closed. Without accept() here the test would
        // hang in that call.
        QTRY_VERIFY(QApplication::activeModalWidget());
        gConfig.suffixes << QStringLiteral("txt");
        QMetaObject::invokeMethod(QApplication::activeModalWidget(), "accept");
    });
    window->openSettings();
    // The new listing must have begun by the time openSettings() returns; otherwise listed() would
    // match the text left from the first one.
    QCOMPARE(status(), QStringLiteral("ファイルのリストアップ処理中"));
    QVERIFY(listed());
    QCOMPARE(tree()->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree()->topLevelItem(0)->child(1)->text(0), QStringLiteral("b.txt"));
}

// Files of well-known source suffixes that are not listed are counted; one click adds them.
void TestMainWindowScan::leftOutSuffixesAreToldAndAddedInOneStep()
{
    QTemporaryDir dir;
    QVERIFY(write(dir.filePath("tree/a.cpp"), utf8Text));
    QVERIFY(write(dir.filePath("tree/b.c"), utf8Text));
    QVERIFY(write(dir.filePath("tree/sub/c.c"), utf8Text));
    QVERIFY(write(dir.filePath("tree/sub/d.HPP"), utf8Text));
    QVERIFY(write(dir.filePath("tree/notes.txt"), utf8Text));
    window->start();
    drop({QUrl::fromLocalFile(dir.filePath("tree"))});
    QTRY_COMPARE_WITH_TIMEOUT(
        status(), finishedText + QStringLiteral("、ほかに .c 2、.hpp 1 ファイルは対象の拡張子ではありません"), 20000);
    auto* offer = window->findChild<QToolButton*>(QStringLiteral("button_offer"));
    QVERIFY(offer && !offer->isHidden());
    QTest::mouseClick(offer, Qt::LeftButton);
    QVERIFY(gConfig.suffixes.contains(QStringLiteral("c")));
    QVERIFY(gConfig.suffixes.contains(QStringLiteral("hpp")));
    QVERIFY(listed());
    QVERIFY(offer->isHidden());
    int files = 0;
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
        files += tree()->topLevelItem(i)->childCount();
    QCOMPARE(files, 4);
}

void TestMainWindowScan::rememberedInputIsListedAtStart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(write(dir.filePath("x/a.cpp"), utf8Text));
    delete window;
    gConfig.lastInput = QStringList{dir.filePath("x"), dir.filePath("missing")};
    window = new UIMainWindow;
    window->start();
    // Only once the window has painted.
    QCOMPARE(tree()->topLevelItemCount(), 0);
    QVERIFY(status() != QStringLiteral("ファイルのリストアップ処理中"));
    window->show();
    // The vanished folder is counted among what could not be read.
    QTRY_COMPARE_WITH_TIMEOUT(status(), finishedText + QStringLiteral("、1件読めませんでした"), 20000);
    QCOMPARE(rowPaths(tree()), QStringList({dir.filePath("missing"), dir.filePath("x")}));
    QVERIFY(tree()->topLevelItem(0)->isHidden()); // a missing path lists nothing
    // Icons are looked up after the last row.
    QTRY_VERIFY(!tree()->topLevelItem(1)->icon(0).isNull());
}

void TestMainWindowScan::newDropReplacesAnEarlierListing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (int f = 0; f < 100; ++f)
        QVERIFY(write(dir.filePath(QString("old/f%1/a.cpp").arg(f)), utf8Text));
    QVERIFY(write(dir.filePath("new/b.cpp"), utf8Text));
    window->start();
    // The second drop comes while the first is queued or being walked.
    const auto send = [this](const QUrl& url) {
        QMimeData data;
        data.setUrls({url});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(tree(), &enter);
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(tree(), &dropped);
    };
    // Rows reach the window's signal on the worker, as they are handed over.
    std::atomic_int handed{0};
    const auto counting = connect(
        scan(), &ScanWorker::rowReady, this, [&] { ++handed; }, Qt::DirectConnection);
    send(QUrl::fromLocalFile(dir.filePath("old")));
    QTRY_VERIFY(handed > 0);
    disconnect(counting);
    send(QUrl::fromLocalFile(dir.filePath("new")));
    QVERIFY(listed());
    // The worker handed over every row of the first drop before it took the second, so they
    // were all posted before the finished text; whatever is still queued is delivered here.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(rowPaths(tree()), QStringList{dir.filePath("new")});
    QCOMPARE(gConfig.lastInput, QStringList{dir.filePath("new")});
}

void TestMainWindowScan::closeFinishesTheFolderInHandAndDropsTheRest()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // 40 folders of 20 files give 800 files in 41 rows, as big has a row of its own.
    const int folders = 40;
    for (int f = 0; f < folders; ++f) {
        for (int i = 0; i < 20; ++i)
            QVERIFY(write(dir.filePath(QString("big/d%1/f%2.cpp").arg(f).arg(i)), utf8Text));
    }
    QVERIFY(write(dir.filePath("second/s.cpp"), utf8Text));
    // Hold the worker inside the big folder, just after its first row, while the window closes.
    QSemaphore inHand;
    QAtomicInt rows = 0;
    ScanWorker* const worker = scan();
    connect(
        worker, &ScanWorker::rowReady, window,
        [&, worker](QTreeWidgetItem*) {
            // fetchAndAddOrdered() returns the previous value, so only the first row enters here.
            // The worker signals the GUI thread, then stalls until it sees the stop request. The
            // deadline keeps a missing request from blocking it for ever.
            if (rows.fetchAndAddOrdered(1) == 0) {
                inHand.release();
                QDeadlineTimer deadline(20000);
                while (!worker->isStopping() && !deadline.hasExpired())
                    QThread::msleep(1);
            }
        },
        Qt::DirectConnection);
    window->start();
    drop({QUrl::fromLocalFile(dir.filePath("big")), QUrl::fromLocalFile(dir.filePath("second"))});
    // Blocks the GUI thread without running its event loop, so close() comes while the worker is
    // known to be inside big.
    QVERIFY(inHand.tryAcquire(1, 20000));
    window->close();
    QCoreApplication::sendPostedEvents(); // rows already on their way
    // All 41 rows are expected even though the stop came at the first one: the dropped folder in
    // hand is finished with its subfolders, and only the next dropped path is given up. This needs
    // close() to return after the worker's last row has been posted.
    QCOMPARE(tree()->topLevelItemCount(), folders + 1);
    QVERIFY(!rowPaths(tree()).contains(dir.filePath("second")));
    int files = 0;
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
        files += tree()->topLevelItem(i)->childCount();
    QCOMPARE(files, folders * 20);
}

void TestMainWindowScan::iconsAreSetWhileTheGuiRefreshes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList suffixes{"cpp", "h", "exe", "ico", "txt"};
    gConfig.suffixes = suffixes;
    for (int f = 0; f < 60; ++f) {
        for (int i = 0; i < 50; ++i) {
            // Cycles through the five suffixes, so f0 is cpp, f1 is h, f5 is cpp again, and each
            // folder gets ten files of each kind.
            const QString& suffix = suffixes.at(i % suffixes.size());
            QVERIFY(write(dir.filePath(QString("t/d%1/f%2.%3").arg(f).arg(i).arg(suffix)), asciiText));
        }
    }
    window->start();
    QTimer refresher;
    int refreshes = 0;
    // Each tick flips the filter and refreshes the view, so rows are being hidden and shown while
    // others still arrive and receive icons.
    connect(&refresher, &QTimer::timeout, [&] {
        ++refreshes;
        gConfig.ignoreFlag = !gConfig.ignoreFlag;
        emit gConfig.viewStateChange();
    });
    drop({QUrl::fromLocalFile(dir.filePath("t"))});
    // Started after drop(), whose first wait would otherwise use up ticks on an empty tree. The
    // ticks fire inside the event loop of listed().
    refresher.start(1);
    QVERIFY(listed(60000));
    refresher.stop();
    QVERIFY(refreshes > 0);

    QCOMPARE(tree()->topLevelItemCount(), 61);
    int files = 0;
    for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
        auto* folder = static_cast<ItemFolder*>(tree()->topLevelItem(i));
        QVERIFY(!folder->icon(0).isNull());
        for (ItemFile* file : folder->files()) {
            QVERIFY(!file->icon(0).isNull());
            ++files;
        }
    }
    QCOMPARE(files, 60 * 50);
}

void TestMainWindowScan::rowsArriveWholeAndInWalkOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath("root");
    for (int f = 0; f < 12; ++f) {
        for (const QString& folder :
             {QString("%1/d%2").arg(root).arg(f), QString("%1/d%2/e").arg(root).arg(f)}) {
            for (int i = 0; i < 3; ++i)
                QVERIFY(write(QString("%1/f%2.cpp").arg(folder).arg(i), utf8Text));
            QVERIFY(write(folder + "/skip.txt", utf8Text));
        }
    }
    // The expected order is built apart from the window: root, 12 folders and their 12 e
    // subfolders make 25 paths, sorted with the same key the tree is expected to follow.
    QStringList walk{root};
    forEachSubfolder(root, "*", 1, [&](const QString& folder) {
        walk.append(folder);
        return true;
    });
    walk = naturalOrder(walk);
    // The worker is held at its third row until the window has shown rows, so they reach the
    // window in at least two insertions.
    QSet<int> rowCountsSeen;
    // Set on the GUI thread and read by the held worker, so it must be atomic.
    std::atomic_bool rowsShown{false};
    // Inserting files under a folder also raises this signal, with that folder as parent; only
    // top-level insertions count.
    connect(tree()->model(), &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex& parent) {
        if (parent.isValid())
            return;
        rowCountsSeen.insert(tree()->topLevelItemCount());
        rowsShown = true;
    });
    int handedOver = 0;
    connect(
        scan(), &ScanWorker::rowReady, window,
        [&](QTreeWidgetItem*) {
            // handedOver is touched by the worker alone, so a plain int will do. The wait holds
            // the worker while the GUI thread inserts what it has, and gives up after 20 seconds
            // so that a failure ends in a check and not a hang.
            if (++handedOver != 3)
                return;
            QElapsedTimer guard;
            guard.start();
            while (!rowsShown && guard.elapsed() < 20000)
                QThread::msleep(1);
        },
        Qt::DirectConnection);
    window->start();
    drop({QUrl::fromLocalFile(root)});
    QVERIFY(listed());

    // Whole when the finished text shows, in the tree's order, and nothing arrives after it.
    QCOMPARE(rowPaths(tree()), walk);
    for (int i = 1; i < tree()->topLevelItemCount(); ++i) {
        auto* folder = dynamic_cast<ItemFolder*>(tree()->topLevelItem(i));
        QVERIFY(folder);
        // Three, not four: skip.txt is in every folder but has no listed suffix.
        QCOMPARE(folder->files().size(), 3);
        QVERIFY(folder->isExpanded());
        QVERIFY(!folder->isHidden());
        QVERIFY(!folder->icon(0).isNull());
    }
    QVERIFY(tree()->topLevelItem(0)->isHidden()); // the root holds no file
    // Zero and the full 25 say nothing about progress. A count between them, such as 2, proves
    // that the tree was filled in steps.
    rowCountsSeen.remove(0);
    rowCountsSeen.remove(walk.size());
    QVERIFY(!rowCountsSeen.isEmpty()); // rows showed while the listing went on
    // A span: nothing may arrive after the finished text.
    QTest::qWait(300);
    QCOMPARE(status(), finishedText);
    QCOMPARE(rowPaths(tree()), walk);
}

void TestMainWindowScan::finishedTextWaitsForEveryRowOfALargeListing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // More rows than go into the tree at once, so they are inserted in parts.
    const int folders = 5;
    // 5 folders of 1200 files make 6000 files but only 6 top-level rows, so the bulk lies in the
    // children.
    const int filesEach = 1200;
    for (int f = 0; f < folders; ++f) {
        for (int i = 0; i < filesEach; ++i)
            QVERIFY(write(dir.filePath(QString("big/d%1/f%2.cpp").arg(f).arg(i)), asciiText));
    }
    QAtomicInt handedOver = 0;
    connect(
        scan(), &ScanWorker::rowReady, window, [&](QTreeWidgetItem*) { handedOver.fetchAndAddOrdered(1); },
        Qt::DirectConnection);
    window->start();
    drop({QUrl::fromLocalFile(dir.filePath("big"))});
    // The GUI thread stays busy until every row waits, so they all come in one batch.
    QElapsedTimer clock;
    clock.start();
    // Sleeps without processing events, so rows pile up in the GUI thread's queue until all 6 are
    // handed over or a minute has passed.
    while (handedOver.loadAcquire() < folders + 1 && clock.elapsed() < 60000)
        QThread::msleep(5);
    bool rowAfterFinishedText = false;
    // Connected before the event loop runs again, so it sees the insertions made from the waiting
    // batch. A top-level row that arrives while the label already shows the finished text sets the
    // flag.
    connect(tree()->model(), &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex& parent) {
        if (!parent.isValid() && status() == finishedText)
            rowAfterFinishedText = true;
    });
    QVERIFY(listed(60000));
    QVERIFY(!rowAfterFinishedText);
    // Complements the flag: listed() returns as soon as the text shows, so a row still missing
    // then is caught by the count.
    QCOMPARE(tree()->topLevelItemCount(), folders + 1);
    int files = 0;
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
        files += static_cast<ItemFolder*>(tree()->topLevelItem(i))->files().size();
    QCOMPARE(files, folders * filesEach);
    QVERIFY(!tree()->topLevelItem(folders)->isHidden());
}

// Supplies main() with a QApplication, which the widgets need. The .moc include must follow the
// class, because a Q_OBJECT class defined in a .cpp file has its generated code compiled in here.
QTEST_MAIN(TestMainWindowScan)
#include "tst_mainwindow_scan.moc"

// The worker runs idle at start, before anything is listed: that is no end of the listing asked
// for right after. Held inside the listing, the window shows it under way with its rows to come.
void TestMainWindowScan::aListingEndsByItsOwnEnd()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(write(dir.filePath("a/x.cpp"), utf8Text));
    QVERIFY(write(dir.filePath("a/sub/y.cpp"), utf8Text));
    QSemaphore inHand;
    QSemaphore goOn;
    std::atomic_int handed{0};
    connect(
        scan(), &ScanWorker::rowReady, window,
        [&](QTreeWidgetItem*) {
            if (handed++ == 0) {
                inHand.release();
                goOn.acquire();
            }
        },
        Qt::DirectConnection);
    window->start();
    window->show();
    window->listPaths({dir.filePath("a")});
    // Let go whatever the test finds.
    const std::unique_ptr<QSemaphore, void (*)(QSemaphore*)> release(&goOn, [](QSemaphore* s) { s->release(); });
    QVERIFY(inHand.tryAcquire(1, 20000));
    // Whatever the worker posted before it was held is delivered now.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QVERIFY(status() != finishedText);
    QCOMPARE(tree()->topLevelItemCount(), 0);
    goOn.release();
    QVERIFY(listed());
    QCOMPARE(rowPaths(tree()), QStringList({dir.filePath("a"), dir.filePath("a/sub")}));
}
