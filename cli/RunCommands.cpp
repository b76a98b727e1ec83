#include "cli/RunCommands.h"

#include "cli/Console.h"
#include "cli/Reasons.h"

#include "core/Config.h"
#include "jobs/Restore.h"
#include "jobs/RunJournal.h"

#include <QFile>

#include <cstdio>

namespace {

void printText(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
}

// ID, kind, start, files, and what undid or was undone.
int listKeptRuns()
{
    for (const RunInfo& run : listRuns()) {
        QByteArray line = run.id.toUtf8() + '\t' +
                          (run.kind == ERunKind::Restore ? QByteArray("restore") : QByteArray("convert")) +
                          '\t' + run.started.toString(Qt::ISODate).toUtf8() + '\t' +
                          QByteArray::number(run.files.size()) + " files";
        if (run.kind == ERunKind::Restore)
            line += "\tof " + run.restores.toUtf8();
        else if (run.restored)
            line += "\trestored";
        printText(line + '\n');
    }
    return 0;
}

int restore(const QString& id)
{
    RunInfo run;
    if (id.isEmpty()) {
        run = lastRestorableRun();
    } else {
        for (const RunInfo& kept : listRuns()) {
            if (kept.id == id)
                run = kept;
        }
    }
    if (run.id.isEmpty()) {
        std::fprintf(stderr, "ruvex-cli: %s\n",
                     id.isEmpty() ? "no run to restore" : ("no such run: " + consoleBytes(id)).constData());
        return 1;
    }
    // Its files hold their originals already: a second restore would record a run that did nothing.
    if (run.restored) {
        std::fprintf(stderr, "ruvex-cli: nothing to restore: run %s was restored already\n",
                     consoleBytes(run.id).constData());
        return 1;
    }
    const RestoreSummary summary = restoreRun(run, qint64(gConfig.undoLimitMiB) * 1024 * 1024);
    if (!summary.refusedToStart.isNone()) {
        std::fprintf(stderr, "ruvex-cli: not restored: cannot keep the files' present bytes: %s\n",
                     consoleBytes(journalText(summary.refusedToStart)).constData());
        return 1;
    }
    int notRestored = 0;
    for (const RestoreResult& result : summary.results) {
        printText(pathBytes(result.path) + '\t' + restoreOutcomeText(result).toUtf8() + '\n');
        if (result.outcome != ERestoreOutcome::Restored && result.outcome != ERestoreOutcome::AlreadyOriginal)
            ++notRestored;
    }
    std::fprintf(stderr, "ruvex-cli: run %s restored as run %s\n", consoleBytes(run.id).constData(),
                 consoleBytes(summary.runId).constData());
    return notRestored > 0 ? 1 : 0;
}

} // namespace

int runRunsCommand(const QStringList& arguments)
{
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    Config::load();
    if (command == QLatin1String("runs")) {
        if (!rest.isEmpty()) {
            std::fputs("ruvex-cli: runs takes no argument\n", stderr);
            return 2;
        }
        return listKeptRuns();
    }
    if (rest.size() > 1) {
        std::fputs("ruvex-cli: restore takes at most one run\n", stderr);
        return 2;
    }
    return restore(rest.value(0));
}

std::unique_ptr<RunJournal> beginConvertJournal(const QVector<ConvertJob>& jobs)
{
    QStringList paths;
    for (const ConvertJob& job : jobs)
        paths << job.path;
    JournalProblem why;
    std::unique_ptr<RunJournal> journal = RunJournal::begin(ERunKind::Convert, sizeOfFiles(paths),
                                                            qint64(gConfig.undoLimitMiB) * 1024 * 1024, &why);
    if (!journal)
        std::fprintf(stderr, "ruvex-cli: nothing converted: cannot keep the originals for undo: %s\n",
                     consoleBytes(journalText(why)).constData());
    return journal;
}
