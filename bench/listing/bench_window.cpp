// The window at scale, in one run on the same trees: launch to first paint, drop to last row
// against `ruvex-cli detect`, the longest GUI stall, the resident memory, and the start with the
// tree remembered (shown window to last row) against the same `ruvex-cli detect`, at 20,000 and
// 100,000 files. With RUVEX_BENCH_BEFORE naming an earlier build's bench_window, that build's
// remembered start is timed in the same runs. Each measurement is a fresh process built from the program's own start-up
// (App), so memory and start-up are those of a real session. Run under Xvfb:
//   bench/listing/window.sh [BUILD_DIR]
// Trees stay in RUVEX_BENCH_DIR (default /tmp/ruvex-bench-window) between runs, so a build
// before a change and one after it measure the same files.
#include "WindowBench.h"
#include "app/App.h"
#include "bench/BenchText.h"
#include "core/Config.h"
#include "ui/UIMainWindow.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace {

const QString finishedText = QStringLiteral("ファイルのリストアップが完了しました");

qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// CPU time, user and system, of every thread of this process so far.
double processCpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// VmRSS or VmHWM of this process, in MB.
double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// 100 files a folder, codes mixed like a legacy code base.
QString treeOf(const QString& base, int files, int fileSize)
{
    const QString root = QString("%1/tree%2_%3").arg(base).arg(files).arg(fileSize);
    if (QFile::exists(root + "/.done"))
        return root;
    QDir(root).removeRecursively();
    const QByteArray texts[] = {
        benchText(BenchKind::AsciiSource, ECharacterCode::ASCII, fileSize),
        benchText(BenchKind::JapaneseComments, ECharacterCode::UTF8, fileSize),
        benchText(BenchKind::JapaneseComments, ECharacterCode::SJIS, fileSize),
        benchText(BenchKind::JapaneseComments, ECharacterCode::EUC, fileSize),
        benchText(BenchKind::JapaneseComments, ECharacterCode::JIS, fileSize),
    };
    for (int i = 0; i < files; ++i) {
        const QString folder = QString("%1/m%2/d%3").arg(root).arg(i / 1000).arg(i / 100);
        if (i % 100 == 0)
            QDir().mkpath(folder);
        QFile file(QString("%1/f%2.cpp").arg(folder).arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(texts[i % 5]) != texts[i % 5].size())
            qFatal("cannot write the tree");
    }
    QFile done(root + "/.done");
    done.open(QIODevice::WriteOnly);
    return root;
}

// A settings file for the program in `folder`, remembering `lastInput`.
void writeSettings(const QString& folder, const QString& name, const QStringList& lastInput)
{
    QDir().mkpath(folder);
    QJsonObject o;
    o.insert("suffixes", QJsonArray::fromStringList({"cpp", "h"}));
    o.insert("characterCode", "UTF8");
    o.insert("size", QJsonArray{900, 600});
    o.insert("pos", QJsonArray{20, 20});
    o.insert("lastInput", QJsonArray::fromStringList(lastInput));
    QFile file(folder + "/" + name + ".json");
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QJsonDocument(o).toJson());
}

// The child's side: the program's start-up, hooked at the first paint of its window.
class FirstPaint : public QObject
{
public:
    std::function<void(QWidget*)> then;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->inherits("UIMainWindow") && then) {
            auto* window = static_cast<QWidget*>(watched);
            auto next = std::move(then);
            then = nullptr;
            // After the paint is flushed to the screen.
            QTimer::singleShot(0, window, [window, next] { next(window); });
        }
        return false;
    }
};

