#include "tree/RowBatcher.h"

#include "core/Config.h"
#include "jobs/RequestData.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"
#include "tree/ListingRole.h"

#include <QTreeWidget>

namespace {

// Rows that arrive within this time are inserted together: each insertion costs the view a
// layout of every row at the next paint, so one per folder would grow with the tree.
constexpr int insertionInterval = 250;
// At most this many rows, files counted, go in at once, so a large batch (many small files)
// still leaves the event loop running between its parts.
constexpr int rowsPerInsertion = 4000;
// Each insertion makes the view sort the whole tree again, so the wait also grows with the rows
// already shown, by a millisecond for this many: a large listing is sorted a few times, not
// once per interval.
constexpr int shownRowsPerMillisecond = 20;

// Everything a row's colour and hidden state depend on besides its own code.
struct ViewState
{
    ViewSettings settings;
    QStringList ignorePaths;

    static ViewState current() { return {ViewSettings::current(), gConfig.ignorePaths}; }

    bool operator==(const ViewState& other) const
    {
        return settings == other.settings && ignorePaths == other.ignorePaths;
    }
    bool operator!=(const ViewState& other) const { return !(*this == other); }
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

    RowBatcher* q;
    QTreeWidget* tree;
    // Rows handed over by the scan and not yet in the tree, in walk order.
    QList<QTreeWidgetItem*> pendingRows;
    QTimer insertionTimer;
    // The state every row in the tree was last refreshed with, unless rowsMixed.
    ViewState rowsShownWith;
    bool rowsMixed = false;
    // The scan ran idle; the finished signal waits for the last pending row.
    bool listingEnded = false;
    quint64 listing = 0;
    // Rows of this listing in the tree, files counted.
    int shownRows = 0;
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
    int count = 0;
    int rowCount = 0;
    while (count < pendingRows.size() && (count == 0 || rowCount < rowsPerInsertion))
        rowCount += 1 + pendingRows.at(count++)->childCount();
    const QList<QTreeWidgetItem*> rows = pendingRows.mid(0, count);
    pendingRows.erase(pendingRows.begin(), pendingRows.begin() + count);
    shownRows += rowCount;
    // Icons and tints go on while the rows are outside the tree: inside it, each change is a
    // signal that makes the view re-sort the row.
    for (QTreeWidgetItem* item : rows) {
        if (auto* folder = dynamic_cast<ItemFolder*>(item)) {
            folder->applyIcons();
            for (ItemFile* file : folder->files())
                file->refresh(false, state.settings);
        } else if (auto* file = dynamic_cast<ItemFile*>(item)) {
            file->applyIcon();
            file->refresh(false, state.settings);
        }
    }
    // One insertion for the batch; hiding and expanding, which only a view can hold, then wait
    // for its one relayout.
    tree->addTopLevelItems(rows);
    for (QTreeWidgetItem* item : rows) {
        if (auto* folder = dynamic_cast<ItemFolder*>(item)) {
            for (ItemFile* file : folder->files())
                file->refresh(false, state.settings);
            folder->setExpanded(true);
            folder->updateHidden();
        } else if (auto* file = dynamic_cast<ItemFile*>(item)) {
            file->refresh(false, state.settings);
        }
    }
    return pendingRows.isEmpty();
}

RowBatcher::RowBatcher(QTreeWidget* tree, QObject* parent) : QObject(parent), impl(new Impl(this, tree))
{
    impl->insertionTimer.setSingleShot(true);
    connect(&impl->insertionTimer, &QTimer::timeout, this, [this] { impl->insertPendingRows(); });
}

RowBatcher::~RowBatcher() = default;

void RowBatcher::startListing(quint64 listing)
{
    // Rows of an earlier listing that arrived before this moment go with the cleared tree.
    impl->insertionTimer.stop();
    impl->listingEnded = false;
    qDeleteAll(impl->pendingRows);
    impl->pendingRows.clear();
    impl->tree->clear();
    impl->listing = listing;
    impl->shownRows = 0;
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
        impl->insertionTimer.start(qMax(insertionInterval, impl->shownRows / shownRowsPerMillisecond));
}

void RowBatcher::scanIdle()
{
    impl->listingEnded = true;
    impl->insertPendingRows();
}

void RowBatcher::refreshView()
{
    impl->rowsShownWith = ViewState::current();
    impl->rowsMixed = false;
    const ViewSettings& settings = impl->rowsShownWith.settings;
    forEachFileItem(impl->tree, [&](ItemFile* file) { file->refresh(false, settings); });
    forEachFolderItem(impl->tree, [](ItemFolder* folder) { folder->updateHidden(); });
}
