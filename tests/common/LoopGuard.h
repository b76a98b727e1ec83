#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace LoopGuard {

// For a test that runs the program's own event loop: leaves every loop with `code` when the
// test has not ended by `milliseconds`, so a check that never comes fails at once instead of
// holding the run until ctest's time-out. Kept well under the test's time-out.
inline void leaveAfter(int milliseconds, int code)
{
    QTimer::singleShot(milliseconds, QCoreApplication::instance(), [milliseconds, code] {
        std::fprintf(stderr, "no result after %d ms: leaving the event loop\n", milliseconds);
        QCoreApplication::exit(code);
    });
}

} // namespace LoopGuard
