#include "jobs/FolderScan.h"

#include "engine/Encoding.h"
#include "jobs/Parallel.h"
#include "lib/FileUtil.h"
#include "lib/PathUtil.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

QDir::Filters hiddenToo(const ScanSettings& settings)
{
    return settings.allFiles ? QDir::Hidden : QDir::Filters();
}

// Stat first: a change between the stat and the read shows as a change at conversion.
void statAndDetect(ScannedFile& file)
{
    const QFileInfo info(file.path);
    file.size = info.size();
    file.modified = info.lastModified().toMSecsSinceEpoch();
    file.code = detectCharacterCode(file.path);
}

} // namespace

ScannedFolder scanFolder(const QString& path, const ScanSettings& settings, bool detect)
{
    ScannedFolder folder{path, {}};
    // No suffix means no pattern, not the empty pattern.
    if (settings.allFiles || !settings.suffixes.isEmpty()) {
        const QString filter = settings.allFiles ? QStringLiteral("*") : settings.nameFilter();
        forEachEntry(path, filter, QDir::Files | hiddenToo(settings), 0, [&](const QString& file) {
            folder.files.append(ScannedFile{file, 0});
            return true;
        });
    }
    if (detect) {
        // One file is read while another's code is guessed under the filter's lock.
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
            ScannedFile file{request.path};
            if (sink.detect)
                statAndDetect(file);
            sink.file(file);
        }
        return;
    }
    if (!sink.folder(scanFolder(request.path, settings, sink.detect)))
        return;
    forEachEntry(request.path, QStringLiteral("*"), QDir::Dirs | QDir::NoDotAndDotDot | hiddenToo(settings),
                 1, [&](const QString& folder) {
                     if (!sink.wanted())
                         return false;
                     sink.progress(folder);
                     return sink.folder(scanFolder(folder, settings, sink.detect));
                 });
}
