#pragma once

#include "lib/FileAccess.h"

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Files written and waiting to be finished together, so that a group of them shares each sync.
// Each working thread waits for its file's group, so no more files are in hand than threads
// (nor replacements left by a kill); a group is finished on a thread of its own once every
// working thread waits in it, once its first has waited groupWait, or once no more come. Used
// by a conversion and a restore alike.
class FinishingGroups
{
public:
    FinishingGroups();
    ~FinishingGroups();
    FinishingGroups(const FinishingGroups&) = delete;
    FinishingGroups& operator=(const FinishingGroups&) = delete;

    // A working thread, from before it takes a file until after it reported it.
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

    // Returns once the file's group is finished, with the file's refusal.
    EFileRefusal finish(OpenedFile& file);
    // Returns once the thread of the groups has ended.
    void close();

private:
    struct Waiting
    {
        OpenedFile* file;
        EFileRefusal* refusal;
    };

    void count(int change);
    void finishGroups();

    std::mutex mutex;
    std::condition_variable filled;
    std::condition_variable done;
    std::vector<Waiting> waiting;
    std::chrono::steady_clock::time_point first;
    int working = 0;
    quint64 added = 0;
    quint64 finishedThrough = 0;
    bool closing = false;
    std::thread thread;
};
