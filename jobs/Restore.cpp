#include "jobs/Restore.h"

#include "engine/Encoding.h"
#include "jobs/FinishingGroups.h"
#include "jobs/Parallel.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace {

// A way below a folder: no empty, `.` or `..` step, not absolute.
bool isWayBelow(const QString& relative)
{
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.startsWith(QLatin1Char('/')))
        return false;
    for (const QString& step : relative.split(QLatin1Char('/'))) {
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String(".."))
            return false;
    }
    return true;
}

// Where a record's file is reached from: its run's listed folder and the way below it. False for
// a record that names anything else.
bool placeOf(const RunFile& record, const RunInfo& run, QString& root, QString& relative)
{
    if (record.root.isEmpty()) {
        // A run that recorded its roots wrote none of these: not its own.
        if (!run.roots.isEmpty())
            return false;
        // An earlier version's record: the whole path, from the top, no link followed.
        const QString path = record.path;
        if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
            return false;
        const int slash = path.indexOf(QLatin1Char('/'));
        root = path.left(slash + 1);
        relative = path.mid(slash + 1);
        return isWayBelow(relative);
    }
    root = record.root;
    relative = record.relative;
    if (!QDir::isAbsolutePath(root) || QDir::cleanPath(root) != root || !run.roots.contains(root) ||
        !isWayBelow(relative))
        return false;
    const QString path = root.endsWith(QLatin1Char('/')) ? root + relative : root + QLatin1Char('/') + relative;
    return path == record.path;
}

struct Place
{
    QString root;
    QString relative;
    bool below = false;
};

// Into `result`; a file whose replacement is written is handed to `finish`, last, and its
// outcome told later (see restoreRun).
void restoreFile(const RunFile& record, const Place& place, const std::shared_ptr<const ListedFolder>& root,
                 EFileRefusal rootRefusal, const KeptRun& kept, RunJournal& journal,
                 const std::function<void(std::unique_ptr<OpenedFile>)>& finish, RestoreResult& result)
{
    result.path = record.path;
    result.shown = kept.info().shown(record.path, record.given);
    if (!place.below) {
        result.outcome = ERestoreOutcome::NotBelow;
        return;
    }
    const QString path = root ? root->path() + (root->path().endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + place.relative : QString();
    auto opened = std::make_unique<OpenedFile>();
    OpenedFile& file = *opened;
    QByteArray current;
    EFileRefusal refusal =
        root ? file.open(path, OpenedFile::Purpose::Replace, largestConvertibleFile, root) : rootRefusal;
    if (refusal == EFileRefusal::CannotOpen && !QFileInfo::exists(record.path) &&
        !QFileInfo(record.path).isSymLink()) {
        result.outcome = ERestoreOutcome::Missing;
        return;
    }
    if (refusal == EFileRefusal::None)
        refusal = file.readAll(current);
    if (refusal != EFileRefusal::None) {
        result.file = refusal;
        return;
    }
    const QByteArray now = hashOf(current);
    if (now == record.oldHash) {
        result.outcome = ERestoreOutcome::AlreadyOriginal;
        return;
    }
    if (now != record.newHash) {
        result.outcome = ERestoreOutcome::ChangedSince;
        return;
    }
    QByteArray original;
    // A damaged copy is never written over the file.
    if (!kept.readOriginal(record, original) || hashOf(original) != record.oldHash)
        return;
    // As a conversion replaces a file: the replacement's name recorded before it is made, what
    // it overwrites kept by a link where the area is on the file's file system, else copied.
    const QString temporary = file.temporaryName();
    const int announced =
        journal.announce(place.root, root->identity(), place.relative, temporary, result.shown);
    if (announced == 0)
        return;
    result.file = file.beginReplacement();
    if (result.file == EFileRefusal::None)
        result.file = file.write(original.constData(), original.size());
    if (result.file != EFileRefusal::None)
        return;
    if (!journal.keepHashed(place.root, root->identity(), place.relative, current, record.oldHash, announced,
                            temporary, &file, result.shown))
        return;
    // Neither is needed while the file waits for its group.
    current = QByteArray();
    original = QByteArray();
    finish(std::move(opened));
}

} // namespace

