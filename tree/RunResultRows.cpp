/*
 * Queues a convert run's outcomes and writes them to the file rows in batches. add() starts a 100
 * ms one-shot timer whose timeout runs flush(), and a direct flush() does the same work at once.
 * Each batch looks its rows up again by path and ends with progress() carrying the running count.
 */
#include "tree/RunResultRows.h"

#include "tree/ItemFile.h"

#include <QDebug>

RunResultRows::RunResultRows(int total, RowOf rowOf, Wording wording, QObject* parent)
    : QObject(parent), total(total), rowOf(std::move(rowOf)), wording(std::move(wording))
{
    qRegisterMetaType<RunFileResult>();
    timer.setSingleShot(true);
    timer.setInterval(100);
    connect(&timer, &QTimer::timeout, this, &RunResultRows::flush);
}

RunResultRows::~RunResultRows() = default;

void RunResultRows::add(const RunFileResult& result)
{
    pending.append(result);
    // A running timer is left alone: results at 0, 30 and 60 ms all show at 100 ms, while a
    // restart for each would put the batch off as long as results keep coming.
    if (!timer.isActive())
        timer.start();
}

void RunResultRows::flush()
{
    timer.stop();
    if (pending.isEmpty())
        return;
    const RowTargetSettings settings = RowTargetSettings::current();
    for (const RunFileResult& result : qAsConst(pending)) {
        ItemFile* row = rowOf(result.path);
        if (result.outcome == EConvertOutcome::Unchanged) {
            // Not rewritten, so not detected again: the row's code stands.
            if (row) {
                row->setUnchanged();
                row->refresh(false, settings);
            }
        } else if (result.outcome == EConvertOutcome::Converted) {
            if (row) {
                row->setConverted(result.detection, result.size, result.modified);
                row->refresh(false, settings);
            }
        } else {
            const QString reason = wording(result);
            qWarning().noquote() << "not converted:" << result.path << "-" << reason;
            if (row)
                row->setRefused(reason);
            emit refused(result.path, reason);
        }
    }
    // Counts results, not rows found: 40 done and 7 pending give 47 even if some rows are gone.
    done += pending.size();
    pending.clear();
    emit progress(done, total);
}
