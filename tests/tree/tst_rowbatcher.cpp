/*
 * Feeds hand-built folder rows to a RowBatcher over a real QTreeWidget and checks that they end
 * where the tree's own sort would put them. Rows are queued with add() and go in at scanEnded(),
 * and both use listing number 1, which startListing() is given first. The sort column and
 * direction come from the header's sort indicator, set before the listing starts. Expected orders
 * come from sortItems() or std::sort, plus one folder list written out by hand.
 */
#include "core/Codes.h"
#include "jobs/FolderScan.h"
#include "tests/common/Settings.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"
#include "tree/RowBatcher.h"
#include "tree/ListingRole.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

namespace {

const ECharacterCode codes[] = {ECharacterCode::SJIS, ECharacterCode::UTF8, ECharacterCode::EUC,
                                ECharacterCode::ASCII, ECharacterCode::JIS};

// A folder as the scan hands it over: its files in name order, with codes that differ.
QTreeWidgetItem* folderRow(const QString& path, int files)
{
    ScannedFolder folder{path, {}};
    for (int i = 0; i < files; ++i) {
        ScannedFile file;
        // The number counts down: with files = 5 the paths run from f5.cpp to f1.cpp, so an
        // ascending sort by name has to reorder them.
        file.path = QString("%1/f%2.cpp").arg(path).arg(files - i);
        // The path length shifts the start, so folders differ too. "/r" has length 2, so its five
        // files get codes[2], codes[3], codes[4], codes[0] and codes[1], each code once.
        file.detection.code = codes[(i + path.size()) % 5];
        folder.files.append(file);
    }
    auto* row = new ItemFolder(folder, RowTargetSettings());
    // The row carries the same listing number, 1, that the tests pass to startListing() and
    // scanEnded().
    row->setData(0, listingRole, 1);
    return row;
}

// Every row's text in the sort column, depth first.
QStringList shownOrder(QTreeWidget* tree)
{
    QStringList order;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* folder = tree->topLevelItem(i);
        order << folder->text(0);
        for (int j = 0; j < folder->childCount(); ++j)
            order << folder->child(j)->text(0) + " " + folder->child(j)->text(ItemFile::CodeColumn);
    }
    return order;
}

} // namespace

class TestRowBatcher : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSettings::reset(); }
    void rowsInBatchesEndAsTheTreeSortsThem_data();
    void rowsInBatchesEndAsTheTreeSortsThem();
    void aRowWhoseSortTextChangesMoves();
};

void TestRowBatcher::rowsInBatchesEndAsTheTreeSortsThem_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::newRow("by name") << 0 << Qt::AscendingOrder;
    QTest::newRow("by name, descending") << 0 << Qt::DescendingOrder;
    QTest::newRow("by code, descending") << int(ItemFile::CodeColumn) << Qt::DescendingOrder;
}

// Walk order is not the tree's ("/r/a" and below come before "/r/a-b"), and later batches
// hold rows that belong between earlier ones.
void TestRowBatcher::rowsInBatchesEndAsTheTreeSortsThem()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QTreeWidget tree;
    tree.setColumnCount(ItemFile::ColumnCount);
    RowBatcher batcher(&tree);
    tree.header()->setSortIndicator(column, order);
    batcher.startListing(1);
    const QList<QStringList> batches{{"/r", "/r/a", "/r/a/x"},
                                     {"/r/a-b", "/r/b10", "/r/b2"},
                                     {"/r/A1", "/r/b", "/r/b2/c"},
                                     {"/r/a/x2", "/s"}};
    int finished = 0;
    connect(&batcher, &RowBatcher::finished, [&] { ++finished; });
    for (const QStringList& batch : batches) {
        for (const QString& path : batch)
            batcher.add(folderRow(path, path.size()));
        // Each batch goes in at once.
        batcher.scanEnded(1);
    }
    QCOMPARE(finished, batches.size());
    QCOMPARE(tree.topLevelItemCount(), 11);
    // The order is taken before sortItems() runs, so the comparison shows whether insertion alone
    // left folders and files sorted.
    const QStringList inserted = shownOrder(&tree);
    tree.sortItems(column, order);
    QCOMPARE(inserted, shownOrder(&tree));
    if (column == 0 && order == Qt::AscendingOrder) {
        QStringList folders;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            folders << tree.topLevelItem(i)->text(0);
        // Case is ignored and digits compare by value, so "/r/b2" precedes "/r/b10". "/r/a-b"
        // comes before "/r/a/x" because '-' is a lower character than '/', and "/r/a/x2" before
        // "/r/A1" because '/' is lower than '1'.
        QCOMPARE(folders, QStringList({"/r", "/r/a", "/r/a-b", "/r/a/x", "/r/a/x2", "/r/A1", "/r/b", "/r/b2",
                                       "/r/b2/c", "/r/b10", "/s"}));
    }
}

// Sorted by code, a file whose code the user names goes where its new text belongs.
void TestRowBatcher::aRowWhoseSortTextChangesMoves()
{
    QTreeWidget tree;
    tree.setColumnCount(ItemFile::ColumnCount);
    RowBatcher batcher(&tree);
    tree.header()->setSortIndicator(ItemFile::CodeColumn, Qt::AscendingOrder);
    batcher.startListing(1);
    batcher.add(folderRow("/r", 5));
    batcher.scanEnded(1);
    QTreeWidgetItem* folder = tree.topLevelItem(0);
    const auto codeTexts = [folder] {
        QStringList texts;
        for (int i = 0; i < folder->childCount(); ++i)
            texts << folder->child(i)->text(ItemFile::CodeColumn);
        return texts;
    };
    QStringList sorted = codeTexts();
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(codeTexts(), sorted);
    // The first row gets the text that sorts last.
    ECharacterCode last = codes[0];
    for (ECharacterCode code : codes) {
        // A strict comparison over display names, since the column sorts by text and not by enum
        // value.
        if (characterCodeDisplayName(code) > characterCodeDisplayName(last))
            last = code;
    }
    auto* first = static_cast<ItemFile*>(folder->child(0));
    first->setChosenCode(last);
    // The move may come after setChosenCode() has returned, so the check polls while events run.
    // The pointer is compared, which shows that the same row moved.
    QTRY_COMPARE(folder->child(folder->childCount() - 1), first);
    sorted = codeTexts();
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(codeTexts(), sorted);
}

QTEST_MAIN(TestRowBatcher)
#include "tst_rowbatcher.moc"
