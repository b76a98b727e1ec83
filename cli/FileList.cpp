#include "cli/FileList.h"

#include "core/Config.h"
#include "lib/PathUtil.h"

#include <QFileInfo>

#include <algorithm>

namespace {

QStringList filesBelow(const QString& folder, bool all)
{
    QString filter = QStringLiteral("*");
    QDir::Filters entries = QDir::Files | QDir::Hidden;
    if (!all) {
        // The window's walk and patterns: suffixes match whatever their letter case.
        if (gConfig.suffixes.isEmpty())
            return {};
        filter = nameFilterOfSuffixes(gConfig.suffixes);
        entries = QDir::Files;
    }
    QStringList files;
    forEachEntry(folder, filter, entries, 1, [&files](const QString& file) {
        files << file;
        return true;
    });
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
