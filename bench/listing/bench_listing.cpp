// Lists a generated tree in the real main window, measuring the time from drop to the
// finished text, the longest gap between 1 ms timer ticks on the GUI thread meanwhile, and
// the resident memory with every row in place; the peer is `ruvex-cli detect` on the tree.
// A gap counts the GUI thread's own work too (its CPU time between two ticks), since on a
// loaded machine a gap may also be time the thread waited for a core.
#include "bench/BenchText.h"
#include "core/Config.h"
#include "lib/DirWalk.h"
#include "lib/PathUtil.h"
#include "ui/UIMainWindow.h"
#include "WindowBench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include <sys/resource.h>
#include <time.h>

namespace {

const QString finishedText = QStringLiteral("ファイルのリストアップが完了しました");
QTemporaryDir* workDir = nullptr;

// 100 files a folder, codes mixed like a legacy code base.
QString treeOf(int files, int fileSize)
{
    static std::map<std::pair<int, int>, QString> made;
    const auto key = std::make_pair(files, fileSize);
    if (made.count(key))
        return made[key];
    const QString root = workDir->filePath(QString("tree%1_%2").arg(files).arg(fileSize));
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
    made[key] = root;
    return root;
}

qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// CPU time, user and system, of this process or of its finished children.
double cpuMilliseconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double residentMegabytes()
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void BM_Listing(benchmark::State& state)
{
    const QString root = treeOf(int(state.range(0)), int(state.range(1)));
    gConfig.suffixes = QStringList{"cpp", "h"};
    gConfig.characterCode = "UTF8";
    gConfig.lastInput.clear();
    double longestGap = 0;
    double longestBusy = 0;
    double longestBusyAt = 0;
    double rss = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<UIMainWindow>();
        window->start();
        window->show();
        auto* status = window->findChild<QLabel*>("label_status");
        auto* tree = window->findChild<QTreeWidget*>("treeWidget");
        while (status->text() != finishedText)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        QElapsedTimer sinceTick;
        QElapsedTimer sinceDrop;
        qint64 gap = 0;
        qint64 busy = 0;
        qint64 busyAt = 0;
        qint64 cpuAtTick = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gap = std::max(gap, sinceTick.nsecsElapsed());
            sinceTick.restart();
            const qint64 cpu = threadCpuNanoseconds();
            if (cpu - cpuAtTick > busy) {
                busy = cpu - cpuAtTick;
                busyAt = sinceDrop.nsecsElapsed();
            }
            cpuAtTick = cpu;
        });
        state.ResumeTiming();

        const double cpuBefore = cpuMilliseconds(RUSAGE_SELF);
        ticker.start(1);
        sinceTick.start();
        sinceDrop.start();
        cpuAtTick = threadCpuNanoseconds();
        dropOn(tree, root);
        while (status->text() != finishedText)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);

        state.PauseTiming();
        ticker.stop();
        cpu += cpuMilliseconds(RUSAGE_SELF) - cpuBefore;
        longestGap = std::max(longestGap, gap / 1e6);
        if (busy / 1e6 > longestBusy) {
            longestBusy = busy / 1e6;
            // Where in the listing it fell, 0 at the drop and 1 at the finished text.
            longestBusyAt = double(busyAt) / double(sinceDrop.nsecsElapsed());
        }
        rss = residentMegabytes();
        window->close();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["longest_gui_gap_ms"] = longestGap;
    state.counters["longest_gui_busy_ms"] = longestBusy;
    state.counters["longest_busy_at"] = longestBusyAt;
    state.counters["rss_MB"] = rss;
    // All threads of the listing; the ticker adds a little of its own.
    state.counters["process_cpu_ms"] = cpu / double(state.iterations());
}

// The walk alone, as the window makes it: every folder once for its subfolders and once for
// its files. It runs on the worker between folders, while the other pool thread waits.
void BM_WalkOnly(benchmark::State& state)
{
    const QString root = treeOf(int(state.range(0)), int(state.range(1)));
    const QString filter = QStringLiteral("*.cpp;*.h");
    for (auto _ : state) {
        int files = 0;
        const auto count = [&](const QString&) {
            return ++files > 0;
        };
        forEachFile(root, filter, 0, count);
        forEachSubfolder(root, QStringLiteral("*"), 1, [&](const QString& folder) {
            forEachFile(folder, filter, 0, count);
            return true;
        });
        if (files != state.range(0))
            state.SkipWithError("the walk missed files");
    }
}

void BM_CliDetect(benchmark::State& state)
{
    const QString root = treeOf(int(state.range(0)), int(state.range(1)));
    const double cpuBefore = cpuMilliseconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        QProcess cli;
        cli.setStandardOutputFile(QProcess::nullDevice());
        cli.start(QStringLiteral(RUVEX_CLI), {"detect", root});
        if (!cli.waitForFinished(-1) || cli.exitCode() != 0)
            state.SkipWithError("ruvex-cli detect failed");
    }
    state.counters["process_cpu_ms"] =
        (cpuMilliseconds(RUSAGE_CHILDREN) - cpuBefore) / double(state.iterations());
}

} // namespace

// 20,000 files of ~10 KB (~200 MB) for time and GUI gaps; 100,000 small files for memory.
BENCHMARK(BM_CliDetect)->Args({20000, 10000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WalkOnly)->Args({20000, 10000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Listing)->Args({20000, 10000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CliDetect)->Args({100000, 1000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Listing)->Args({100000, 1000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    return runWindowBenchmarks(argc, argv, workDir);
}