int RestoreSummary::count(ERestoreOutcome outcome) const
{
    return static_cast<int>(
        std::count_if(results.cbegin(), results.cend(),
                      [outcome](const RestoreResult& r) { return r.outcome == outcome; }));
}

RestoreSummary restoreRun(const RunInfo& given, qint64 limit, const QString& folder)
{
    RestoreSummary summary;
    // The records as the run's folder holds them now, read through that folder.
    const std::unique_ptr<KeptRun> kept = KeptRun::open(given.id, folder, &summary.refusedToStart);
    if (!kept)
        return summary;
    const RunInfo& run = kept->info();
    qint64 needed = 0;
    for (const RunFile& file : run.files)
        needed += file.size;
    // What the restore overwrites is kept in turn, so it can be undone too.
    std::unique_ptr<RunJournal> journal =
        RunJournal::begin(ERunKind::Restore, needed, limit, &summary.refusedToStart, run.id, folder);
    if (!journal)
        return summary;
    summary.runId = journal->id();
    // In the order of their paths, whatever order the run rewrote them in.
    QVector<RunFile> files = run.files;
    std::sort(files.begin(), files.end(), [](const RunFile& a, const RunFile& b) { return a.path < b.path; });
    // Each listed folder opened once, before any file.
    QVector<Place> places(files.size());
    QMap<QString, std::shared_ptr<const ListedFolder>> roots;
    QMap<QString, EFileRefusal> rootRefusals;
    for (int i = 0; i < files.size(); ++i) {
        Place& place = places[i];
        place.below = placeOf(files.at(i), run, place.root, place.relative);
        if (place.below && !roots.contains(place.root)) {
            EFileRefusal refusal = EFileRefusal::None;
            std::shared_ptr<const ListedFolder> opened = ListedFolder::open(place.root, &refusal);
            // Another folder now stands where the run's was: none of its files is reached.
            const QByteArray was = run.rootIdentities.value(place.root);
            if (opened && !was.isEmpty() && opened->identity() != was) {
                opened.reset();
                refusal = EFileRefusal::Moved;
            }
            roots.insert(place.root, opened);
            rootRefusals.insert(place.root, refusal);
        }
    }
    summary.results.resize(files.size());
    // Restored files are finished in groups, as converted ones are: a thread hands its file over
    // and takes the next, and the file's outcome is told once its group is finished.
    const std::atomic_bool never{false};
    FinishingGroups groups(
        filesFinishedTogether(),
        [&](int i, EFileRefusal refusal) {
            RestoreResult& result = summary.results[i];
            result.file = refusal;
            if (refusal == EFileRefusal::None) {
                result.outcome = ERestoreOutcome::Restored;
                // A mark lost to a shortage of memory leaves the file counted as remaining.
                try {
                    journal->replaced(files.at(i).path);
                } catch (const std::bad_alloc&) {
                }
            }
        },
        [](int) {}, never);
    forEachIndex(files.size(), conversionWidth(), [&](int i) {
        const FinishingGroups::Working working(groups);
        const Place& place = places.at(i);
        const auto finish = [&, i](std::unique_ptr<OpenedFile> file) {
            groups.hand(i, PendingFinish{std::move(file), nullptr});
        };
        // Memory running out for one file leaves it as it is; the others go on. The result is
        // the file's own until it is handed over, the last step.
        RestoreResult& result = summary.results[i];
        try {
            restoreFile(files.at(i), place, roots.value(place.root),
                        rootRefusals.value(place.root, EFileRefusal::CannotOpen), *kept, *journal, finish,
                        result);
        } catch (const std::bad_alloc&) {
            result = RestoreResult();
            result.path = files.at(i).path;
            result.shown = run.shown(files.at(i).path, files.at(i).given);
            result.file = EFileRefusal::NoMemory;
        }
    });
    groups.close();
    // A file refused for what may pass (a link on the way, another program holding it) leaves
    // the restore unfinished, so a plain restore takes it up again.
    if (summary.count(ERestoreOutcome::Failed) == 0)
        journal->finish();
    return summary;
}
