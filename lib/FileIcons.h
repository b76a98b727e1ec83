#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStyle>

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
// The same for a path whose kind the caller already knows: no file-system call.
FileIconKey fileIconKey(const QString& path, bool directory);

// The icon from the name and attributes alone; the file is never opened. One lookup per
// cache key. Pixmaps exist only on the GUI thread: any other thread gets a null icon.
QIcon fileIcon(const FileIconKey& key);
QIcon fileIcon(const QString& path);
// The icon fileIcon gave for the key's cache entry, on any thread; null before it gave one.
QIcon cachedFileIcon(const FileIconKey& key);

// Looks up the icons of folders and of files with these suffixes before rows show them: the
// first lookup loads the MIME database and the icon themes. GUI thread.
void warmFileIcons(const QStringList& suffixes);
// While held, fileIcon answers from its cache alone, a null icon for what it has not looked up:
// the listing at start does not wait for the first lookup's loading. GUI thread.
void holdFileIconLookups(bool held);

// Number of icon lookups fileIcon has made, cache hits not counted. Only the tests read it:
// kept because a lookup per row instead of per key is what made large listings slow.
int fileIconFetchCount();

// The style's own icon of the given kind.
QPixmap standardPixmap(QStyle::StandardPixmap kind);
