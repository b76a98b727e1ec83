#include "jobs/RunJournal.h"

#include "engine/Encoding.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <optional>

namespace {

const char headerName[] = "run.json";

// Written beside and renamed into place after a sync: a kill leaves the old state or the new,
// never a half-written record.
bool writeSynced(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Qt 5's commit() misses a failed flush of the buffered bytes (disk full) and renames a short
    // file into place: flush first.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
           file.commit();
}

QJsonObject readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString kindName(ERunKind kind)
{
    return kind == ERunKind::Restore ? QStringLiteral("restore") : QStringLiteral("convert");
}

qint64 folderSize(const QString& folder)
{
    qint64 size = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        size += info.size();
    return size;
}

std::optional<RunInfo> readRun(const QString& folder)
{
    const QJsonObject header = readObject(folder + QLatin1Char('/') + QLatin1String(headerName));
    if (header.isEmpty())
        return std::nullopt;
    RunInfo run;
    run.id = QFileInfo(folder).fileName();
    run.folder = folder;
    run.kind = header.value(QLatin1String("kind")).toString() == QLatin1String("restore") ? ERunKind::Restore
                                                                                          : ERunKind::Convert;
    run.started = QDateTime::fromString(header.value(QLatin1String("started")).toString(), Qt::ISODateWithMs);
    run.restores = header.value(QLatin1String("restores")).toString();
    const QDir dir(folder);
    QStringList records = dir.entryList({QStringLiteral("*.json")}, QDir::Files);
    records.removeAll(QLatin1String(headerName));
    // In the order they were written.
    std::sort(records.begin(), records.end(), [](const QString& a, const QString& b) {
        return a.section(QLatin1Char('.'), 0, 0).toInt() < b.section(QLatin1Char('.'), 0, 0).toInt();
    });
    for (const QString& name : records) {
        const QJsonObject o = readObject(dir.filePath(name));
        RunFile file;
        file.path = o.value(QLatin1String("path")).toString();
        file.size = static_cast<qint64>(o.value(QLatin1String("size")).toDouble(-1));
        file.oldHash = o.value(QLatin1String("old")).toString().toLatin1();
        file.newHash = o.value(QLatin1String("new")).toString().toLatin1();
        file.time = QDateTime::fromString(o.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
        file.original = dir.filePath(name.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".orig"));
        // A record that is not whole names no file to restore.
        if (file.path.isEmpty() || file.oldHash.isEmpty() || file.newHash.isEmpty() || file.size < 0)
            continue;
        run.files.append(file);
    }
    return run;
}

} // namespace

QString runsFolder()
{
    const QString chosen = qEnvironmentVariable("RUVEX_RUNS_DIR");
    if (!chosen.isEmpty())
        return chosen;
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    QString state = QStandardPaths::writableLocation(QStandardPaths::GenericStateLocation);
#elif defined(Q_OS_WIN)
    // %LOCALAPPDATA%
    QString state = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The base directory specification: a relative value is ignored.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
#endif
    return state + QStringLiteral("/ruvex/runs");
}

QVector<RunInfo> listRuns(const QString& folder)
{
    QVector<RunInfo> runs;
    const QDir dir(folder);
    // Ids are times to the millisecond: their order is the order of the runs.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (const std::optional<RunInfo> run = readRun(dir.filePath(name)))
            runs.append(*run);
    }
    for (const RunInfo& run : qAsConst(runs)) {
        if (run.kind != ERunKind::Restore)
            continue;
        for (RunInfo& undone : runs) {
            if (undone.id == run.restores)
                undone.restored = true;
        }
    }
    return runs;
}

RunInfo lastRestorableRun(const QString& folder)
{
    const QVector<RunInfo> runs = listRuns(folder);
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        if (it->kind == ERunKind::Convert && !it->restored && !it->files.isEmpty())
            return *it;
    }
    return {};
}

