#pragma once

#include "jobs/FolderScan.h"
#include "jobs/RequestData.h"
#include "lib/DirWalk.h"
#include "lib/KvWorker.h"

#include <QObject>
#include <QStringList>

#include <atomic>

class QTreeWidgetItem;

// The window's folder scan on one background thread: each dropped path is walked by scanPath
// and every folder (or dropped file) becomes a finished row, handed over by rowReady in walk
// order. A folder's rows are built on a pool thread beside the walk.
class ScanWorker : public QObject, public KvWorker<RequestData>
{
    Q_OBJECT

public:
    explicit ScanWorker(QObject* parent = nullptr);
    ~ScanWorker() override;

    using KvWorker::start;
    using KvWorker::stop;

    // A new listing of the paths with the settings of this moment; requests and rows of an
    // earlier listing are dropped from now on. GUI thread.
    quint64 startListing(const QStringList& paths);
    quint64 currentListing() const { return listing; }

signals:
    // On the worker thread or the one building rows; the receiver takes ownership of the row.
    void rowReady(QTreeWidgetItem* row);
    // Delivered to the worker's own thread: a subfolder reached, the queue ran empty.
    void progress(const QString& folder);
    void idle();
    // On the worker thread, after the last row of that listing was handed over. A listing of
    // no path ends at once, queued.
    void listingEnded(quint64 listing);
    // On the worker thread: an entry of the listing that could not be read or listed, and why.
    void problem(quint64 listing, const QString& path, const WalkProblem& why);
    // What the walk of one dropped folder left out.
    void leftOut(quint64 listing, const LeftOut& what);

protected:
    void process(RequestData& request) override;

private:
    void scan(RequestData& request);
    std::atomic<quint64> listing{0};
};
