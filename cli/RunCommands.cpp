#include "cli/RunCommands.h"

#include "cli/Console.h"
#include "cli/Reasons.h"

#include "core/Config.h"
#include "jobs/Restore.h"
#include "jobs/RunJournal.h"
#include "lib/FileAccess.h"

#include <QFile>

#include <cstdio>

namespace {

void printText(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
}

// Says why the area is not used, when it is not; false then.
bool areaTrusted(EPrivateFolderProblem problem)
{
    if (problem == EPrivateFolderProblem::None)
        return true;
    std::fprintf(stderr, "ruvex-cli: the restore area %s is not used: %s\n", consoleBytes(runsFolder()).constData(),
                 consoleBytes(privateFolderText(problem)).constData());
    return false;
}

void tellUntrusted(const RunInfo& run)
{
    std::fprintf(stderr, "ruvex-cli: run folder %s is not used: %s\n", consoleBytes(run.folder).constData(),
                 consoleBytes(privateFolderText(run.untrusted)).constData());
}

// ID, kind, start, files, and what undid or was undone; a restore that did not end names the
// files it has not put back yet, one per line after its run.
int listKeptRuns()
{
    EPrivateFolderProblem area = EPrivateFolderProblem::None;
    const QVector<RunInfo> runs = listRuns(runsFolder(), &area);
    if (!areaTrusted(area))
        return 1;
    for (const RunInfo& run : runs) {
        if (run.untrusted != EPrivateFolderProblem::None) {
            tellUntrusted(run);
            continue;
        }
        QByteArray line = run.id.toUtf8() + '\t' +
                          (run.kind == ERunKind::Restore ? QByteArray("restore") : QByteArray("convert")) +
                          '\t' + run.started.toString(Qt::ISODate).toUtf8() + '\t' +
                          QByteArray::number(run.files.size()) + " files";
        if (run.kind == ERunKind::Restore)
            line += "\tof " + run.restores.toUtf8() + (run.restoreUnfinished ? "\tunfinished" : "");
        else if (run.restored)
            line += "\trestored";
        QStringList remaining;
        if (run.kind == ERunKind::Convert && run.restoreUnfinished) {
            remaining = filesNotYetRestored(run, runs);
            line += "\trestore unfinished: " + QByteArray::number(remaining.size()) + " files remain";
        }
        printText(line + '\n');
        for (const QString& path : remaining)
            printText("\tremains\t" + consoleBytes(path) + '\n');
    }
    return 0;
}

int restore(const QString& id)
{
    tellLeftoversRemoved(removeLeftovers());
    EPrivateFolderProblem area = EPrivateFolderProblem::None;
    const QVector<RunInfo> runs = listRuns(runsFolder(), &area);
    if (!areaTrusted(area))
        return 1;
    RunInfo run;
    if (id.isEmpty()) {
        run = lastRestorableRun();
        // Passed over for the last conversion: told, as runs tells them.
        for (const RunInfo& kept : runs) {
            if (kept.untrusted != EPrivateFolderProblem::None && (run.id.isEmpty() || kept.id > run.id))
                tellUntrusted(kept);
        }
    } else {
        for (const RunInfo& kept : runs) {
            if (kept.id == id)
                run = kept;
        }
    }
    // A run named that was never kept is a usage error, as any other word ruvex-cli does not know.
    if (run.id.isEmpty() && !id.isEmpty()) {
        std::fprintf(stderr, "ruvex-cli: no such run: %s (see ruvex-cli runs)\n", consoleBytes(id).constData());
        return 2;
    }
    if (run.id.isEmpty()) {
        std::fputs("ruvex-cli: no run to restore\n", stderr);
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
        std::fprintf(stderr, "ruvex-cli: not restored: %s%s\n",
                     summary.refusedToStart.kind == EJournalProblem::Untrusted
                         ? ""
                         : "cannot keep the files' present bytes: ",
                     consoleBytes(journalText(summary.refusedToStart)).constData());
        return 1;
    }
    int notRestored = 0;
    for (const RestoreResult& result : summary.results) {
        printText(pathBytes(result.path) + '\t' + restoreOutcomeText(result).toUtf8() + '\n');
        if (result.outcome != ERestoreOutcome::Restored && result.outcome != ERestoreOutcome::AlreadyOriginal)
            ++notRestored;
    }
    if (summary.count(ERestoreOutcome::Restored) > 0)
        std::fprintf(stderr, "ruvex-cli: run %s restored as run %s\n", consoleBytes(run.id).constData(),
                     consoleBytes(summary.runId).constData());
    else
        std::fprintf(stderr, "ruvex-cli: run %s: no file restored\n", consoleBytes(run.id).constData());
    return notRestored > 0 ? 1 : 0;
}

} // namespace

int runRunsCommand(const QStringList& arguments)
{
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    Config::load();
    tellSettingsMovedAside();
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

void tellLeftoversRemoved(const LeftoversRemoved& leftovers)
{
    for (const QString& path : leftovers.paths)
        std::fprintf(stderr, "ruvex-cli: %s\n", consoleBytes(leftoverText(path, true)).constData());
    for (const QString& path : leftovers.kept)
        std::fprintf(stderr, "ruvex-cli: %s\n", consoleBytes(leftoverText(path, false)).constData());
}
