#pragma once

#include "jobs/ConvertRun.h"
#include "jobs/PreviewRun.h"
#include "projects/CompilerReading.h"

#include <QVector>
#include <QWidget>

#include <functional>

// What the ticked files look like to a run before it starts, and how many the filters hide.
struct PreviewFacts
{
    QVector<ConvertJob> jobs;
    QVector<JobPreview> previews; // one per job
    int hiddenTicked = 0;
    int inIgnoredFolder = 0;
    // Why the run could not keep the originals for undo; empty when it can.
    QString undoProblem;
    // How MSVC would read each file as converted, one per job; none: not judged.
    QVector<CompilerReading> readings;
    // Ticked files the plan refused before any run (a charset ruvex does not handle), with why in
    // the window's words: counted and listed with the preview's own refusals, as the run counts them.
    QVector<QPair<QString, QString>> refusedByPlan = {};
    // What the run converts each file to when its job names nothing of its own.
    ConvertSettings settings = {};
    int gitIgnored = 0;
};

// What converting changes in one file, in the window's words: 「Shift JIS → UTF-8、CRLF → LF、
// BOM を付加」; empty when the preview changes nothing or refuses the file.
QString changeText(const ConvertJob& job, const JobPreview& preview, const ConvertSettings& settings);

// Shows what converting would do, window-modal; `goOn` runs when the user presses 変換する.
// `withBom`, when given and files converted to UTF-8 without a BOM would be misread by the
// compiler, is offered as a button that closes the preview to convert with a BOM instead.
void showPreview(QWidget* parent, const PreviewFacts& facts, const std::function<void()>& goOn,
                 const std::function<void()>& withBom = {});
