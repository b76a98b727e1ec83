#pragma once

#include "jobs/ConvertRun.h"

#include <QObject>
#include <QTimer>
#include <QVector>

#include <functional>

class ItemFile;

// Shows a convert run's results on its rows, a batch a few times a second rather than one
// repaint per file. The words for a refused file come from the front end. Rows are found by
// path when a batch is shown, never kept: a file whose row is gone is still counted and told.
class RunResultRows : public QObject
{
    Q_OBJECT

public:
    using Wording = std::function<QString(const RunFileResult&)>;
    // The file's row in the listing the run was started from; none once that listing is gone.
    using RowOf = std::function<ItemFile*(const QString& path)>;

    RunResultRows(int total, RowOf rowOf, Wording wording, QObject* parent = nullptr);
    ~RunResultRows() override;

    // Queues a result of the run; GUI thread.
    void add(const RunFileResult& result);
    // Shows every queued result now.
    void flush();

signals:
    // After each batch: files done of the run's.
    void progress(int done, int total);
    void refused(const QString& path, const QString& reason);

private:
    int total = 0;
    RowOf rowOf;
    Wording wording;
    QVector<RunFileResult> pending;
    QTimer timer;
    int done = 0;
};