// Prints "paint_ms=..." (from the parent's start of the process) and quits.
int childLaunch(int argc, char** argv, qint64 startedAt)
{
    int appArgc = 1;
    App app(appArgc, argv);
    Q_UNUSED(argc)
    FirstPaint hook;
    hook.then = [startedAt](QWidget*) {
        // CPU time as well: on a loaded machine the wall time is mostly waiting for a core.
        std::printf("paint_ms=%.1f paint_cpu_ms=%.1f\n", (monotonicNanoseconds() - startedAt) / 1e6,
                    processCpuMilliseconds());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    app.installEventFilter(&hook);
    return app.run();
}

// Drops `root` once the window has painted and settled; prints the drop to the finished text,
// the longest gap between 1 ms ticks on the GUI thread, the GUI thread's longest busy span
// between two ticks (its own CPU time), memory with every row shown, and the CPU time of the GUI
// thread and of the whole process from the drop.
int childList(char** argv, const QString& root)
{
    int appArgc = 1;
    App app(appArgc, argv);
    FirstPaint hook;
    QElapsedTimer sinceTick;
    QElapsedTimer sinceDrop;
    qint64 gap = 0;
    qint64 busy = 0;
    qint64 cpuAtTick = 0;
    qint64 guiCpuAtDrop = 0;
    // When the longest busy span ended, from the drop.
    qint64 busyAt = 0;
    double cpuAtDrop = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QLabel* status = nullptr;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        gap = std::max(gap, sinceTick.nsecsElapsed());
        sinceTick.restart();
        const qint64 cpu = threadCpuNanoseconds();
        if (cpu - cpuAtTick > busy) {
            busy = cpu - cpuAtTick;
            busyAt = sinceDrop.nsecsElapsed();
        }
        cpuAtTick = cpu;
        if (status->text() != finishedText)
            return;
        const double dropMs = sinceDrop.nsecsElapsed() / 1e6;
        ticker.stop();
        auto* tree = status->window()->findChild<QTreeWidget*>("treeWidget");
        int rows = 0;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            rows += 1 + tree->topLevelItem(i)->childCount();
        std::printf("drop_ms=%.1f gap_ms=%.1f busy_ms=%.1f rss_mb=%.1f hwm_mb=%.1f rows=%d gui_cpu_ms=%.1f "
                    "cpu_ms=%.1f busy_at_ms=%.0f\n",
                    dropMs, gap / 1e6, busy / 1e6, statusMegabytes("VmRSS:"), statusMegabytes("VmHWM:"), rows,
                    (threadCpuNanoseconds() - guiCpuAtDrop) / 1e6, processCpuMilliseconds() - cpuAtDrop,
                    busyAt / 1e6);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    hook.then = [&](QWidget* window) {
        status = window->findChild<QLabel*>("label_status");
        // Start-up's own work out of the way first.
        QTimer::singleShot(300, window, [&, window] {
            auto* tree = window->findChild<QTreeWidget*>("treeWidget");
            sinceTick.start();
            sinceDrop.start();
            cpuAtTick = threadCpuNanoseconds();
            guiCpuAtDrop = cpuAtTick;
            cpuAtDrop = processCpuMilliseconds();
            ticker.start(1);
            dropOn(tree, root);
        });
    };
    app.installEventFilter(&hook);
    return app.run();
}

// The start most users make: the window lists the tree remembered from the last session. Prints
// the time from the window's first paint to the paint of the finished text, which comes with the
// last rows, and the rows then shown. Nothing polls: a timer would compete with the listing.
class FinishedPaint : public QObject
{
public:
    std::function<void()> then;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && then && static_cast<QLabel*>(watched)->text() == finishedText) {
            auto next = std::move(then);
            then = nullptr;
            next();
        }
        return false;
    }
};

int childRemembered(char** argv)
{
    int appArgc = 1;
    App app(appArgc, argv);
    FirstPaint hook;
    FinishedPaint finished;
    QElapsedTimer sincePaint;
    // Called before the window's own call after its first paint, which starts the listing.
    hook.then = [&](QWidget* window) {
        sincePaint.start();
        auto* status = window->findChild<QLabel*>("label_status");
        status->installEventFilter(&finished);
        finished.then = [&, window] {
            const double ms = sincePaint.nsecsElapsed() / 1e6;
            auto* tree = window->findChild<QTreeWidget*>("treeWidget");
            int rows = 0;
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                rows += 1 + tree->topLevelItem(i)->childCount();
            std::printf("remembered_ms=%.1f rows=%d\n", ms, rows);
            std::fflush(stdout);
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        };
    };
    app.installEventFilter(&hook);
    return app.run();
}

struct Child
{
    QMap<QString, double> values;
    bool ok = false;
};

Child runChild(const QStringList& arguments, const QString& workDir, qint64* startedAt = nullptr,
               const QString& program = QCoreApplication::applicationFilePath())
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const qint64 now = monotonicNanoseconds();
    env.insert("RUVEX_BENCH_STARTED", QString::number(now));
    process.setProcessEnvironment(env);
    process.setProgram(program);
    process.setArguments(arguments);
    if (startedAt)
        *startedAt = now;
    process.start();
    Child child;
    if (!process.waitForFinished(600000))
        return child;
    for (const QByteArray& word : process.readAllStandardOutput().simplified().split(' ')) {
        const int eq = word.indexOf('=');
        if (eq > 0)
            child.values.insert(QString::fromLatin1(word.left(eq)), word.mid(eq + 1).toDouble());
    }
    child.ok = process.exitCode() == 0 && !child.values.isEmpty();
    return child;
}

// Wall time; `cpu` gets the CLI's CPU time, user and system.
double cliDetectMs(const QString& root, double* cpu = nullptr)
{
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    cli.start(QStringLiteral(RUVEX_CLI), {"detect", root});
    if (!cli.waitForFinished(-1) || cli.exitCode() != 0)
        qFatal("ruvex-cli detect failed");
    const double wall = clock.nsecsElapsed() / 1e6;
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    const auto ms = [](const timeval& t) {
        return t.tv_sec * 1e3 + t.tv_usec / 1e3;
    };
    if (cpu)
        *cpu = ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime);
    return wall;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double loadAverage()
{
    QFile file("/proc/loadavg");
    file.open(QIODevice::ReadOnly);
    return file.readAll().split(' ').first().toDouble();
}

