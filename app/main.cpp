#include "Version.h"
#include "app/App.h"
#include "core/Log.h"

#include <cstdio>
#include <cstring>

namespace {

const char usageText[] =
    "Usage: ruvex [FOLDER|FILE]...\n"
    "Opens the window and lists the folders and files given, as if they were dropped on it.\n"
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
    qInstallMessageHandler(logMessageHandler);
    qSetMessagePattern(QString::fromLatin1(logMessagePattern));
    App app(argc, argv);
    return app.run();
}
