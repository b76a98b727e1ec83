#include "jobs/FolderScan.h"

#include "engine/Encoding.h"
#include "jobs/Parallel.h"
#include "lib/DirWalk.h"
#include "lib/ErrorReport.h"
#include "lib/FileUtil.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

namespace {

// Size and time come from the read itself, taken before the bytes: a change after them shows
// as a change at conversion.
void statAndDetect(ScannedFile& file)
{
    FileStamp stamp;
    file.detection = detectFile(file.path, &stamp);
    if (file.detection.unreadable != EFileRefusal::None) {
        const QFileInfo info(file.path);
        stamp = {info.size(), info.lastModified().toMSecsSinceEpoch()};
    }
    file.size = stamp.size;
    file.modified = stamp.modified;
    file.code = static_cast<int>(file.detection.code);
}

} // namespace

ScannedFolder scanFolder(const QString& path, const ScanSettings& settings, bool detect,
                         const QStringList& roots,
                         const std::function<void(const QString&, const QString&)>& problem)
{
    ScannedFolder folder{path, {}};
    // No suffix means no pattern, not the empty pattern.
    if (settings.allFiles || !settings.suffixes.isEmpty()) {
        WalkOptions options;
        options.filter = settings.allFiles ? QStringLiteral("*") : settings.nameFilter();
        options.recursive = false;
        options.roots = roots.isEmpty() ? QStringList{path} : roots;
        options.problem = problem;
        walkFolder(path, options, [&](const QString& file) {
            folder.files.append(ScannedFile{file, 0, {}});
            return true;
        });
    }
    if (detect) {
        // Files are read and guessed side by side.
        forEachIndex(folder.files.size(), detectionWidth(),
                     [&folder](int i) { statAndDetect(folder.files[i]); });
    }
    return folder;
}

void scanPath(const RequestData& request, const ScanSink& sink)
{
    const ScanSettings& settings = request.settings;
    if (!sink.wanted())
        return;
    if (isFile(request.path)) {
        if (settings.hasTargetSuffix(request.path)) {
            ScannedFile file{request.path, 0, {}};
            if (sink.detect)
                statAndDetect(file);
            sink.file(file);
        }
        return;
    }
    // The folder walk and each folder's file listing meet the same unreadable entries.
    QSet<QString> reported;
    const auto problem = [&](const QString& path, const QString& reason) {
        if (reported.contains(path))
            return;
        reported.insert(path);
        if (sink.problem)
            sink.problem(path, reason);
        else
            reportError(path + QStringLiteral(": ") + reason);
    };
    const QStringList roots = request.roots.isEmpty() ? QStringList{request.path} : request.roots;
    if (!sink.folder(scanFolder(request.path, settings, sink.detect, roots, problem)))
        return;
    WalkOptions options;
    options.files = false;
    options.folders = true;
    options.problem = problem;
    walkFolder(request.path, options, [&](const QString& folder) {
        if (!sink.wanted())
            return false;
        sink.progress(folder);
        return sink.folder(scanFolder(folder, settings, sink.detect, roots, problem));
    });
}
