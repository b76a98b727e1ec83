#pragma once

#include "jobs/RequestData.h"
#include "lib/FileIcons.h"
#include "lib/KvTreeWidget.h"

#include <QList>

class ItemFile;
struct ScannedFolder;

// A top-level row for one listed folder, showing its full path, with a row for each
// matching file directly inside it.
class ItemFolder : public KvTreeWidgetItem
{
public:
    // Lists the folder and detects its files; may run on the scan worker.
    ItemFolder(const QString& path, const ScanSettings& listing, const RowTargetSettings& view);
    // From a scan's folder, codes already detected.
    ItemFolder(const ScannedFolder& folder, const RowTargetSettings& view);
    ~ItemFolder() override;

    QList<ItemFile*> files() const;

    // Hidden when all its files are hidden, when it has none, or when its path is ignored.
    void updateHidden();

    // Sets its icon when the scan worker found none in the cache and lookups are not held;
    // GUI thread.
    void applyIcon();

    void openFolder();

    // Its box shows its shown files' ticks (ticked, clear, or some of each) and sets them all.
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;
    // A file's tick changed: the box is drawn again.
    void ticksChanged() { emitDataChanged(); }

    // Natural order of paths, whatever column the tree is sorted by.
    bool operator<(const QTreeWidgetItem& other) const override;

    QString path;
    // The listed folder the path is spelt from.
    QString root;

private:
    FileIconKey iconKey;
    QString sortKey;
    bool iconShown = false;
};
