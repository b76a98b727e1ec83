#include "jobs/FinishingGroups.h"

#include "jobs/RunJournal.h"

#include <QVector>

#include <new>
#include <system_error>

namespace {

constexpr std::chrono::milliseconds groupWait(100);

std::atomic_int finishingThreads{groupsFinishedAtOnce};

} // namespace

FinishingGroups::FinishingGroups(int size, Finished finished, Abandoned abandoned,
                                 const std::atomic_bool& stop)
    : size(size), finished(std::move(finished)), abandoned(std::move(abandoned)), stop(stop)
{
    // Room for every file that may wait, beforehand, so that waiting takes no memory.
    waiting.reserve(std::size_t(qMax(size, conversionWidth()) + 1));
    const int count = size > 0 ? qBound(1, finishingThreads.load(), groupsFinishedAtOnce) : 1;
    threads.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // One thread is enough to finish them all: the system may refuse the others.
        try {
            threads.emplace_back([this] { finishGroups(); });
        } catch (const std::system_error&) {
            if (threads.empty())
                throw;
            break;
        }
    }
}

void FinishingGroups::setThreadsForTests(int count)
{
    finishingThreads = count;
}

FinishingGroups::~FinishingGroups()
{
    close();
}

void FinishingGroups::hand(int index, PendingFinish pending)
{
    std::unique_lock<std::mutex> lock(mutex);
    // With a size of none each thread waits for its own file: no more wait than threads work.
    room.wait(lock, [&] { return size == 0 || int(waiting.size()) < size; });
    if (waiting.empty())
        first = std::chrono::steady_clock::now();
    waiting.push_back({index, std::move(pending)});
    const quint64 mine = ++added;
    filled.notify_one();
    if (size == 0)
        done.wait(lock, [&] { return finishedThrough >= mine; });
}

void FinishingGroups::close()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    filled.notify_all();
    for (std::thread& thread : threads) {
        if (thread.joinable())
            thread.join();
    }
}

void FinishingGroups::count(int change)
{
    std::lock_guard<std::mutex> lock(mutex);
    working += change;
    filled.notify_one();
}

bool FinishingGroups::whole() const
{
    return int(waiting.size()) >= working || (size > 0 && int(waiting.size()) >= size);
}

std::vector<bool> FinishingGroups::addRecords(const std::vector<Waiting>& group)
{
    std::vector<bool> recorded(group.size(), true);
    std::vector<bool> seen(group.size(), false);
    for (std::size_t i = 0; i < group.size(); ++i) {
        RunJournal* const journal = group[i].pending.journal;
        if (seen[i] || !journal)
            continue;
        bool ok = true;
        try {
            QByteArray records;
            for (std::size_t k = i; k < group.size(); ++k) {
                if (group[k].pending.journal == journal)
                    records += group[k].pending.record;
            }
            ok = records.isEmpty() || journal->addRecords(records);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        for (std::size_t k = i; k < group.size(); ++k) {
            if (group[k].pending.journal == journal) {
                seen[k] = true;
                recorded[k] = ok;
            }
        }
    }
    return recorded;
}

void FinishingGroups::finishGroups()
{
    std::vector<Waiting> group;
    group.reserve(std::size_t(qMax(size, conversionWidth()) + 1));
    QVector<OpenedFile*> files;
    files.reserve(qMax(size, conversionWidth()) + 1);
    for (;;) {
        group.clear();
        files.clear();
        {
            std::unique_lock<std::mutex> lock(mutex);
            filled.wait(lock, [&] { return closing || !waiting.empty(); });
            if (waiting.empty())
                return;
            filled.wait_until(lock, first + groupWait, [&] { return closing || whole(); });
            group.swap(waiting);
            room.notify_all();
        }
        if (stop) {
            for (Waiting& one : group) {
                one.pending = PendingFinish();
                abandoned(one.index);
            }
        } else {
            const std::vector<bool> recorded = addRecords(group);
            for (std::size_t i = 0; i < group.size(); ++i) {
                if (recorded[i])
                    files.append(group[i].pending.file.get());
            }
            const QVector<EFileRefusal> refusals = OpenedFile::finishTogether(files);
            int next = 0;
            for (std::size_t i = 0; i < group.size(); ++i) {
                // Without its record the replacement goes with the file, never made.
                const EFileRefusal refusal = recorded[i] ? refusals.at(next++) : EFileRefusal::WriteFailed;
                group[i].pending = PendingFinish();
                finished(group[i].index, refusal);
            }
        }
        const std::size_t count = group.size();
        group.clear();
        std::lock_guard<std::mutex> lock(mutex);
        finishedThrough += count;
        done.notify_all();
    }
}
