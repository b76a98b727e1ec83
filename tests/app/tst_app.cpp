#include "app/App.h"
#include "core/Config.h"
#include "tests/common/LoopGuard.h"
#include "ui/UIMainWindow.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

// Runs the application object as the program does, in an empty working directory: the event
// loop's result is the exit code, and the settings file is written once, after the loop.
int main(int argc, char** argv)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 10;
    QDir::setCurrent(dir.path());
    int result = 0;
    {
        App app(argc, argv);
        // Every branch leaves the loop: a failure ends the test instead of hanging it.
        QTimer::singleShot(0, [&] {
            if (!UIMainWindow::instance || !UIMainWindow::instance->isVisible() ||
                UIMainWindow::instance->windowTitle() != QLatin1String("ruvex")) {
                std::fprintf(stderr, "main window not shown\n");
                app.exit(4);
            } else if (QFile::exists(qtTranslationFolders().first() + QStringLiteral("/qt_ja.qm")) &&
                       QCoreApplication::translate("QPlatformTheme", "Close") != QStringLiteral("閉じる")) {
                // Qt's own buttons and dialogs speak the window's language.
                std::fprintf(stderr, "Qt's Japanese translation not loaded\n");
                app.exit(8);
            } else if (!qtTranslationFolders().contains(QCoreApplication::applicationDirPath() +
                                                        QStringLiteral("/translations"))) {
                std::fprintf(stderr, "translations beside the program not looked for\n");
                app.exit(9);
            } else if (QFile::exists(Config::fileName())) {
                std::fprintf(stderr, "settings written before the end\n");
                app.exit(5);
            } else {
                app.exit(7);
            }
        });
        LoopGuard::leaveAfter(60000, 6);
        result = app.run();
    }
    if (result != 7) {
        std::fprintf(stderr, "exit code %d\n", result);
        return 1;
    }
    QFile file(QStringLiteral("test_app.json"));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    if (o.size() != 13 || o.value(QLatin1String("characterCode")).toString() != QLatin1String("UTF8")) {
        std::fprintf(stderr, "settings file incomplete\n");
        return 3;
    }
    return 0;
}
