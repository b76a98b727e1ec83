#include "jobs/Restore.h"

#include "engine/Encoding.h"
#include "jobs/Parallel.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

RestoreResult restoreFile(const RunFile& record, RunJournal& journal)
{
    RestoreResult result;
    result.path = record.path;
    if (!QFileInfo::exists(record.path) && !QFileInfo(record.path).isSymLink()) {
        result.outcome = ERestoreOutcome::Missing;
        return result;
    }
    OpenedFile file;
    QByteArray current;
    EFileRefusal refusal = file.open(record.path, OpenedFile::Purpose::Replace, largestConvertibleFile);
    if (refusal == EFileRefusal::None)
        refusal = file.readAll(current);
    if (refusal != EFileRefusal::None) {
        result.file = refusal;
        return result;
    }
    const QByteArray now = hashOf(current);
    if (now == record.oldHash) {
        result.outcome = ERestoreOutcome::AlreadyOriginal;
        return result;
    }
    if (now != record.newHash) {
        result.outcome = ERestoreOutcome::ChangedSince;
        return result;
    }
    QFile kept(record.original);
    if (!kept.open(QIODevice::ReadOnly))
        return result;
    const QByteArray original = kept.readAll();
    // A damaged copy is never written over the file.
    if (hashOf(original) != record.oldHash || !journal.keep(record.path, current, original))
        return result;
    result.file = file.replace(original);
    if (result.file == EFileRefusal::None)
        result.outcome = ERestoreOutcome::Restored;
    return result;
}

} // namespace

int RestoreSummary::count(ERestoreOutcome outcome) const
{
    return static_cast<int>(
        std::count_if(results.cbegin(), results.cend(),
                      [outcome](const RestoreResult& r) { return r.outcome == outcome; }));
}

RestoreSummary restoreRun(const RunInfo& run, qint64 limit, const QString& folder)
{
    RestoreSummary summary;
    QStringList paths;
    for (const RunFile& file : run.files)
        paths << file.path;
    // What the restore overwrites is kept in turn, so it can be undone too.
    std::unique_ptr<RunJournal> journal = RunJournal::begin(ERunKind::Restore, sizeOfFiles(paths), limit,
                                                            &summary.refusedToStart, run.id, folder);
    if (!journal)
        return summary;
    summary.runId = journal->id();
    // In the order of their paths, whatever order the run rewrote them in.
    QVector<RunFile> files = run.files;
    std::sort(files.begin(), files.end(), [](const RunFile& a, const RunFile& b) { return a.path < b.path; });
    summary.results.resize(files.size());
    forEachIndex(files.size(), conversionWidth(),
                 [&](int i) { summary.results[i] = restoreFile(files.at(i), *journal); });
    return summary;
}
