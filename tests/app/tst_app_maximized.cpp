/*
 * Starts the application on a prepared settings file, checks the window's state once the event
 * loop runs, then reads the same file back to see what was saved.
 */
#include "app/App.h"
#include "tests/common/LoopGuard.h"
#include "ui/UIMainWindow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

// A window closed maximized opens maximized again, its earlier size kept for when it is restored.
int main(int argc, char** argv)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 10;
    QDir::setCurrent(dir.path());
    QFile settings(QStringLiteral("test_app_maximized.json"));
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write(R"({"pos": "20 30", "size": "600 400", "maximized": true})") < 0)
        return 11;
    // Closing flushes the text to disk before the application starts.
    settings.close();
    int result = 0;
    {
        App app(argc, argv);
        QTimer::singleShot(0, [&] {
            const bool maximized = UIMainWindow::instance && UIMainWindow::instance->isMaximized();
            if (!maximized)
                std::fprintf(stderr, "the window did not open maximized\n");
            // Success is 7, not 0, so a loop that ends normally for some other reason does not
            // pass.
            app.exit(maximized ? 7 : 4);
        });
        LoopGuard::leaveAfter(60000, 6);
        result = app.run();
    }
    if (result != 7)
        return 1;
    if (!settings.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray saved = settings.readAll();
    // The comparison is on raw text, so the spacing after each colon matters too.
    if (!saved.contains(R"("maximized": true)") || !saved.contains(R"("size": "600 400")")) {
        std::fprintf(stderr, "saved: %s\n", saved.constData());
        return 3;
    }
    return 0;
}
