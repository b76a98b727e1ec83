/*
 * Batches written files through a mutex-guarded queue that its own threads empty one group at a
 * time. A working thread puts its file in with hand(), and finishGroups() waits until the group is
 * due, swaps the whole queue out under the lock, then does the slow work unlocked. Three
 * conditions carry the signals: filled wakes the finishing threads, room the callers held back by
 * a full queue, done the callers waiting for their own file. No file may be handed over after
 * close(), as the threads have ended by then.
 */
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
                                 const std::atomic_bool& stop, RunJournal* journal)
    : size(size), finished(std::move(finished)), abandoned(std::move(abandoned)), stop(stop), journal(journal)
{
    // Room for every file that may wait, beforehand, so that waiting takes no memory.
    waiting.reserve(std::size_t(qMax(size, conversionWidth()) + 1));
    // With a size of 0 there must be exactly one thread: hand() then waits on finishedThrough, a
    // plain count, which matches the order of handing over only while groups finish one after
    // another. Otherwise a test count of 0 still gives one thread.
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
    // Only the first file of a group sets the time, so later files cannot put off its deadline.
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
        // Ends the wait for a fuller group, but threads return only once the queue is empty, so
        // files still waiting are finished first.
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
    // A falling count can make the waiting group whole without a new file, so a finishing thread
    // must look again.
    filled.notify_one();
}

bool FinishingGroups::whole() const
{
    // With 4 threads working and a size of 8, 4 waiting files are enough; with 10 working, 8 are.
    return int(waiting.size()) >= working || (size > 0 && int(waiting.size()) >= size);
}

bool FinishingGroups::addRecords(const std::vector<Waiting>& group) const
{
    if (!journal)
        return true;
    try {
        QByteArray records;
        for (const Waiting& one : group)
            records += one.pending.record;
        return records.isEmpty() || journal->addRecords(records);
    } catch (const std::bad_alloc&) {
        // An exception leaving the finishing thread would end the program, so lack of memory
        // counts as records not written.
        return false;
    }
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
            // The swap trades one reserved buffer for the other, so hand() still has its room. If
            // another thread took the group during the wait, this one may be empty and adds 0
            // below.
            group.swap(waiting);
            room.notify_all();
        }
        if (stop) {
            for (Waiting& one : group) {
                one.pending = PendingFinish();
                abandoned(one.index);
            }
        } else {
            // Without their records the replacements go with the files, never made.
            const bool recorded = addRecords(group);
            if (recorded) {
                // Same order as the group, since refusals are matched to files by position.
                for (const Waiting& one : group)
                    files.append(one.pending.file.get());
            }
            const QVector<EFileRefusal> refusals =
                recorded ? OpenedFile::finishTogether(files) : QVector<EFileRefusal>();
            for (std::size_t i = 0; i < group.size(); ++i) {
                group[i].pending = PendingFinish();
                finished(group[i].index, recorded ? refusals.at(int(i)) : EFileRefusal::WriteFailed);
            }
        }
        const std::size_t count = group.size();
        group.clear();
        std::lock_guard<std::mutex> lock(mutex);
        // Raised only after the callbacks, so a caller woken in hand() knows its file has been
        // told.
        finishedThrough += count;
        done.notify_all();
    }
}
