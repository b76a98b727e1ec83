// The window's convert run over 20,000 ticked files, which runs in the background while the
// window updates each row: files per second and the longest gap between 1 ms timer ticks on
// the GUI thread while it runs; and the window's preview of 100,000 files, its first count and
// how soon a cancel takes effect. Peers: `ruvex-cli convert` on the same tree (the target is at
// most 1.3 times its time), and the same files converted and detected again in a plain loop.
#include "WindowBench.h"
#include "bench/BenchText.h"
#include "core/Config.h"
#include "engine/Encoding.h"
#include "lib/FileUtil.h"
#include "ui/UIMainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int fileCount = 20000;
constexpr int fileSize = 10000;
const QString listedText = QStringLiteral("ファイルのリストアップが完了しました");
QTemporaryDir* workDir = nullptr;

// 100 files a folder in mixed codes, written anew so every run converts the same input.
QStringList writeTree(int count = fileCount, int size = fileSize, const QString& name = "tree")
{
    const QByteArray texts[] = {
        benchText(BenchKind::AsciiSource, ECharacterCode::ASCII, size),
        benchText(BenchKind::JapaneseComments, ECharacterCode::UTF8, size),
        benchText(BenchKind::JapaneseComments, ECharacterCode::SJIS, size),
        benchText(BenchKind::JapaneseComments, ECharacterCode::EUC, size),
        benchText(BenchKind::JapaneseComments, ECharacterCode::JIS, size),
    };
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString folder = workDir->filePath(QString("%1/d%2").arg(name).arg(i / 100));
        if (i % 100 == 0)
            QDir().mkpath(folder);
        const QString path = QString("%1/f%2.cpp").arg(folder).arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(texts[i % 5]) != texts[i % 5].size())
            qFatal("cannot write the tree");
        paths.append(path);
    }
    return paths;
}

void setTarget()
{
    gConfig.suffixes = QStringList{"cpp", "h"};
    gConfig.characterCode = "UTF8";
    gConfig.lineFeedCode = "LF";
    gConfig.BOM = false;
    gConfig.ignoreFlag = false;
    gConfig.ignoreAsciiFlag = false;
    gConfig.lastInput.clear();
}

void BM_WindowConvert(benchmark::State& state)
{
    setTarget();
    const QString done = QStringLiteral("%1ファイル変換しました").arg(fileCount);
    double longestGap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeTree();
        auto window = std::make_unique<UIMainWindow>();
        window->start();
        window->show();
        auto* status = window->findChild<QLabel*>("label_status");
        while (status->text() != listedText)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        dropOn(window->findChild<QTreeWidget*>("treeWidget"), workDir->filePath("tree"));
        while (status->text() != listedText)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        QElapsedTimer sinceTick;
        qint64 gap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gap = std::max(gap, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        // The preview that 変換 opens first is not the run's: it is waited for untimed.
        QTimer::singleShot(0, window->findChild<QPushButton*>("button_convert"), &QPushButton::click);
        QPushButton* goOn = nullptr;
        while (!goOn) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            for (QPushButton* button : window->findChildren<QPushButton*>("button_goOn")) {
                if (button->isVisible())
                    goOn = button;
            }
        }
        ticker.start(1);
        sinceTick.start();
        // Let the ticker run a little so the gap measured is the run's, not the start's.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 20)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        gap = 0;
        state.ResumeTiming();

        // Posted like a user's click, so the run happens inside the event loop.
        QTimer::singleShot(0, goOn, &QPushButton::click);
        while (status->text() != done)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The next tick ends a stall that lasted to the end (the run works off the GUI thread, so
        // the longest gap may have come earlier).
        QElapsedTimer tail;
        tail.start();
        while (tail.elapsed() < 5)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);

        state.PauseTiming();
        ticker.stop();
        longestGap = std::max(longestGap, std::max(gap, sinceTick.nsecsElapsed()) / 1e6);
        window->close();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["files_per_s"] =
        benchmark::Counter(double(fileCount) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["longest_gui_gap_ms"] = longestGap;
}

// The preview of 100,000 small ticked files: time from 変換 to the preview shown, then, on a
// second preview, from 変換 to the first count in the status bar and from a cancel a quarter of
// the way through to the window saying it stopped.
void BM_WindowPreview(benchmark::State& state)
{
    setTarget();
    constexpr int many = 100000;
    const QString cancelled = QStringLiteral("変換の内容の確認を中止しました");
    double firstCount = 0;
    double cancelTook = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeTree(many, 1000, QStringLiteral("many"));
        auto window = std::make_unique<UIMainWindow>();
        window->start();
        window->show();
        auto* status = window->findChild<QLabel*>("label_status");
        dropOn(window->findChild<QTreeWidget*>("treeWidget"), workDir->filePath("many"));
        while (status->text() != listedText)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        auto* convert = window->findChild<QPushButton*>("button_convert");
        auto* count = window->findChild<QLabel*>("label_progress");
        state.ResumeTiming();
        QTimer::singleShot(0, convert, &QPushButton::click);
        QPushButton* goOn = nullptr;
        while (!goOn) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            for (QPushButton* button : window->findChildren<QPushButton*>("button_goOn")) {
                if (button->isVisible())
                    goOn = button;
            }
        }
        state.PauseTiming();
        goOn->window()->close();
        QApplication::processEvents();
        QElapsedTimer clock;
        QTimer::singleShot(0, convert, [&] {
            clock.start();
            convert->click();
        });
        const auto done = [&] { return count->text().split(QLatin1Char(' ')).first().toInt(); };
        while (!clock.isValid() || !count->isVisible() || done() == 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        firstCount = clock.nsecsElapsed() / 1e6;
        while (done() < many / 4)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        clock.restart();
        window->findChild<QToolButton*>("button_cancel")->click();
        while (status->text() != cancelled)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        cancelTook = clock.nsecsElapsed() / 1e6;
        window->close();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["first_count_ms"] = firstCount;
    state.counters["cancel_ms"] = cancelTook;
}

// What the window must do at the least: convert each file and detect it again, one by one.
void BM_ConvertFileLoop(benchmark::State& state)
{
    setTarget();
    for (auto _ : state) {
        state.PauseTiming();
        const QStringList paths = writeTree();
        state.ResumeTiming();
        for (const QString& path : paths) {
            if (!convertFile(path, ECharacterCode::UTF8, ELineFeedCode::LF, false))
                state.SkipWithError("a file was not converted");
            benchmark::DoNotOptimize(detectCharacterCode(path));
        }
    }
    state.counters["files_per_s"] =
        benchmark::Counter(double(fileCount) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_CliConvert(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        writeTree();
        state.ResumeTiming();
        QProcess cli;
        // No ruvex.json there: the default suffixes, which include cpp.
        cli.setWorkingDirectory(workDir->path());
        cli.setStandardOutputFile(QProcess::nullDevice());
        cli.start(QStringLiteral(RUVEX_CLI),
                  {"convert", "--to", "UTF8", "--lf", "LF", workDir->filePath("tree")});
        if (!cli.waitForFinished(-1) || cli.exitCode() != 0)
            state.SkipWithError("ruvex-cli convert failed");
    }
    state.counters["files_per_s"] =
        benchmark::Counter(double(fileCount) * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_CliConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WindowConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WindowPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ConvertFileLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    return runWindowBenchmarks(argc, argv, workDir);
}