int parent(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString base = qEnvironmentVariable("RUVEX_BENCH_DIR", "/tmp/ruvex-bench-window");
    const int runs = qEnvironmentVariableIntValue("RUVEX_BENCH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("RUVEX_BENCH_RUNS")
                         : 3;
    const QString settingsName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    struct Size
    {
        int files;
        int fileSize;
    };
    const Size all[] = {{20000, 10000}, {100000, 1000}};
    // RUVEX_BENCH_FILES=20000 measures that tree alone.
    const int only = qEnvironmentVariableIntValue("RUVEX_BENCH_FILES");
    std::vector<Size> sizes;
    for (const Size& size : all) {
        if (only == 0 || only == size.files)
            sizes.push_back(size);
    }
    // An earlier build's bench_window, whose remembered start is timed in the same runs.
    const QString before = qEnvironmentVariable("RUVEX_BENCH_BEFORE");
    std::printf("load average %.2f at start, %d runs each (medians; stall and memory: largest)\n",
                loadAverage(), runs);
    std::printf("%-8s %9s %9s %9s %9s %7s %8s %8s %8s %8s %8s %8s %8s %9s %7s %9s %7s\n", "files", "paint_ms",
                "paint_cpu", "cli_ms", "drop_ms", "ratio", "gap_ms", "busy_ms", "rss_MB", "hwm_MB", "gui_cpu",
                "cpu_ms", "cli_cpu", "start_ms", "ratio", "before_ms", "ratio");
    for (const Size& size : sizes) {
        const QString root = treeOf(base, size.files, size.fileSize);
        const QString work = base + QString("/work%1").arg(size.files);
        cliDetectMs(root); // warm the cache
        std::vector<double> cli, cliCpu, paint, paintCpu, drop, guiCpu, cpu, start, startBefore;
        double gap = 0, busy = 0, rss = 0, hwm = 0;
        for (int run = 0; run < runs; ++run) {
            double cliCpuMs = 0;
            cli.push_back(cliDetectMs(root, &cliCpuMs));
            cliCpu.push_back(cliCpuMs);
            // Launch with the tree remembered from the last session.
            writeSettings(work, settingsName, {root});
            const Child launched = runChild({"--launch"}, work);
            if (!launched.ok)
                qFatal("the launch child failed");
            paint.push_back(launched.values.value("paint_ms"));
            paintCpu.push_back(launched.values.value("paint_cpu_ms"));
            writeSettings(work, settingsName, {});
            const Child listed = runChild({"--list", root}, work);
            if (!listed.ok)
                qFatal("the listing child failed");
            drop.push_back(listed.values.value("drop_ms"));
            guiCpu.push_back(listed.values.value("gui_cpu_ms"));
            cpu.push_back(listed.values.value("cpu_ms"));
            gap = std::max(gap, listed.values.value("gap_ms"));
            busy = std::max(busy, listed.values.value("busy_ms"));
            rss = std::max(rss, listed.values.value("rss_mb"));
            hwm = std::max(hwm, listed.values.value("hwm_mb"));
            if (int(listed.values.value("rows")) < size.files)
                qFatal("the listing missed rows");
            // The start with the tree remembered, shown window to last row; the earlier build's
            // right after, on the same tree and settings.
            for (const QString& program : {QCoreApplication::applicationFilePath(), before}) {
                if (program.isEmpty())
                    continue;
                writeSettings(work, QFileInfo(program).fileName(), {root});
                const Child started = runChild({"--remembered"}, work, nullptr, program);
                if (!started.ok || int(started.values.value("rows")) < size.files)
                    qFatal("the remembered start failed");
                (program == before ? startBefore : start).push_back(started.values.value("remembered_ms"));
            }
        }
        std::printf("%-8d %9.0f %9.0f %9.0f %9.0f %7.2f %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f %9.0f %7.2f "
                    "%9.0f %7.2f\n",
                    size.files, median(paint), median(paintCpu), median(cli), median(drop),
                    median(drop) / median(cli), gap, busy, rss, hwm, median(guiCpu), median(cpu),
                    median(cliCpu), median(start), median(start) / median(cli), median(startBefore),
                    median(startBefore) / median(cli));
        std::fflush(stdout);
    }
    std::printf("load average %.2f at end\n", loadAverage());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--launch") == 0)
        return childLaunch(argc, argv, qEnvironmentVariable("RUVEX_BENCH_STARTED").toLongLong());
    if (argc > 1 && std::strcmp(argv[1], "--remembered") == 0)
        return childRemembered(argv);
    if (argc > 2 && std::strcmp(argv[1], "--list") == 0)
        return childList(argv, QString::fromLocal8Bit(argv[2]));
    return parent(argc, argv);
}
