#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

// One background loop on a thread of the global pool serving a queue of requests in order.
// The watcher's finished() and progressTextChanged() carry the loop's own notices to the
// GUI thread: finished() each time the queue runs empty, progress texts from process().
template <typename T> class KvWorker
{
public:
    KvWorker() = default;
    KvWorker(const KvWorker&) = delete;
    KvWorker& operator=(const KvWorker&) = delete;

    // A derived class must call stop() in its own destructor: process() is gone by now.
    ~KvWorker() { stop(); }

    void start()
    {
        future = QtConcurrent::run(QThreadPool::globalInstance(), [this] { loop(); });
        watcher.setFuture(future);
    }

    void post(const T& request)
    {
        QMutexLocker lock(&mutex);
        queue.append(request);
        condition.wakeAll();
    }

    // Drops the queued requests, lets the one being served finish, and waits for the loop.
    void stop()
    {
        if (!future.isRunning())
            return;
        {
            // Both flags change under the lock, so the wake-up cannot slip in between the
            // loop's test of the flag and its wait.
            QMutexLocker lock(&mutex);
            discardPending = true;
            stopRequested = true;
            condition.wakeAll();
        }
        future.waitForFinished();
    }

    // stop() has begun: a test that holds the loop may let it go on now.
    bool isStopping() const { return stopRequested; }

protected:
    virtual void process(T& request) = 0;

    QFuture<void> future;
    QFutureWatcher<void> watcher;
    std::atomic_bool stopRequested{false};
    bool discardPending = false;
    QMutex mutex;
    QList<T> queue;
    QWaitCondition condition;

private:
    void loop()
    {
        while (!stopRequested) {
            QMutexLocker lock(&mutex);
            while (queue.isEmpty()) {
                if (stopRequested)
                    return;
                emit watcher.finished();
                discardPending = false;
                condition.wait(&mutex);
            }
            if (stopRequested)
                return;
            T request = queue.takeFirst();
            const bool discard = discardPending;
            lock.unlock();
            if (!discard)
                process(request);
        }
    }
};
