#pragma once

#include <QString>
#include <QStringList>

class QListWidget;

// Removes the list's current row and the matching entry of the settings list it shows.
// Without a current row nothing changes and the status bar shows `warning`; then false.
bool removeCurrentEntry(QListWidget* list, QStringList& entries, const QString& warning);
