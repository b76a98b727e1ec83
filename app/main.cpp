/*
 * Answers the two informational options when they come first, checks the command line, and only
 * then builds the application and enters its event loop. The exit status is 0 after an
 * informational text, 2 after a usage error, and otherwise what App::run returns.
 */
#include "Version.h"
#include "app/App.h"
#include "app/Arguments.h"
#include "core/Log.h"

#include <cstdio>
#include <cstring>

namespace {

const char usageText[] =
    "Usage: ruvex [FOLDER|FILE]...\n"
    "Opens the window and lists the folders and files given, as if they were dropped on it;\n"
    "names that do not exist are listed in the window as not found.\n"
    "Settings: ruvex.json in the working directory.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

} // namespace

int main(int argc, char** argv)
{
    // Answered before the application object exists, so they need no display.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("ruvex " RUVEX_VERSION_TEXT "\n", stdout);
        return 0;
    }
    // The program's own name, argv[0], is left out: the check would take it for a path.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString error = argumentError(arguments);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s (see ruvex --help)\n", error.toLocal8Bit().constData());
        return 2;
    }
    // Installed before App is constructed, so messages logged while it starts go through the
    // handler too.
    qInstallMessageHandler(logMessageHandler);
    qSetMessagePattern(QString::fromLatin1(logMessagePattern));
    App app(argc, argv);
    return app.run();
}
