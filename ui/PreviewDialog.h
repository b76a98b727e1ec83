#pragma once

#include "engine/Preview.h"
#include "jobs/ConvertRun.h"
#include "projects/CompilerReading.h"

#include <QVector>
#include <QWidget>

#include <functional>

// What the ticked files look like to a run before it starts, and how many the filters hide.
struct PreviewFacts
{
    QVector<ConvertJob> jobs;
    QVector<ConversionPreview> previews; // one per job
    int hiddenTicked = 0;
    int inIgnoredFolder = 0;
    // Why the run could not keep the originals for undo; empty when it can.
    QString undoProblem;
    // How MSVC would read each file as converted, one per job; none: not judged.
    QVector<CompilerReading> readings;
};

// Shows what converting would do, window-modal; `goOn` runs when the user presses 変換する.
void showPreview(QWidget* parent, const PreviewFacts& facts, const std::function<void()>& goOn);
