/*
 * Lists the kept runs and puts the files of one run back. runRunsCommand loads the settings,
 * checks the argument count and passes control to listKeptRuns or restore; both read the run
 * records afresh and stop if the restore area itself is not accepted. Results go to stdout, with
 * fields parted by tabs, while notices and errors go to stderr. Exit code 2 marks wrong usage, and
 * 1 marks a restore that could not be done in full or an area that is not used.
 */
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
    printOut(line);
}

// Says why the area is not used, when it is not; false then.
bool areaTrusted(EPrivateFolderProblem problem)
{
    if (problem == EPrivateFolderProblem::None)
        return true;
    printErr("ruvex-cli: the restore area " + consoleBytes(runsFolder()) + " is not used: " +
             consoleBytes(privateFolderText(problem)) + '\n');
    return false;
}

void tellUntrusted(const RunInfo& run)
{
    printErr("ruvex-cli: run folder " + consoleBytes(run.folder) + " is not used: " +
             consoleBytes(privateFolderText(run.untrusted)) + '\n');
}

// ID, kind, start, files, and what undid or was undone; a restore that did not end names the
// files it has not put back yet, one per line after its run.
int listKeptRuns()
{
    // The area's problem comes back through the pointer and must be checked before the list is
    // used: an empty list alone does not tell "no runs" from "area not used".
    EPrivateFolderProblem area = EPrivateFolderProblem::None;
    const QVector<RunInfo> runs = listRuns(runsFolder(), &area);
    if (!areaTrusted(area))
        return 1;
    for (const RunInfo& run : runs) {
        // One unusable run folder is told on stderr and passed over; the rest are still listed and
        // the exit code stays 0.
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
        // Worked out before the line is printed, because the line carries the count. It needs the
        // whole list of runs, not just this one.
        if (run.kind == ERunKind::Convert && run.restoreUnfinished) {
            remaining = filesNotYetRestored(run, runs);
            line += "\trestore unfinished: " + QByteArray::number(remaining.size()) + " files remain";
        }
        printText(line + '\n');
        // Maps a stored path to the spelling the user gave, so that remaining files are shown as
        // they were named on the command line.
        QHash<QString, QString> given;
        for (const RunFile& file : run.files)
            given.insert(file.path, file.given);
        for (const QString& path : remaining)
            printText("\tremains\t" + consoleBytes(run.shown(path, given.value(path))) + '\n');
    }
    return 0;
}

// Clears leftovers of killed runs first, then picks the run: the named one, or the last restorable
// one for an empty id. The checks that follow end the command before any file of the run is
// touched.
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
            // Only unusable runs with an id greater than the chosen one are told, which takes ids
            // to sort in order of time. If no run was found, all unusable ones are told, as they
            // may explain why.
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
        printErr("ruvex-cli: no such run: " + consoleBytes(id) + " (see ruvex-cli runs)\n");
        return 2;
    }
    if (run.id.isEmpty()) {
        printErr("ruvex-cli: no run to restore\n");
        return 1;
    }
    // Its files hold their originals already: a second restore would record a run that did nothing.
    if (run.restored) {
        printErr("ruvex-cli: nothing to restore: run " + consoleBytes(run.id) + " was restored already\n");
        return 1;
    }
    // The cast comes first so the product is 64-bit: a limit of 2048 MiB is 2147483648 bytes, one
    // more than a 32-bit int holds.
    const RestoreSummary summary = restoreRun(run, qint64(gConfig.undoLimitMiB) * 1024 * 1024);
    if (!summary.refusedToStart.isNone()) {
        // For an untrusted folder journalText already gives the full reason, so the lead-in about
        // keeping bytes is left out.
        printErr(QByteArray("ruvex-cli: not restored: ") +
                 (summary.refusedToStart.kind == EJournalProblem::Untrusted ? ""
                                                                            : "cannot keep the files' present bytes: ") +
                 consoleBytes(journalText(summary.refusedToStart)) + '\n');
        return 1;
    }
    int notRestored = 0;
    for (const RestoreResult& result : summary.results) {
        printText(pathBytes(result.shown) + '\t' + restoreOutcomeText(result).toUtf8() + '\n');
        // A file that already holds its original counts as success, so repeating an interrupted
        // restore can still end with 0.
        if (result.outcome != ERestoreOutcome::Restored && result.outcome != ERestoreOutcome::AlreadyOriginal)
            ++notRestored;
    }
    // This notice and the exit code are independent: with three files restored and one changed
    // since, the new run is named and the code is still 1.
    if (summary.count(ERestoreOutcome::Restored) > 0)
        printErr("ruvex-cli: run " + consoleBytes(run.id) + " restored as run " + consoleBytes(summary.runId) + '\n');
    else
        printErr("ruvex-cli: run " + consoleBytes(run.id) + ": no file restored\n");
    return notRestored > 0 ? 1 : 0;
}

} // namespace

int runRunsCommand(const QStringList& arguments)
{
    // value(0) and mid(1) accept an empty list. Any word other than "runs" is handled as restore,
    // so the caller must pass only these two commands.
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    // Must precede the notice about moved settings, and restore, which reads the undo limit from
    // gConfig.
    Config::load();
    tellSettingsMovedAside();
    if (command == QLatin1String("runs")) {
        if (!rest.isEmpty()) {
            printErr("ruvex-cli: runs takes no argument\n");
            return 2;
        }
        return listKeptRuns();
    }
    if (rest.size() > 1) {
        printErr("ruvex-cli: restore takes at most one run\n");
        return 2;
    }
    // Without an argument value(0) is empty, which restore takes as a request for the last run.
    return restore(rest.value(0));
}

void tellLeftoversRemoved(const LeftoversRemoved& leftovers)
{
    for (const QString& path : leftovers.paths)
        printErr("ruvex-cli: " + consoleBytes(leftoverText(path, true)) + '\n');
    for (const QString& path : leftovers.kept)
        printErr("ruvex-cli: " + consoleBytes(leftoverText(path, false)) + '\n');
}
