#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <benchmark/benchmark.h>

// Drops a local path on the tree the way a file manager does: drag enter, then drop.
inline void dropOn(QWidget* tree, const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree, &drop);
}

// Runs the registered benchmarks in a widget application (offscreen unless a platform is set),
// with `workDir` pointing at a temporary folder for their trees.
inline int runWindowBenchmarks(int argc, char** argv, QTemporaryDir*& workDir)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    workDir = &dir;
    // The runs kept for undo stay in the benchmark's folder, not in the user's restore area.
    qputenv("RUVEX_RUNS_DIR", dir.filePath(QStringLiteral("runs")).toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
