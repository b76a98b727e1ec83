#pragma once

#include <QThreadPool>

#include <atomic>
#include <functional>

// The one bounded pool for the program's file work: the scan's detection and the convert run,
// in the window and in ruvex-cli alike.
QThreadPool& jobPool();

// Threads for detecting: files are read and guessed side by side, one per core.
int detectionWidth();
// Threads for converting: each rewrite waits for the disk before it replaces the old file, and
// several files at once keep those waits from adding up.
int conversionWidth();

// Calls work(i) for every i in [0, count) on up to `width` threads, the calling thread among
// them, and returns when every call has returned. Indices are taken in order; once `stop` is
// set, no further index is taken. Helpers start only on idle threads of the pool, so a caller
// that is itself a pool thread never waits for a queue.
void forEachIndex(int count, int width, const std::function<void(int)>& work,
                  const std::atomic_bool* stop = nullptr);
