#include "Version.h"
#include "cli/Commands.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The settings file is the GUI's own: ruvex.json in the working directory.
    QCoreApplication::setApplicationName(QStringLiteral("ruvex"));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--version")) {
        std::fputs("ruvex-cli " RUVEX_VERSION_TEXT "\n", stdout);
        return 0;
    }
    return runCommand(arguments);
}
