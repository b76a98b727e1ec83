#include "tree/RowBatcher.h"

#include "core/Config.h"
#include "jobs/RequestData.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"
#include "tree/ListingRole.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Rows that arrive within this time are inserted together: each insertion costs the view a
// layout of every row at its next paint, so one per folder would grow with the tree.
constexpr int insertionInterval = 250;
// Pending rows go in a part of at most this many rows (files counted) at a time, parts following
// each other until this much time went by; then the event loop runs and the view lays out every
// shown row once. Rows built off the GUI thread go in cheaply, so without hidden rows a whole
// batch makes one layout; hidden rows make each insertion dearer (the model moves each hidden
// row after the insertion's place), and the time bound keeps the window answering then too.
constexpr int rowsPerPart = 5000;
constexpr int insertionBudget = 30;
// The view lays out every shown row after an insertion, so the wait grows with the rows already
// shown, by a millisecond for this many: a large listing is laid out a few times, not once per
// interval; and at most a second, so few rows wait when the scan ends.
constexpr int shownRowsPerMillisecond = 20;
constexpr int longestInterval = 1000;

// Everything a row's colour and hidden state depend on besides its own code.
struct ViewState
{
    RowTargetSettings settings;
    QStringList ignorePaths;

    static ViewState current() { return {RowTargetSettings::current(), gConfig.ignorePaths}; }

    bool operator==(const ViewState& other) const
    {
        return settings == other.settings && ignorePaths == other.ignorePaths;
    }
    bool operator!=(const ViewState& other) const { return !(*this == other); }
};

// QTreeWidgetItem's own comparison, with the column given rather than read from the tree.
bool rowLess(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column)
{
    if (const auto* file = dynamic_cast<const ItemFile*>(&a))
        return file->lessThan(b, column);
    if (dynamic_cast<const ItemFolder*>(&a) && dynamic_cast<const ItemFolder*>(&b))
        return a < b;
    return a.text(column) < b.text(column);
}

// The order the tree's own sort gives by `column` and `order`.
struct RowOrder
{
    int column = 0;
    Qt::SortOrder order = Qt::AscendingOrder;

    bool operator()(const QTreeWidgetItem* a, const QTreeWidgetItem* b) const
    {
        return order == Qt::AscendingOrder ? rowLess(*a, *b, column) : rowLess(*b, *a, column);
    }
};

} // namespace

void forEachFileItem(QTreeWidget* tree, const std::function<void(ItemFile*)>& f)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (auto* folder = dynamic_cast<ItemFolder*>(item)) {
            for (ItemFile* file : folder->files())
                f(file);
        } else if (auto* file = dynamic_cast<ItemFile*>(item)) {
            f(file);
        }
    }
}

void forEachFolderItem(QTreeWidget* tree, const std::function<void(ItemFolder*)>& f)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (auto* folder = dynamic_cast<ItemFolder*>(tree->topLevelItem(i)))
            f(folder);
    }
}

class RowBatcher::Impl
{
public:
    Impl(RowBatcher* q, QTreeWidget* tree) : q(q), tree(tree) {}
    ~Impl() { qDeleteAll(pendingRows); }

    // Inserts the pending rows part by part; after the last, ends a finished listing.
    void insertPendingRows();
    // True when none is left.
    bool insertSomePendingRows();
    // Inserts rows, refreshed for the settings if they were built with others, and hides them.
    void insertPart(const QList<QTreeWidgetItem*>& rows, const RowTargetSettings& settings);
    // Puts rows, each already in its final form, where the tree's order wants them.
    void insertInOrder(QList<QTreeWidgetItem*> rows);

