/*
 * Splits and tests paths written with '/'. Some helpers ask the file system, others work on the
 * text alone.
 */
#include "lib/PathUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

QString directoryOfPath(const QString& path)
{
    QFileInfo info(path);
    if (info.exists())
        return info.absolutePath();
    // A path that does not exist is cut as text: a/b/c.txt gives a/b, and a bare name gives an
    // empty string.
    if (!path.contains(QLatin1Char('/')))
        return QString();
    QStringList pieces = path.split(QLatin1Char('/'));
    pieces.removeLast();
    return pieces.join(QLatin1Char('/'));
}

QString fileNameOfPath(const QString& path)
{
    // From the path alone: a listing asks it for every file.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString toNativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool isVersionControlName(const QString& name)
{
    return name == QLatin1String(".git") || name == QLatin1String(".hg") || name == QLatin1String(".svn");
}

bool isInVersionControlFolder(const QString& path)
{
    // Whole components are compared, so /a/.git/config matches but /a/.github does not.
    const QStringList parts = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).split(QLatin1Char('/'));
    return std::any_of(parts.cbegin(), parts.cend(), isVersionControlName);
}

bool linkBelow(const QString& root, const QString& path)
{
    const QString top = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash keeps /a/bc from counting as below /a/b.
    if (!file.startsWith(top + QLatin1Char('/')))
        return false;
    // For root /a and path /a/b/c.txt the loop tests /a/b and the final return tests the file; the
    // root itself is not tested.
    for (int slash = file.indexOf(QLatin1Char('/'), top.size() + 1); slash > 0;
         slash = file.indexOf(QLatin1Char('/'), slash + 1)) {
        if (QFileInfo(file.left(slash)).isSymLink())
            return true;
    }
    return QFileInfo(file).isSymLink();
}
