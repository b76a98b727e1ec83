#pragma once

#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// The one bounded pool for the program's file work: the scan's detection and the convert run,
// in the window and in ruvex-cli alike.
QThreadPool& jobPool();

// Threads for detecting: files are read and guessed side by side, one per core.
int detectionWidth();
// Threads for converting: each rewrite waits for the disk before it replaces the old file, and
// several files at once keep those waits from adding up.
int conversionWidth();

// Files a run finishes together at most (see FinishingGroups), so that they share each sync: a
// file waiting to be finished holds three handles, and groupsFinishedAtOnce groups may be
// finished while one more fills, beside the converting threads' own files; with few handles,
// none (each file finished on its own).
int filesFinishedTogether();
constexpr int mostFilesFinishedTogether = 512;
constexpr int groupsFinishedAtOnce = 8;

// Raises the limit of open file handles to the most the system allows, before any file work:
// files converted side by side and waiting to be finished together each hold a few.
void useEveryFileHandle();

// Calls work(i) for every i in [0, count) on up to `width` threads, the calling thread among
// them, and returns when every call has returned. Indices are taken in order; once `stop` is
// set, no further index is taken. Helpers start only on idle threads of the pool, so a caller
// that is itself a pool thread never waits for a queue; a pool of at most no threads starts none.
// A helper whose thread had not begun when the caller took the last index is not waited for.
void forEachIndex(int count, int width, const std::function<void(int)>& work,
                  const std::atomic_bool* stop = nullptr);

// The bytes of files in hand across the pool's conversions and previews. A file waits, in the
// order files came, until those in hand leave room for it, so that several large files never
// together pass the limit; a file larger than the limit waits until it is alone and then runs
// alone.
class ByteBudget
{
public:
    explicit ByteBudget(qint64 limit) : bytesLimit(limit) {}

    // Holds `bytes` of the budget for as long as it lives.
    class Hold
    {
    public:
        Hold(ByteBudget& budget, qint64 bytes);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        ByteBudget& budget;
        qint64 bytes;
    };

    void setLimit(qint64 limit);
    qint64 limit() const;
    qint64 inHand() const;
    // Files waiting for room.
    int waiting() const;

private:
    void take(qint64 bytes);
    void give(qint64 bytes);

    mutable std::mutex mutex;
    std::condition_variable roomMade;
    qint64 bytesLimit;
    qint64 held = 0;
    quint64 nextTicket = 0;
    quint64 serving = 0;
};

// The budget of the conversions and previews: beyond a constant, converting a file holds at
// most its own size, so this bounds their memory together.
ByteBudget& conversionBudget();
constexpr qint64 defaultConversionBudget = 512LL * 1024 * 1024;
