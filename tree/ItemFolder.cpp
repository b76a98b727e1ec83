/*
 * Builds a folder's row with its file rows as children, and derives the folder's tick and
 * visibility from them. The constructor makes and sorts the children before the row is in a tree,
 * so this work sends the view no signals. Ticks live in the file rows alone: reading the box
 * counts them and setting it writes them.
 */
#include "tree/ItemFolder.h"

#include "core/Config.h"
#include "jobs/FolderScan.h"
#include "jobs/Parallel.h"
#include "lib/DesktopOpen.h"
#include "lib/DirWalk.h"
#include "tree/ItemFile.h"
#include "tree/NaturalOrder.h"

#include <QDir>

#include <algorithm>

ItemFolder::ItemFolder(const QString& path, const ScanSettings& listing, const RowTargetSettings& view)
    : ItemFolder(scanFolder(path, listing), view)
{
}

ItemFolder::ItemFolder(const ScannedFolder& folder, const RowTargetSettings& view)
    : path(folder.path), root(folder.root)
{
    setText(0, QDir::toNativeSeparators(path));
    setFlags(flags() | Qt::ItemIsUserCheckable);
    sortKey = naturalSortKey(path);
    iconKey = fileIconKey(path, true);
    // Only the cache is asked here, as this may run off the GUI thread. A null icon leaves
    // iconShown false, and applyIcon() looks it up later.
    const QIcon icon = cachedFileIcon(iconKey);
    iconShown = !icon.isNull();
    if (iconShown)
        setIcon(0, icon);
    // A row costs a few allocations, less than handing it to another thread; reading each
    // file's .editorconfig is worth doing side by side.
    QVector<QTreeWidgetItem*> built(folder.files.size());
    // The vector has its full size beforehand and each call writes only its own slot, so the
    // workers need no lock. Without .editorconfig the width is 1.
    forEachIndex(built.size(), view.editorConfig ? detectionWidth() : 1,
                 [&](int i) { built[i] = new ItemFile(folder.files.at(i), view); });
    QList<QTreeWidgetItem*> children;
    children.reserve(built.size());
    for (QTreeWidgetItem* row : qAsConst(built))
        children.append(row);
    // In the tree's usual order already, so its sort on insertion has little left to move.
    std::stable_sort(children.begin(), children.end(),
                     [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return *a < *b; });
    // The folder owns the file rows from here on and deletes them with itself.
    addChildren(children);
}

ItemFolder::~ItemFolder() = default;

QList<ItemFile*> ItemFolder::files() const
{
    QList<ItemFile*> result;
    for (int i = 0; i < childCount(); ++i) {
        if (auto* file = dynamic_cast<ItemFile*>(child(i)))
            result.append(file);
    }
    return result;
}

// Reads each file's hidden state, so that must be applied first, with the rows in a tree.
void ItemFolder::updateHidden()
{
    bool hidden = true;
    for (const ItemFile* file : files()) {
        if (!file->isHidden()) {
            hidden = false;
            break;
        }
    }
    if (gConfig.isIgnoredPath(path, root))
        hidden = true;
    if (isHidden() != hidden)
        setHidden(hidden);
}

void ItemFolder::applyIcon()
{
    if (iconShown)
        return;
    // None while lookups are held: the next call sets it.
    const QIcon icon = fileIcon(iconKey);
    if (icon.isNull())
        return;
    setIcon(0, icon);
    iconShown = true;
}

QVariant ItemFolder::data(int column, int role) const
{
    if (column != 0 || role != Qt::CheckStateRole)
        return KvTreeWidgetItem::data(column, role);
    bool ticked = false;
    bool clear = false;
    // Stops as soon as both a ticked and a clear file are found, since more files cannot change
    // the answer.
    for (int i = 0; i < childCount() && !(ticked && clear); ++i) {
        const QTreeWidgetItem* file = child(i);
        if (file->isHidden())
            continue;
        (file->checkState(0) == Qt::Checked ? ticked : clear) = true;
    }
    // Two ticked files and one clear give a partial box. With no file shown both flags stay false
    // and the box is clear.
    return ticked && clear ? Qt::PartiallyChecked : ticked ? Qt::Checked : Qt::Unchecked;
}

// Any value but Unchecked counts as Checked, so a partial state is never written to the files.
void ItemFolder::setData(int column, int role, const QVariant& value)
{
    if (column != 0 || role != Qt::CheckStateRole) {
        KvTreeWidgetItem::setData(column, role, value);
        return;
    }
    // Hidden files keep their ticks, as 全て選択 leaves them.
    const auto state = static_cast<Qt::CheckState>(value.toInt()) == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
    for (int i = 0; i < childCount(); ++i) {
        if (!child(i)->isHidden())
            child(i)->setCheckState(0, state);
    }
    // The box's state is not stored in this row, so the view has to be told to ask data() again.
    emitDataChanged();
}

void ItemFolder::openFolder()
{
    openWithDesktop(path);
}

// Keys can be equal for different paths, as with "file2" and "file02", whose leading zero is
// dropped. The path then decides, which keeps the order definite.
bool ItemFolder::operator<(const QTreeWidgetItem& other) const
{
    if (const auto* folder = dynamic_cast<const ItemFolder*>(&other))
        return sortKey < folder->sortKey || (sortKey == folder->sortKey && path < folder->path);
    return QTreeWidgetItem::operator<(other);
}
