#include "cli/Commands.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The settings file is the GUI's own: ruvex.json in the working directory.
    QCoreApplication::setApplicationName(QStringLiteral("ruvex"));
    return runCommand(QCoreApplication::arguments().mid(1));
}
