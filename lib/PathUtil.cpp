#include "lib/PathUtil.h"

#include "lib/KvLogView.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QUrl>

#include <atomic>

QString directoryOfPath(const QString& path)
{
    QFileInfo info(path);
    if (info.exists())
        return info.absolutePath();
    if (!path.contains(QLatin1Char('/')))
        return QString();
    QStringList pieces = path.split(QLatin1Char('/'));
    pieces.removeLast();
    return pieces.join(QLatin1Char('/'));
}

QString fileNameOfPath(const QString& path)
{
    QFileInfo info(path);
    if (info.exists())
        return info.fileName();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString toNativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

void openWithDesktop(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QPixmap standardPixmap(QStyle::StandardPixmap kind)
{
    return QApplication::style()->standardPixmap(kind);
}

namespace {

QMutex iconMutex;
QHash<QString, QIcon> iconCache;
std::atomic_int iconFetches{0};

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
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    FileIconKey key;
    key.path = path;
    key.directory = info.isDir();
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
    QMutexLocker lock(&iconMutex);
    if (key.cached) {
        const auto found = iconCache.constFind(key.key);
        if (found != iconCache.constEnd())
            return found.value();
    }
    // Every folder but a root shares one icon, that of the working directory.
    const bool sharedFolder = key.cached && key.directory && key.key == QLatin1String("*");
    const QIcon icon = lookUpIcon(toNativePath(sharedFolder ? QDir::currentPath() : key.path), key.directory);
    if (!icon.isNull() && key.cached)
        iconCache.insert(key.key, icon);
    return icon;
}

QIcon fileIcon(const QString& path)
{
    return fileIcon(fileIconKey(path));
}

int fileIconFetchCount()
{
    return iconFetches;
}

namespace {
QPointer<KvLogView> errorTarget;
}

void setReportErrorTarget(KvLogView* logView)
{
    errorTarget = logView;
}

void reportError(const QString& text)
{
    if (errorTarget)
        emit errorTarget->signal_addLog(text, ELogType::Error);
    else
        qWarning().noquote() << text;
}
