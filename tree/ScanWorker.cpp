#include "tree/ScanWorker.h"

#include "jobs/FolderScan.h"
#include "jobs/Parallel.h"
#include "lib/ErrorReport.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"
#include "tree/ListingRole.h"
#include "windowtext/WindowText.h"

#include <QElapsedTimer>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

// Builds rows beside the walk: the scan thread hands each detected folder over and walks on,
// while one task at a time builds their rows in the order they came. Rows then cost the walk
// nothing, and a core that waits for the walk's next folder builds them meanwhile.
class RowBuilder
{
public:
    explicit RowBuilder(std::function<void(const ScannedFolder&)> build) : build(std::move(build)) {}
    // Every folder handed over is built before the scan goes on to the next request.
    ~RowBuilder() { drain(); }

    void add(ScannedFolder folder)
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.append(std::move(folder));
        if (!running) {
            running = true;
            jobPool().start([this] { run(); });
        }
    }

    void drain()
    {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return !running; });
    }

private:
    void run()
    {
        for (;;) {
            QVector<ScannedFolder> taken;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (queue.isEmpty()) {
                    running = false;
                    // Under the lock, so drain() cannot return and end this object first.
                    done.notify_all();
                    return;
                }
                taken.swap(queue);
            }
            for (const ScannedFolder& folder : qAsConst(taken))
                build(folder);
        }
    }

    const std::function<void(const ScannedFolder&)> build;
    std::mutex mutex;
    std::condition_variable done;
    QVector<ScannedFolder> queue;
    bool running = false;
};

} // namespace

ScanWorker::ScanWorker(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<QTreeWidgetItem*>();
    qRegisterMetaType<WalkProblem>();
    qRegisterMetaType<LeftOut>();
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
    const RowTargetSettings view = RowTargetSettings::current();
    const quint64 id = ++listing;
    for (int i = 0; i < paths.size(); ++i)
        post(RequestData{paths[i], settings, id, paths, view, i == paths.size() - 1});
    if (paths.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, id] { emit listingEnded(id); }, Qt::QueuedConnection);
    return id;
}

void ScanWorker::process(RequestData& request)
{
    scan(request);
    // Every row of the request went out before: the rows built beside the walk too. A stop
    // ends the listing with the rows in hand; the requests after it are dropped.
    if (request.last || isStopping())
        emit listingEnded(request.listing);
}

// Worker thread: builds complete rows, touches no widget.
void ScanWorker::scan(RequestData& request)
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
    // Folders of a listing replaced meanwhile are not built at all.
    RowBuilder builder([&](const ScannedFolder& folder) {
        if (current())
            hand(new ItemFolder(folder, request.view));
    });
    sink.folder = [&](const ScannedFolder& folder) {
        builder.add(folder);
        return current();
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
        reportError(path + QStringLiteral(": ") + windowText(why));
        emit problem(request.listing, path, why);
    };
    sink.leftOut = [&](const LeftOut& what) {
        if (!what.isEmpty())
            emit leftOut(request.listing, what);
    };
    scanPath(request, sink);
}
