#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class ItemFile;
class ItemFolder;
class QTreeWidget;
class QTreeWidgetItem;

// Every file row of the tree, top-level ones and those under folder rows.
void forEachFileItem(QTreeWidget* tree, const std::function<void(ItemFile*)>& f);
void forEachFolderItem(QTreeWidget* tree, const std::function<void(ItemFolder*)>& f);

// Takes a scan's rows on the GUI thread and puts them into the tree in batches, coloured and
// hidden by the settings; announces the end of a listing once its last row is in.
class RowBatcher : public QObject
{
    Q_OBJECT

public:
    explicit RowBatcher(QTreeWidget* tree, QObject* parent = nullptr);
    ~RowBatcher() override;

    // Clears the tree for a new listing; rows of any other listing are dropped from now on.
    void startListing(quint64 listing);
    // Takes ownership of a row handed over by the scan.
    void add(QTreeWidgetItem* row);
    // The scan handed over the last row of `listing`: finished() follows the last pending row.
    // The end of a listing already replaced is dropped.
    void scanEnded(quint64 listing);
    // Re-colours and re-hides every row from the current settings.
    void refreshView();
    // The file row of `path` in `listing`, found when asked; none once a newer listing cleared
    // the tree or before the row is in it. Kept by no caller across a turn of the event loop:
    // rows are named by listing and path, and the batcher, which alone puts rows in the tree and
    // deletes them, drops the index whenever it does either.
    ItemFile* fileRow(quint64 listing, const QString& path);

signals:
    void finished();

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};
