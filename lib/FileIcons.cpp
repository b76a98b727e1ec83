/*
 * Gives paths their icons in two steps: fileIconKey reduces a path to a cache key, then fileIcon
 * answers from iconCache or has lookUpIcon find the icon and stores it. iconMutex guards the
 * cache, which other threads read through cachedFileIcon while lookups stay on the GUI thread.
 * warmFileIcons fills the cache in advance through the same calls.
 */
#include "lib/FileIcons.h"

#include "lib/PathUtil.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

// The standard library's, which thread checkers see ordering the cache's readers and writers.
std::mutex iconMutex;
QHash<QString, QIcon> iconCache;
std::atomic_int iconFetches{0};
// Needs no lock while holdFileIconLookups is called on the GUI thread: fileIcon reads it only past
// its own thread check.
bool lookupsHeld = false;

QIcon lookUpIcon(const QString& path, bool directory)
{
    ++iconFetches;
    static const QMimeDatabase mimeDatabase;
    const QMimeType mime = directory ? mimeDatabase.mimeTypeForName(QStringLiteral("inode/directory"))
                                     : mimeDatabase.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(directory ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    return icon;
}

} // namespace

FileIconKey fileIconKey(const QString& path)
{
    return fileIconKey(path, QFileInfo(path).isDir());
}

FileIconKey fileIconKey(const QString& path, bool directory)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    FileIconKey key;
    key.path = path;
    key.directory = directory;
    // Tested before the folder cases, so a folder named "tools.exe" is uncached too. Otherwise
    // only the last suffix counts: "a.tar.gz" gets the key "gz", and files without a suffix share
    // the empty key.
    if (suffix == QLatin1String("exe") || suffix == QLatin1String("ico"))
        key.cached = false;
    else if (info.isRoot())
        key.key = path;
    else if (key.directory)
        key.key = QStringLiteral("*");
    else
        key.key = suffix;
    return key;
}

QIcon fileIcon(const FileIconKey& key)
{
    if (!qApp || QThread::currentThread() != qApp->thread())
        return QIcon();
    // Held through the lookup as well, so cachedFileIcon on another thread waits until it ends.
    std::lock_guard<std::mutex> lock(iconMutex);
    if (key.cached) {
        const auto found = iconCache.constFind(key.key);
        if (found != iconCache.constEnd())
            return found.value();
    }
    // Comes after the cache test, so icons already found still show. The null icon is not stored,
    // and a later call can look it up.
    if (lookupsHeld)
        return QIcon();
    // Every folder but a root shares one icon, that of the working directory.
    const bool sharedFolder = key.cached && key.directory && key.key == QLatin1String("*");
    const QIcon icon = lookUpIcon(toNativePath(sharedFolder ? QDir::currentPath() : key.path), key.directory);
    if (!icon.isNull() && key.cached)
        iconCache.insert(key.key, icon);
    return icon;
}

QIcon cachedFileIcon(const FileIconKey& key)
{
    if (!key.cached)
        return QIcon();
    std::lock_guard<std::mutex> lock(iconMutex);
    return iconCache.value(key.key);
}

QIcon fileIcon(const QString& path)
{
    return fileIcon(fileIconKey(path));
}

void warmFileIcons(const QStringList& suffixes)
{
    // The path stays empty because fileIcon puts the working directory in its place for the "*"
    // key.
    FileIconKey folder;
    folder.key = QStringLiteral("*");
    folder.directory = true;
    fileIcon(folder);
    for (const QString& suffix : suffixes)
        fileIcon(fileIconKey(QStringLiteral("a.") + suffix, false));
}

void holdFileIconLookups(bool held)
{
    lookupsHeld = held;
}

int fileIconFetchCount()
{
    return iconFetches;
}

QPixmap standardPixmap(QStyle::StandardPixmap kind)
{
    return QApplication::style()->standardPixmap(kind);
}
