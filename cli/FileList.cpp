#include "cli/FileList.h"

#include "cli/Reasons.h"
#include "core/Config.h"
#include "jobs/FolderScan.h"
#include "lib/DirWalk.h"
#include "lib/PathUtil.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The window's scan, without detection: suffixes match whatever their letter case and hidden
// files and folders are skipped, or every file but hidden ones with `all`.
QStringList filesBelow(const QString& folder, bool all, const QStringList& roots, QVector<Problem>& problems,
                       QHash<QString, QString>* rootOf, LeftOut* leftOut,
                       QHash<QString, QByteArray>* identities)
{
    RequestData request{folder, ScanSettings::current(), 0, roots};
    request.settings.allFiles = all;
    QStringList files;
    ScanSink sink;
    sink.detect = false;
    sink.problem = [&problems](const QString& path, const WalkProblem& why) {
        problems.append({path, walkProblemText(why)});
    };
    sink.folder = [&files, rootOf, identities](const ScannedFolder& found) {
        for (const ScannedFile& file : found.files) {
            files << file.path;
            if (rootOf)
                rootOf->insert(file.path, file.root);
            // The earliest listing's, should two walks reach one root.
            if (identities && !file.rootIdentity.isEmpty() && !identities->contains(file.root))
                identities->insert(file.root, file.rootIdentity);
        }
        return true;
    };
    if (leftOut)
        sink.leftOut = [leftOut](const LeftOut& found) { leftOut->add(found); };
    scanPath(request, sink);
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

QStringList listFiles(const QStringList& paths, bool all, QStringList& missing, QVector<Problem>& problems,
                      bool byRealPath, QHash<QString, QString>* rootOf, QStringList* skipped,
                      LeftOut* leftOut, QHash<QString, QByteArray>* rootIdentities)
{
    QStringList roots;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A named link to a folder is walked, and its files spelt, as the folder it leads to.
        if (info.isDir())
            roots << (info.isSymLink() ? info.canonicalFilePath() : path);
    }
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (isInVersionControlFolder(info.isSymLink() ? info.canonicalFilePath() : path)) {
            if (skipped)
                skipped->append(path);
            continue;
        }
        if (info.isSymLink() && info.isDir()) {
            // A named link to a folder is walked as the folder it leads to.
            files << filesBelow(info.canonicalFilePath(), all, roots, problems, rootOf, leftOut,
                                rootIdentities);
        } else if (info.isDir()) {
            files << filesBelow(path, all, roots, problems, rootOf, leftOut, rootIdentities);
        } else if (info.isFile()) {
            // A file the user named is worked on by its real path, which the conversion writes.
            files << (info.isSymLink() && byRealPath ? info.canonicalFilePath() : path);
        } else if (info.exists()) {
            problems.append({path, walkProblemText(WalkProblem{EWalkProblem::NotRegular, 0})});
        } else {
            missing << path;
        }
    }
    // A file reached twice is worked on once: conversions run side by side.
    files.removeDuplicates();
    return files;
}
