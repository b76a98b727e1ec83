#include "FileList.h"

#include "Config.h"
#include "DirWalk.h"

#include <QFileInfo>

#include <algorithm>

namespace {

QStringList filesBelow(const QString& folder, bool all, const QStringList& roots, QVector<Problem>& problems)
{
    WalkOptions options;
    options.roots = roots;
    options.problem = [&problems](const QString& path, const QString& reason) {
        problems.append({path, reason});
    };
    if (!all) {
        // The window's walk and patterns: suffixes match whatever their letter case.
        if (gConfig.suffixes.isEmpty())
            return {};
        options.filter = nameFilterOfSuffixes(gConfig.suffixes);
    }
    QStringList files;
    walkFolder(folder, options, [&files](const QString& file) {
        files << file;
        return true;
    });
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

QStringList listFiles(const QStringList& paths, bool all, QStringList& missing, QVector<Problem>& problems)
{
    QStringList roots;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir())
            roots << path;
    }
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isSymLink() && info.isDir()) {
            // A named link to a folder is walked as the folder it leads to.
            files << filesBelow(info.canonicalFilePath(), all, roots, problems);
        } else if (info.isDir()) {
            files << filesBelow(path, all, roots, problems);
        } else if (info.isFile()) {
            // A file the user named is worked on by its real path, which the conversion writes.
            files << (info.isSymLink() ? info.canonicalFilePath() : path);
        } else if (info.exists()) {
            problems.append({path, QStringLiteral("not a regular file")});
        } else {
            missing << path;
        }
    }
    // A file reached twice is worked on once: conversions run side by side.
    files.removeDuplicates();
    return files;
}
