#pragma once

#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QStyle>

#include <functional>

class KvLogView;

// The directory holding the entry (for a directory, its parent); '/' separators.
QString directoryOfPath(const QString& path);
QString fileNameOfPath(const QString& path);
QString toNativePath(const QString& path);

// Opens a folder in the file manager, a file in the application associated with its type.
void openWithDesktop(const QString& path);

QPixmap standardPixmap(QStyle::StandardPixmap kind);

// What a path's icon depends on, read from the file system. `key` is the cache key: the
// path for a filesystem root, "*" for any other folder, the suffix otherwise; "exe" and
// "ico" files are not cached (`cached` false) and are looked up for each path.
// Safe on any thread, so a worker can take it while building rows.
struct FileIconKey
{
    QString path;
    QString key;
    bool cached = true;
    bool directory = false;
};
FileIconKey fileIconKey(const QString& path);

// The icon from the name and attributes alone; the file is never opened. One lookup per
// cache key. Pixmaps exist only on the GUI thread: any other thread gets a null icon.
QIcon fileIcon(const FileIconKey& key);
QIcon fileIcon(const QString& path);

// Number of icon lookups fileIcon has made, cache hits not counted.
int fileIconFetchCount();

// Errors go to the given log view; with none (nullptr) they go to the log output as warnings.
void setReportErrorTarget(KvLogView* logView);
void reportError(const QString& text);
