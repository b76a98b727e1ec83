#include "app/App.h"
#include "core/Log.h"

int main(int argc, char** argv)
{
    qInstallMessageHandler(logMessageHandler);
    qSetMessagePattern(QString::fromLatin1(logMessagePattern));
    App app(argc, argv);
    return app.run();
}
