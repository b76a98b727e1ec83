#include "jobs/FinishingGroups.h"

#include <QVector>

namespace {

constexpr std::chrono::milliseconds groupWait(100);
// Room made beforehand for the files of this many working threads; more grow the lists.
constexpr std::size_t roomForGroup = 256;

} // namespace

// Room for every thread's file beforehand, so that waiting takes no memory.
FinishingGroups::FinishingGroups() : thread([this] { finishGroups(); })
{
    std::lock_guard<std::mutex> lock(mutex);
    waiting.reserve(roomForGroup);
}

FinishingGroups::~FinishingGroups()
{
    close();
}

EFileRefusal FinishingGroups::finish(OpenedFile& file)
{
    EFileRefusal refusal = EFileRefusal::None;
    std::unique_lock<std::mutex> lock(mutex);
    if (waiting.empty())
        first = std::chrono::steady_clock::now();
    waiting.push_back({&file, &refusal});
    const quint64 mine = ++added;
    filled.notify_one();
    done.wait(lock, [&] { return finishedThrough >= mine; });
    return refusal;
}

void FinishingGroups::close()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    filled.notify_one();
    if (thread.joinable())
        thread.join();
}

void FinishingGroups::count(int change)
{
    std::lock_guard<std::mutex> lock(mutex);
    working += change;
    filled.notify_one();
}

void FinishingGroups::finishGroups()
{
    std::vector<Waiting> group;
    group.reserve(roomForGroup);
    QVector<OpenedFile*> files;
    files.reserve(roomForGroup);
    for (;;) {
        group.clear();
        files.clear();
        {
            std::unique_lock<std::mutex> lock(mutex);
            filled.wait(lock, [&] { return closing || !waiting.empty(); });
            if (waiting.empty())
                return;
            filled.wait_until(lock, first + groupWait,
                              [&] { return closing || int(waiting.size()) >= working; });
            group.swap(waiting);
        }
        for (const Waiting& one : group)
            files.append(one.file);
        const QVector<EFileRefusal> refusals = OpenedFile::finishTogether(files);
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < group.size(); ++i)
            *group[i].refusal = refusals.at(int(i));
        finishedThrough += group.size();
        done.notify_all();
    }
}
