#include "cli/FileList.h"

#include "jobs/FolderScan.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The window's scan, without detection: suffixes match whatever their letter case and hidden
// folders are skipped, or every file with `all`.
QStringList filesBelow(const QString& folder, bool all)
{
    RequestData request{folder, ScanSettings::current(), 0};
    request.settings.allFiles = all;
    QStringList files;
    ScanSink sink;
    sink.detect = false;
    sink.folder = [&files](const ScannedFolder& found) {
        for (const ScannedFile& file : found.files)
            files << file.path;
        return true;
    };
    scanPath(request, sink);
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
