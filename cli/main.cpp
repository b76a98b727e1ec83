#include "Version.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "jobs/Parallel.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

int main(int argc, char* argv[])
{
    // The command line needs no GLib event loop, whose handle shortage is an abort.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
#ifdef Q_OS_UNIX
    // Every file handle the system allows: conversions run side by side, each holding a few.
    useEveryFileHandle();
    rlimit files = {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // A converting thread holds up to eight handles at once (the file, its folder, the new
        // file, the folders of the last check, the kept original), and a pool thread one of its
        // own to start, which Qt cannot do without. With few handles, fewer pool threads, down
        // to none (this thread converts alone), so that a shortage refuses files instead of
        // ending the program.
        const qint64 open =
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
        const qint64 threads = (qint64(qMin<rlim_t>(files.rlim_cur, 1 << 20)) - open) / 9;
        if (open > 0 && threads < 1 + conversionWidth())
            jobPool().setMaxThreadCount(int(qMax(qint64(0), threads - 1)));
    }
#endif
    // The settings file is the GUI's own: ruvex.json in the working directory.
    QCoreApplication::setApplicationName(QStringLiteral("ruvex"));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--version")) {
        printOut("ruvex-cli " RUVEX_VERSION_TEXT "\n");
        return 0;
    }
    const int code = runCommand(arguments);
    // A pool thread still starting when the work ended would meet Qt's state torn down by the
    // exit; one the system never started is not waited for long.
    jobPool().waitForDone(1000);
    return code;
}