    RowBatcher* q;
    QTreeWidget* tree;
    // Rows handed over by the scan and not yet in the tree, in walk order.
    QList<QTreeWidgetItem*> pendingRows;
    QTimer insertionTimer;
    // Sorts the tree once after texts changed in its sort column.
    QTimer sortTimer;
    // The state every row in the tree was last refreshed with, unless rowsMixed.
    ViewState rowsShownWith;
    bool rowsMixed = false;
    // The scan ran idle; the finished signal waits for the last pending row.
    bool listingEnded = false;
    quint64 listing = 0;
    // Rows of this listing in the tree, files counted.
    int shownRows = 0;
    // The settings the scan built this listing's rows with.
    RowTargetSettings builtWith;
    // The file rows in the tree by path, made when first asked after rows came or went.
    QHash<QString, ItemFile*> rowIndex;
    bool indexed = false;
};

void RowBatcher::Impl::insertPendingRows()
{
    insertionTimer.stop();
    if (!pendingRows.isEmpty() && !insertSomePendingRows()) {
        // The rest after the event loop has run once.
        insertionTimer.start(0);
        return;
    }
    if (!listingEnded)
        return;
    listingEnded = false;
    // Every row was refreshed when inserted; only a settings change since then needs another pass.
    if (rowsMixed || ViewState::current() != rowsShownWith)
        q->refreshView();
    emit q->finished();
}

bool RowBatcher::Impl::insertSomePendingRows()
{
    const ViewState state = ViewState::current();
    if (tree->topLevelItemCount() == 0) {
        rowsShownWith = state;
        rowsMixed = false;
    } else if (state != rowsShownWith) {
        rowsMixed = true;
    }
    QElapsedTimer spent;
    spent.start();
    do {
        int count = 0;
        int rowCount = 0;
        while (count < pendingRows.size() && (count == 0 || rowCount < rowsPerPart))
            rowCount += 1 + pendingRows.at(count++)->childCount();
        const QList<QTreeWidgetItem*> rows = pendingRows.mid(0, count);
        pendingRows.erase(pendingRows.begin(), pendingRows.begin() + count);
        shownRows += rowCount;
        insertPart(rows, state.settings);
    } while (!pendingRows.isEmpty() && !spent.hasExpired(insertionBudget));
    return pendingRows.isEmpty();
}

void RowBatcher::Impl::insertPart(const QList<QTreeWidgetItem*>& rows, const RowTargetSettings& settings)
{
    // Folder icons the worker found no cached one for, and tints of settings changed since the
    // drop, go on while the rows are outside the tree: inside it, each change is a signal to
    // the view.
    const bool stale = settings != builtWith;
    for (QTreeWidgetItem* item : rows) {
        if (auto* folder = dynamic_cast<ItemFolder*>(item)) {
            folder->applyIcon();
            if (stale) {
                for (ItemFile* file : folder->files())
                    file->refresh(false, settings);
            }
        } else if (auto* file = dynamic_cast<ItemFile*>(item)) {
            if (stale)
                file->refresh(false, settings);
        }
    }
    insertInOrder(rows);
    // Hiding and expanding, which only a view can hold, then wait for its one relayout.
    for (QTreeWidgetItem* item : rows) {
        if (auto* folder = dynamic_cast<ItemFolder*>(item)) {
            for (ItemFile* file : folder->files())
                file->applyHidden();
            folder->setExpanded(true);
            folder->updateHidden();
        } else if (auto* file = dynamic_cast<ItemFile*>(item)) {
            file->applyHidden();
        }
    }
}

void RowBatcher::Impl::insertInOrder(QList<QTreeWidgetItem*> rows)
{
    const RowOrder order{tree->sortColumn(), tree->header()->sortIndicatorOrder()};
    // Files come from the worker in name order; another order sorts them here, off the tree.
    if (order.column != 0 || order.order != Qt::AscendingOrder) {
        for (QTreeWidgetItem* row : qAsConst(rows)) {
            if (row->childCount() < 2)
                continue;
            QList<QTreeWidgetItem*> children = row->takeChildren();
            std::stable_sort(children.begin(), children.end(), order);
            row->addChildren(children);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), order);
    // Each row after those it does not precede, as a stable sort of the whole tree would put it;
    // a run of rows bound for one place goes in at once, with one relayout of the view.
    QVector<int> places(rows.size());
    int low = 0;
    const int shown = tree->topLevelItemCount();
    for (int i = 0; i < rows.size(); ++i) {
        int high = shown;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (order(rows.at(i), tree->topLevelItem(middle)))
                high = middle;
            else
                low = middle + 1;
        }
        places[i] = low;
    }
    // From the last run back, so the places of earlier runs still hold.
    for (int end = rows.size(); end > 0;) {
        int begin = end - 1;
        while (begin > 0 && places.at(begin - 1) == places.at(end - 1))
            --begin;
        tree->insertTopLevelItems(places.at(begin), rows.mid(begin, end - begin));
        end = begin;
    }
    indexed = false;
}

