#include "jobs/Parallel.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

QThreadPool& jobPool()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(conversionWidth());
        return true;
    }();
    Q_UNUSED(sized)
    return pool;
}

int detectionWidth()
{
    return qMax(1, QThread::idealThreadCount());
}

int conversionWidth()
{
    return qMax(8, QThread::idealThreadCount());
}

void forEachIndex(int count, int width, const std::function<void(int)>& work, const std::atomic_bool* stop)
{
    std::atomic<int> next{0};
    const auto take = [&] {
        for (int i = next++; i < count; i = next++) {
            if (stop && *stop)
                return;
            work(i);
        }
    };
    // The standard library's waiting, not QSemaphore's: thread checkers see it order the helpers'
    // writes before the caller's reads. A helper notifies under the lock, so the caller cannot
    // return while it still touches them.
    std::mutex doneMutex;
    std::condition_variable helperDone;
    int running = 0;
    const int wanted = qMin(width, count) - 1;
    for (int h = 0; h < wanted; ++h) {
        {
            std::lock_guard<std::mutex> lock(doneMutex);
            ++running;
        }
        if (!jobPool().tryStart([&] {
                take();
                std::lock_guard<std::mutex> lock(doneMutex);
                --running;
                helperDone.notify_one();
            })) {
            std::lock_guard<std::mutex> lock(doneMutex);
            --running;
            break;
        }
    }
    take();
    std::unique_lock<std::mutex> lock(doneMutex);
    helperDone.wait(lock, [&] { return running == 0; });
}
