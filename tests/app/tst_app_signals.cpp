#include "app/App.h"
#include "core/Config.h"
#include "tests/common/LoopGuard.h"
#include "ui/UIMainWindow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>

// SIGTERM or SIGHUP (the argument names which) ends the program as closing its window does:
// the event loop returns 0 and the settings are written, the window's place among them.
int main(int argc, char** argv)
{
    const int sig = argc > 1 && std::strcmp(argv[1], "HUP") == 0 ? SIGHUP : SIGTERM;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 10;
    QDir::setCurrent(dir.path());
    int argumentCount = 1;
    int result = -1;
    {
        App app(argumentCount, argv);
        QTimer::singleShot(0, [sig] {
            if (!UIMainWindow::instance || !UIMainWindow::instance->isVisible())
                std::fprintf(stderr, "main window not shown\n");
            std::raise(sig);
        });
        LoopGuard::leaveAfter(60000, 6);
        result = app.run();
    }
    if (result != 0) {
        std::fprintf(stderr, "exit code %d\n", result);
        return 1;
    }
    QFile file(QStringLiteral("test_app_signals.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "settings not saved\n");
        return 2;
    }
    // The window's size is taken as it closes; a first start has none before.
    if (file.readAll().contains("\"size\": \"-1 -1\"")) {
        std::fprintf(stderr, "the window was not closed as at a normal exit\n");
        return 3;
    }
    return 0;
}