RowBatcher::RowBatcher(QTreeWidget* tree, QObject* parent) : QObject(parent), impl(new Impl(this, tree))
{
    impl->insertionTimer.setSingleShot(true);
    connect(&impl->insertionTimer, &QTimer::timeout, this, [this] { impl->insertPendingRows(); });
    // The tree's own sorting would sort every row again after each insertion: rows go in at their
    // place instead, and a click on a header sorts once.
    tree->setSortingEnabled(false);
    QHeaderView* header = tree->header();
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    header->setSortIndicator(0, Qt::AscendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, tree,
            [tree](int column, Qt::SortOrder order) { tree->sortItems(column, order); });
    // A row whose text changes in the sort column (a conversion, a code the user named) moves to
    // its place, with one sort once the changes of the moment are in. Names never change.
    impl->sortTimer.setSingleShot(true);
    connect(&impl->sortTimer, &QTimer::timeout, this,
            [tree] { tree->sortItems(tree->sortColumn(), tree->header()->sortIndicatorOrder()); });
    connect(tree->model(), &QAbstractItemModel::dataChanged, this,
            [this, tree](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                const int column = tree->sortColumn();
                if (column > 0 && topLeft.column() <= column && column <= bottomRight.column())
                    impl->sortTimer.start(0);
            });
}

RowBatcher::~RowBatcher() = default;

void RowBatcher::startListing(quint64 listing)
{
    // Rows of an earlier listing that arrived before this moment go with the cleared tree.
    impl->insertionTimer.stop();
    impl->listingEnded = false;
    qDeleteAll(impl->pendingRows);
    impl->pendingRows.clear();
    impl->rowIndex.clear();
    impl->indexed = false;
    impl->tree->clear();
    impl->listing = listing;
    impl->shownRows = 0;
    impl->builtWith = RowTargetSettings::current();
}

void RowBatcher::add(QTreeWidgetItem* row)
{
    if (!row)
        return;
    // Handed over before the newest drop cleared the list.
    if (row->data(0, listingRole).toULongLong() != impl->listing) {
        delete row;
        return;
    }
    impl->pendingRows.append(row);
    if (!impl->insertionTimer.isActive())
        impl->insertionTimer.start(
            qBound(insertionInterval, impl->shownRows / shownRowsPerMillisecond, longestInterval));
}

void RowBatcher::scanEnded(quint64 listing)
{
    if (listing != impl->listing)
        return;
    impl->listingEnded = true;
    impl->insertPendingRows();
}

void RowBatcher::refreshView()
{
    impl->rowsShownWith = ViewState::current();
    impl->rowsMixed = false;
    const RowTargetSettings& settings = impl->rowsShownWith.settings;
    forEachFileItem(impl->tree, [&](ItemFile* file) { file->refresh(false, settings); });
    forEachFolderItem(impl->tree, [](ItemFolder* folder) { folder->updateHidden(); });
}

ItemFile* RowBatcher::fileRow(quint64 listing, const QString& path)
{
    if (listing != impl->listing)
        return nullptr;
    if (!impl->indexed) {
        impl->rowIndex.clear();
        forEachFileItem(impl->tree, [this](ItemFile* file) { impl->rowIndex.insert(file->path, file); });
        impl->indexed = true;
    }
    return impl->rowIndex.value(path);
}
