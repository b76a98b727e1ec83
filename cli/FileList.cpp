#include "FileList.h"

#include "Config.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {

QStringList filesBelow(const QString& folder, bool all)
{
    QStringList patterns;
    if (!all) {
        for (const QString& suffix : gConfig.suffixes)
            patterns << QStringLiteral("*.") + suffix;
        if (patterns.isEmpty())
            return {};
    }
    QDir::Filters filters = QDir::Files;
    if (all)
        filters |= QDir::Hidden;
    QDirIterator it(folder, patterns, filters, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

QStringList listFiles(const QStringList& paths, bool all, QStringList& missing)
{
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isFile())
            files << path;
        else if (info.isDir())
            files << filesBelow(path, all);
        else
            missing << path;
    }
    // A file reached twice is worked on once: conversions run side by side.
    files.removeDuplicates();
    return files;
}
