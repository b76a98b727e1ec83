#include "jobs/Parallel.h"

#include <QSemaphore>
#include <QThread>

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
    QSemaphore helpersDone;
    int helpers = 0;
    const int wanted = qMin(width, count) - 1;
    for (int h = 0; h < wanted; ++h) {
        if (!jobPool().tryStart([&] {
                take();
                helpersDone.release();
            }))
            break;
        ++helpers;
    }
    take();
    helpersDone.acquire(helpers);
}
