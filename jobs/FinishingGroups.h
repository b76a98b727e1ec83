#pragma once

#include "jobs/Parallel.h"
#include "lib/FileAccess.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class RunJournal;

// A file whose replacement is written and whose original is kept, to be finished with others;
// its result is whole but for that step. It holds its share of the budget until finished.
// `record`: its record, which the journal deferred (see RunJournal::keepHashed), added by the
// group with the others' before their sync.
struct PendingFinish
{
    std::unique_ptr<OpenedFile> file;
    std::unique_ptr<ByteBudget::Hold> hold;
    QByteArray record;
};

// Files written and waiting to be finished together, so that a group of them shares each sync.
// A working thread hands its file over and takes the next while the group fills; it waits only
// while a group of `size` waits already. A group is taken by one of groupsFinishedAtOnce threads
// of its own (the steps of one group overlap the syncs of another) once as many files wait as
// threads work, once `size` wait, once its first has waited 100 ms, or once no more come: the
// longer the groups take, the more files the next holds. No more than groupsFinishedAtOnce
// groups, one filling and the threads' own files are in hand (nor replacements left by a kill).
// Each file is told to `finished` once its replacement and hold are gone. With a `size` of none,
// one thread finishes and each working thread waits until its file is told. Once `stop` is set,
// files not yet finished are left as they were: their replacements are removed and `abandoned`
// is told. The records handed with the files are added to `journal` before each group's sync;
// a group whose records cannot be written is refused. Used by a conversion and a restore alike.
class FinishingGroups
{
public:
    // For tests that look at the files from a step of one group, which no other group may be
    // changing meanwhile: how many threads finish groups (groupsFinishedAtOnce by default).
    static void setThreadsForTests(int count);

    using Finished = std::function<void(int index, EFileRefusal refusal)>;
    using Abandoned = std::function<void(int index)>;

    FinishingGroups(int size, Finished finished, Abandoned abandoned, const std::atomic_bool& stop,
                    RunJournal* journal = nullptr);
    ~FinishingGroups();
    FinishingGroups(const FinishingGroups&) = delete;
    FinishingGroups& operator=(const FinishingGroups&) = delete;

    // A working thread, from before it takes a file until after it handed it over.
    class Working
    {
    public:
        explicit Working(FinishingGroups& groups) : groups(groups) { groups.count(+1); }
        ~Working() { groups.count(-1); }
        Working(const Working&) = delete;
        Working& operator=(const Working&) = delete;

    private:
        FinishingGroups& groups;
    };

    void hand(int index, PendingFinish pending);
    // Returns once every file handed over is finished and told.
    void close();

private:
    struct Waiting
    {
        int index;
        PendingFinish pending;
    };

    void count(int change);
    bool whole() const;
    void finishGroups();
    // The group's deferred records, in one write; false when they are not written.
    bool addRecords(const std::vector<Waiting>& group) const;

    const int size;
    const Finished finished;
    const Abandoned abandoned;
    const std::atomic_bool& stop;
    RunJournal* const journal;
    std::mutex mutex;
    std::condition_variable filled;
    std::condition_variable room;
    std::condition_variable done;
    std::vector<Waiting> waiting;
    std::chrono::steady_clock::time_point first;
    int working = 0;
    quint64 added = 0;
    quint64 finishedThrough = 0;
    bool closing = false;
    std::vector<std::thread> threads;
};
