#include "tree/ScanWorker.h"

#include "jobs/FolderScan.h"
#include "lib/ErrorReport.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"
#include "tree/ListingRole.h"

#include <QElapsedTimer>

ScanWorker::ScanWorker(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<QTreeWidgetItem*>();
    qRegisterMetaType<WalkProblem>();
    connect(&watcher, &QFutureWatcher<void>::finished, this, &ScanWorker::idle);
    connect(&watcher, &QFutureWatcher<void>::progressTextChanged, this, &ScanWorker::progress);
}

ScanWorker::~ScanWorker()
{
    stop();
}

quint64 ScanWorker::startListing(const QStringList& paths)
{
    const ScanSettings settings = ScanSettings::current();
    const ViewSettings view = ViewSettings::current();
    const quint64 id = ++listing;
    for (const QString& path : paths)
        post(RequestData{path, settings, id, paths, view});
    return id;
}

// Worker thread: builds complete rows, touches no widget.
void ScanWorker::process(RequestData& request)
{
    // A drop replaces the list: the walk of an earlier drop stops at its next folder.
    const auto current = [&] {
        return request.listing == listing;
    };
    const auto hand = [&](QTreeWidgetItem* row) {
        if (!current()) {
            delete row;
            return false;
        }
        row->setData(0, listingRole, request.listing);
        emit rowReady(row);
        return true;
    };
    ScanSink sink;
    sink.wanted = current;
    sink.file = [&](const ScannedFile& file) {
        hand(new ItemFile(file, request.view));
    };
    sink.folder = [&](const ScannedFolder& folder) {
        return hand(new ItemFolder(folder, request.view));
    };
    // The status bar names the folder being walked: a few times a second is enough, and each
    // name handed over wakes the window.
    QElapsedTimer sinceProgress;
    sink.progress = [this, &sinceProgress](const QString& folder) {
        if (sinceProgress.isValid() && sinceProgress.elapsed() < 100)
            return;
        sinceProgress.start();
        emit watcher.progressTextChanged(folder);
    };
    sink.problem = [&](const QString& path, const WalkProblem& why) {
        reportError(path + QStringLiteral(": ") + walkProblemText(why));
        emit problem(request.listing, path, why);
    };
    scanPath(request, sink);
}
