/*
 * Removes the current row from a list widget and its text from the matching string list.
 */
#include "dialogs/EntryList.h"

#include "statusbar/UIStatusBar.h"

#include <QListWidget>

bool removeCurrentEntry(QListWidget* list, QStringList& entries, const QString& warning)
{
    const int row = list->currentRow();
    if (row < 0) {
        UIStatusBar::showWarning(warning, 10000);
        return false;
    }
    QListWidgetItem* item = list->takeItem(row);
    entries.removeOne(item->text());
    // takeItem gives up ownership, so the item is deleted here.
    delete item;
    return true;
}
