/*
 * Gathers results as they come and passes them to the tree's rows at most once per timer interval.
 * add() fills the queue; flush(), run by the timer or called directly, empties it, updates the
 * rows that still exist and reports the total handled so far.
 */
#include "tree/RunRows.h"

#include "tree/ItemFile.h"

#include <QDebug>

RunRows::RunRows(int total, RowOf rowOf, Wording wording, QObject* parent)
    : QObject(parent), total(total), rowOf(std::move(rowOf)), wording(std::move(wording))
{
    qRegisterMetaType<ConvertResult>();
    timer.setSingleShot(true);
    timer.setInterval(100);
    connect(&timer, &QTimer::timeout, this, &RunRows::flush);
}

RunRows::~RunRows() = default;

void RunRows::add(const ConvertResult& result)
{
    pending.append(result);
    if (!timer.isActive())
        timer.start();
}

void RunRows::flush()
{
    // A direct call may come while the timer still runs; stopping it spares a second, empty flush.
    timer.stop();
    if (pending.isEmpty())
        return;
    // Read once, so all rows of a batch are refreshed by the same settings.
    const ViewSettings settings = ViewSettings::current();
    for (const ConvertResult& result : qAsConst(pending)) {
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
            // Worded outside the row check, as the log and refused() need the reason even when the
            // row is gone.
            const QString reason = wording(result);
            qWarning().noquote() << "not converted:" << result.path << "-" << reason;
            if (row)
                row->setRefused(reason);
            emit refused(result.path, reason);
        }
    }
    done += pending.size();
    pending.clear();
    emit progress(done, total);
}