JournalProblem RunJournal::roomProblem(qint64 needed, qint64 limit, const QString& folder)
{
    if (needed > limit)
        return JournalProblem{EJournalProblem::OverLimit, needed, limit, folder};
    // The free space of the disk that holds the area, or of the nearest folder above it.
    QString existing = folder;
    while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    QStorageInfo storage(existing);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < needed)
        return JournalProblem{EJournalProblem::NoRoom, needed, storage.bytesAvailable(), folder};
    return {};
}

std::unique_ptr<RunJournal> RunJournal::begin(ERunKind kind, qint64 needed, qint64 limit, JournalProblem* why,
                                              const QString& restores, const QString& folder)
{
    const auto fail = [&](const JournalProblem& problem) {
        if (why)
            *why = problem;
        return nullptr;
    };
    const JournalProblem room = roomProblem(needed, limit, folder);
    if (!room.isNone())
        return fail(room);
    // The oldest runs go first, until this one fits within the limit.
    QVector<RunInfo> runs = listRuns(folder);
    qint64 used = 0;
    QVector<qint64> sizes;
    for (const RunInfo& run : qAsConst(runs)) {
        sizes.append(folderSize(run.folder));
        used += sizes.last();
    }
    for (int i = 0; i < runs.size() && used + needed > limit; ++i) {
        QDir(runs.at(i).folder).removeRecursively();
        used -= sizes.at(i);
    }
    if (!QDir().mkpath(folder))
        return fail(JournalProblem{EJournalProblem::CannotMakeArea, 0, 0, folder});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QString id = now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QDir area(folder);
    for (int n = 2; !area.mkdir(id); ++n) {
        if (n > 100)
            return fail(JournalProblem{EJournalProblem::CannotMakeFolder, 0, 0, folder});
        id = now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QStringLiteral("-%1").arg(n);
    }
    std::unique_ptr<RunJournal> journal(new RunJournal);
    journal->runId = id;
    journal->folder = area.filePath(id);
    journal->kind = kind;
    QJsonObject header{{QStringLiteral("kind"), kindName(kind)},
                       {QStringLiteral("started"), now.toString(Qt::ISODateWithMs)}};
    if (!restores.isEmpty())
        header.insert(QStringLiteral("restores"), restores);
    if (!writeSynced(journal->folder + QLatin1Char('/') + QLatin1String(headerName),
                     QJsonDocument(header).toJson(QJsonDocument::Compact))) {
        QDir(journal->folder).removeRecursively();
        return fail(JournalProblem{EJournalProblem::CannotWrite, 0, 0, folder});
    }
    return journal;
}

RunJournal::~RunJournal()
{
    // A conversion that rewrote nothing has nothing to undo; a restore stays, as it tells that
    // its run was undone.
    if (count == 0 && kind == ERunKind::Convert)
        QDir(folder).removeRecursively();
}

bool RunJournal::keep(const QString& path, const QByteArray& before, const QByteArray& after)
{
    return keepHashed(path, before, hashOf(after));
}

bool RunJournal::keepHashed(const QString& path, const QByteArray& before, const QByteArray& afterHash)
{
    const int n = ++next;
    const QString base = folder + QLatin1Char('/') + QString::number(n);
    if (!writeSynced(base + QStringLiteral(".orig"), before))
        return false;
    const QJsonObject record{
        {QStringLiteral("path"), QFileInfo(path).absoluteFilePath()},
        {QStringLiteral("size"), static_cast<double>(before.size())},
        {QStringLiteral("old"), QString::fromLatin1(hashOf(before))},
        {QStringLiteral("new"), QString::fromLatin1(afterHash)},
        {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    if (!writeSynced(base + QStringLiteral(".json"), QJsonDocument(record).toJson(QJsonDocument::Compact))) {
        QFile::remove(base + QStringLiteral(".orig"));
        return false;
    }
    ++count;
    return true;
}

qint64 sizeOfFiles(const QStringList& paths)
{
    qint64 size = 0;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A file too large to convert is refused, never rewritten: nothing of it is kept.
        if (info.isFile() && info.size() <= largestConvertibleFile)
            size += info.size();
    }
    return size;
}

QByteArray hashOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}
