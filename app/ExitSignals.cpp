/*
 * Turns a signal into an ordinary event of the Qt loop: the handler writes one byte into a socket
 * pair, a notifier on the other end wakes the loop, and the lambda closes the windows and quits
 * outside the signal handler.
 */
#include "app/ExitSignals.h"

#include <QApplication>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Only a write is safe in a signal handler: the event loop reads the byte and quits.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

void quitOnExitSignals(QObject* parent)
{
    // A pair made by an earlier call is used again. When none can be made, the signals keep the
    // action they had.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char byte = 0;
        // The byte has to be taken out, or the notifier would fire again for the same signal.
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be resumed after the signal go on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

#else

void quitOnExitSignals(QObject*) {}

#endif
