#include "jobs/Parallel.h"

#include <QThread>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

QThreadPool& jobPool()
{
    // Never destroyed: a thread the system refused to start (no memory left for its stack) stays
    // counted by the pool as running, and the pool's destructor would wait for it at exit.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(conversionWidth());
        return made;
    }();
    return *pool;
}

namespace {

// Asked once: on Linux each ask reads the process's CPU set from the kernel, and the scan asks
// for every folder.
int cores()
{
    static const int count = QThread::idealThreadCount();
    return count;
}

} // namespace

int detectionWidth()
{
    return qMax(1, cores());
}

int conversionWidth()
{
    return qMax(8, cores());
}

int filesFinishedTogether()
{
    // Asked after ruvex-cli raised its limit of handles.
    static const int count = [] {
        qint64 handles = 2048;
#ifdef Q_OS_UNIX
        rlimit files = {};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0)
            handles = qint64(qMin<rlim_t>(files.rlim_cur, 1 << 20));
#endif
        // Half of them for the converting threads (up to nine each) and the rest of the program.
        const qint64 groups = groupsFinishedAtOnce + 1;
        return int(qBound(qint64(0), (handles / 2 - 9 * conversionWidth()) / (3 * groups),
                          qint64(mostFilesFinishedTogether)));
    }();
    return count;
}

void useEveryFileHandle()
{
#ifdef Q_OS_UNIX
    rlimit files = {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
#endif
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
    // return while it still touches them. Shared with the helpers: one whose thread starts late
    // (or never: the system may refuse the pool a thread it counted as started) finds the caller
    // done, touches nothing of it and is not waited for.
    struct Helpers
    {
        std::mutex mutex;
        std::condition_variable done;
        int running = 0;
        bool closed = false; // the caller took its last index
    };
    const auto helpers = std::make_shared<Helpers>();
    // A pool limited to no threads leaves the work to the caller (ruvex-cli with few handles).
    const int wanted = qMin(qMin(width, count) - 1, jobPool().maxThreadCount());
    for (int h = 0; h < wanted; ++h) {
        const bool started = jobPool().tryStart([helpers, &take] {
            {
                std::lock_guard<std::mutex> lock(helpers->mutex);
                if (helpers->closed)
                    return;
                ++helpers->running;
            }
            take();
            std::lock_guard<std::mutex> lock(helpers->mutex);
            --helpers->running;
            helpers->done.notify_one();
        });
        if (!started)
            break;
    }
    take();
    std::unique_lock<std::mutex> lock(helpers->mutex);
    helpers->closed = true;
    helpers->done.wait(lock, [&] { return helpers->running == 0; });
}

ByteBudget::Hold::Hold(ByteBudget& budget, qint64 bytes) : budget(budget), bytes(qMax<qint64>(0, bytes))
{
    budget.take(this->bytes);
}

ByteBudget::Hold::~Hold()
{
    budget.give(bytes);
}

void ByteBudget::take(qint64 bytes)
{
    std::unique_lock<std::mutex> lock(mutex);
    const quint64 ticket = nextTicket++;
    roomMade.wait(lock, [&] { return ticket == serving && (held == 0 || held + bytes <= bytesLimit); });
    held += bytes;
    ++serving;
    // The next in line may fit as well.
    roomMade.notify_all();
}

void ByteBudget::give(qint64 bytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    held -= bytes;
    roomMade.notify_all();
}

void ByteBudget::setLimit(qint64 limit)
{
    std::lock_guard<std::mutex> lock(mutex);
    bytesLimit = limit;
    roomMade.notify_all();
}

qint64 ByteBudget::limit() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return bytesLimit;
}

qint64 ByteBudget::inHand() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return held;
}

int ByteBudget::waiting() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(nextTicket - serving);
}

ByteBudget& conversionBudget()
{
    static ByteBudget budget(defaultConversionBudget);
    return budget;
}
