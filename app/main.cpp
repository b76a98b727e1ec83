#include "Version.h"
#include "app/App.h"
#include "app/Arguments.h"
#include "core/Log.h"
#include "jobs/Parallel.h"
#include "lib/ConsoleOut.h"

#include <cstdio>
#include <cstring>

namespace {

const char usageText[] =
    "Usage: ruvex [FOLDER|FILE]...\n"
    "Opens the window and lists the folders and files given, as if they were dropped on it;\n"
    "names that do not exist are listed in the window as not found.\n"
    "Settings: ruvex.json in the working directory (installed on Windows: in %APPDATA%\\ruvex).\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

} // namespace

int main(int argc, char** argv)
{
    // Answered before the application object exists, so they need no display.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        attachParentConsole();
        writeStream(stdout, usageText);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        attachParentConsole();
        writeStream(stdout, "ruvex " RUVEX_VERSION_TEXT "\n");
        return 0;
    }
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString error = argumentError(arguments);
    if (!error.isEmpty()) {
        attachParentConsole();
#ifdef Q_OS_WIN
        const QByteArray text = error.toUtf8();
#else
        const QByteArray text = error.toLocal8Bit();
#endif
        writeStream(stderr, text + " (see ruvex --help)\n");
        return 2;
    }
    qInstallMessageHandler(logMessageHandler);
    qSetMessagePattern(QString::fromLatin1(logMessagePattern));
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 scales to the screen by itself; Qt 5 only when told so before the application exists,
    // and then rounds 150 % up to 200 % unless the factor is passed through as it is.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#endif
    // Files converted side by side and waiting to be finished together each hold a few handles.
    useEveryFileHandle();
    App app(argc, argv);
    return app.run();
}
