/*
 * Words the typed outcomes of conversion, folder walking, undo and settings loading as short
 * English phrases. The functions build on one another: a conversion or run result is narrowed to
 * its most specific cause, then handed to the function for that cause, so the same cause reads
 * alike wherever it turns up. An empty string means there is nothing to say, and callers may test
 * for it. Apart from tellSettingsMovedAside, which prints to stderr, the functions only return
 * text.
 */
#include "cli/Reasons.h"

#include "cli/Console.h"
#include "lib/FolderListing.h"

#include <cstdio>

#include <QStringList>

QString refusalText(ERefusal refusal)
{
    // The switch has no default label, so a compiler that warns about unhandled enumerators will
    // point at a newly added one. The return after it serves values outside the enum.
    switch (refusal) {
    case ERefusal::None:
        return {};
    case ERefusal::CannotRead:
        return QStringLiteral("cannot read the file");
    case ERefusal::EmptyFile:
        return QStringLiteral("empty file");
    case ERefusal::TooLarge:
        return QStringLiteral("too large");
    case ERefusal::UnknownCode:
        return QStringLiteral("not text in a supported character code");
    case ERefusal::Uncertain:
        return QStringLiteral("uncertain");
    case ERefusal::Invalid:
        return QStringLiteral("invalid in its character code");
    case ERefusal::CannotHold:
        return QStringLiteral("a character the target code cannot hold");
    case ERefusal::NoRoom:
        return QStringLiteral("the output does not fit");
    case ERefusal::WriteFailed:
        return QStringLiteral("write failed");
    // A general phrase for callers that hold only this enum. reasonText has the file layer's own
    // refusal at hand and words that instead.
    case ERefusal::File:
        return QStringLiteral("file refused");
    case ERefusal::NotKept:
        return QStringLiteral("its original could not be kept for undo");
    case ERefusal::NotAsListed:
        // Borrows the stale wording, so a file found changed reads the same whether the run or the
        // conversion noticed it.
        return staleText(EStale::Changed);
    }
    return {};
}

QString refusalText(EFileRefusal refusal)
{
    switch (refusal) {
    case EFileRefusal::None:
        return {};
    case EFileRefusal::CannotOpen:
        return QStringLiteral("cannot read the file");
    case EFileRefusal::SymbolicLink:
        return QStringLiteral("a symbolic link");
    case EFileRefusal::NotRegular:
        return QStringLiteral("not a regular file");
    case EFileRefusal::TooLarge:
        return QStringLiteral("too large");
    // Shares its words with CannotOpen: the user is told the same whether opening or reading
    // failed.
    case EFileRefusal::ReadFailed:
        return QStringLiteral("cannot read the file");
    case EFileRefusal::HardLinked:
        return QStringLiteral("hard-linked");
    case EFileRefusal::ReadOnly:
        return QStringLiteral("read-only");
    case EFileRefusal::InUse:
        return QStringLiteral("open in another program");
    case EFileRefusal::Changed:
        return QStringLiteral("changed during the conversion");
    case EFileRefusal::Moved:
        return QStringLiteral("moved or replaced by a link since it was listed");
    case EFileRefusal::Attributes:
        return QStringLiteral("cannot keep its owner, mode or attributes");
    case EFileRefusal::WriteFailed:
        return QStringLiteral("write failed");
    case EFileRefusal::NoHandles:
        return QStringLiteral("too many open files");
    case EFileRefusal::NoMemory:
        return QStringLiteral("not enough memory");
    }
    return {};
}

QString walkProblemText(const WalkProblem& problem)
{
    switch (problem.kind) {
    case EWalkProblem::CannotReadFolder:
#ifdef Q_OS_UNIX
        // An error of 0 means no system error was recorded, so the text falls through to the plain
        // phrase below; outside Unix that phrase is used regardless of the error.
        if (problem.error != 0)
            return QStringLiteral("cannot read the folder: ") + systemErrorText(problem.error);
#endif
        return QStringLiteral("cannot read the folder");
    case EWalkProblem::FolderIncomplete:
        return QStringLiteral("cannot read the whole folder");
    case EWalkProblem::BadName:
        return QStringLiteral("name not valid in the file-name encoding");
    case EWalkProblem::PathTooLong:
        return QStringLiteral("path too long");
    case EWalkProblem::CannotReadEntry:
        return QStringLiteral("cannot read the entry");
    case EWalkProblem::DanglingLink:
        return QStringLiteral("a link that leads nowhere");
    case EWalkProblem::LinkOutside:
        return QStringLiteral("a link that leads out of the folder");
    case EWalkProblem::NotRegular:
        return QStringLiteral("not a regular file");
    case EWalkProblem::VersionControl:
        return QStringLiteral("skipped: in a version-control folder");
    }
    return {};
}

QString staleText(EStale stale)
{
    switch (stale) {
    case EStale::None:
        return {};
    case EStale::Vanished:
        return QStringLiteral("the file no longer exists");
    case EStale::Changed:
        return QStringLiteral("the file changed since it was listed");
    case EStale::VersionControl:
        return QStringLiteral("in a version-control folder");
    case EStale::Moved:
        // Moved exists in both enums and is worded in one place. The calls between staleText and
        // refusalText cannot loop, because refusalText for EFileRefusal calls neither.
        return refusalText(EFileRefusal::Moved);
    }
    return {};
}

// Goes from the most specific detail to the least: the file layer's refusal, then the characters
// that did not fit, then the plain refusal, and last the list of readings for an uncertain file.
QString reasonText(const ConversionResult& result)
{
    if (result.refusal == ERefusal::File)
        return refusalText(result.file);
    // Without recorded characters this branch is passed over and the plain phrase for CannotHold
    // is returned further down.
    if (result.refusal == ERefusal::CannotHold && !result.unholdable.isEmpty()) {
        QStringList where;
        // Line and column are filled in first, and the character and code name together in one
        // pass, so a percent sign in the character is not taken for a place marker.
        for (const UnholdableCharacter& c : result.unholdable)
            where << QStringLiteral("%1:%2 '%3' has no %4 form")
                         .arg(c.line)
                         .arg(c.column)
                         .arg(c.character, characterCodeStandardName(c.target));
        return refusalText(result.refusal) + QStringLiteral(": ") + where.join(QStringLiteral(", "));
    }
    if (result.refusal != ERefusal::Uncertain)
        return refusalText(result.refusal);
    // The detected code comes first, then the alternatives in their given order.
    QStringList readings{characterCodeStandardName(result.source.code)};
    // Chinese or Korean text may read as Japanese: their codes are not among ours.
    for (ECharacterCode code : result.source.alternatives)
        readings << (code == ECharacterCode::UNKNOWN ? QStringLiteral("a code ruvex does not handle")
                                                     : characterCodeStandardName(code));
    // The last reading is taken off so that "or" can stand before it: EUC-JP, Shift_JIS and UTF-8
    // become "EUC-JP, Shift_JIS or UTF-8".
    const QString last = readings.takeLast();
    return QStringLiteral("uncertain: reads as ") + readings.join(QStringLiteral(", ")) +
           QStringLiteral(" or ") + last;
}

QString reasonText(const RunFileResult& result)
{
    // Staleness wins over the conversion's own refusal; the conversion result is looked at only
    // when the file was not stale.
    if (result.stale != EStale::None)
        return staleText(result.stale);
    return reasonText(result.conversion);
}

QString journalText(const JournalProblem& problem)
{
    switch (problem.kind) {
    case EJournalProblem::None:
        return {};
    case EJournalProblem::OverLimit:
        return QStringLiteral("the originals need %1 MiB, more than the restore area's limit of %2 MiB")
            .arg(problem.neededMiB())
            .arg(problem.availableMiB());
    case EJournalProblem::NoRoom:
        // The folder is put in last. Chained arg calls scan the text again, so a path containing
        // "%2" would be altered if a number were filled in after it.
        return QStringLiteral("the originals need %1 MiB, but only %2 MiB are free in %3")
            .arg(problem.neededMiB())
            .arg(problem.availableMiB())
            .arg(problem.folder);
    case EJournalProblem::CannotMakeArea:
        return QStringLiteral("cannot make the restore area %1").arg(problem.folder);
    case EJournalProblem::CannotMakeFolder:
        return QStringLiteral("cannot make a folder in the restore area %1").arg(problem.folder);
    case EJournalProblem::CannotWrite:
        return QStringLiteral("cannot write in the restore area %1").arg(problem.folder);
    case EJournalProblem::Untrusted:
        // Both texts go in with a single call, so marker-like characters in the folder's path stay
        // untouched.
        return QStringLiteral("%1 is not used: %2").arg(problem.folder, privateFolderText(problem.untrusted));
    }
    return {};
}

// Chooses the cause first, then one of two sentences, depending on whether the file could be given
// a new name. Both end by saying that defaults are in use.
QString movedAsideText(const Config::MovedAside& moved)
{
    QString why;
    switch (moved.why) {
    case Config::EBrokenSettings::None:
        // The empty result is what keeps tellSettingsMovedAside silent after a normal load.
        return {};
    case Config::EBrokenSettings::NotRegular:
        why = QStringLiteral("it is not a regular file");
        break;
    case Config::EBrokenSettings::Unreadable:
        why = QStringLiteral("it cannot be read");
        break;
    case Config::EBrokenSettings::NotJson:
        why = QStringLiteral("it is not a JSON object (or is nested too deeply)");
        break;
    case Config::EBrokenSettings::NotSettings:
        why = QStringLiteral("it holds keys that are not ruvex settings");
        break;
    }
    // An empty aside path means the file still stands where it was, so the sentence must not claim
    // a move.
    if (moved.aside.isEmpty())
        return QStringLiteral("settings file %1 not used, defaults taken: %2").arg(moved.path, why);
    return QStringLiteral("settings file %1 moved aside to %2, defaults taken: %3").arg(moved.path, moved.aside, why);
}

void tellSettingsMovedAside()
{
    // Reports the state left by the last load, so Config::load has to run before this.
    const QString text = movedAsideText(Config::movedAside());
    if (!text.isEmpty())
        printErr("ruvex-cli: " + consoleBytes(text) + '\n');
}

QString leftoverText(const QString& path, bool removed)
{
    return removed ? QStringLiteral("removed %1, a temporary file left by a run that was killed").arg(path)
                   : QStringLiteral("left %1, named as a temporary file of a run that was killed: it is not a "
                                    "regular file or a link stands on its way")
                         .arg(path);
}

QString privateFolderText(EPrivateFolderProblem problem)
{
    switch (problem) {
    case EPrivateFolderProblem::None:
        return {};
    case EPrivateFolderProblem::CannotMake:
        return QStringLiteral("it cannot be made");
    case EPrivateFolderProblem::CannotOpen:
        return QStringLiteral("it cannot be opened");
    case EPrivateFolderProblem::Link:
        return QStringLiteral("it is a link");
    case EPrivateFolderProblem::NotFolder:
        return QStringLiteral("it is not a folder");
    case EPrivateFolderProblem::NotOwned:
        return QStringLiteral("it belongs to another user");
    case EPrivateFolderProblem::OpenToOthers:
        return QStringLiteral("other users may write in it");
    }
    return {};
}

// Failed is the one listed outcome that leaves the switch, because its words depend on a second
// field.
QString restoreOutcomeText(const RestoreResult& result)
{
    switch (result.outcome) {
    case ERestoreOutcome::Restored:
        return QStringLiteral("restored");
    case ERestoreOutcome::AlreadyOriginal:
        return QStringLiteral("already as before the run");
    case ERestoreOutcome::ChangedSince:
        return QStringLiteral("not restored: changed after the run; kept as it is");
    case ERestoreOutcome::Missing:
        return QStringLiteral("not restored: the file no longer exists");
    case ERestoreOutcome::NotBelow:
        return QStringLiteral("not restored: the record names a path outside the folders its run was given");
    case ERestoreOutcome::Failed:
        break;
    }
    // When the file layer reports no refusal, the fault is put on the kept original rather than on
    // the file to be restored.
    return QStringLiteral("not restored: ") +
           (result.file != EFileRefusal::None ? refusalText(result.file)
                                              : QStringLiteral("the kept original is damaged or unreadable"));
}

// In Shift_JIS the second byte of 表 (0x95 0x5C) has the value of an ASCII backslash. The message
// names the character before that byte and where it stands, since the place decides what a
// backslash there would do.
QString hazardText(const BackslashHazard& hazard)
{
    QString where;
    switch (hazard.place) {
    case EHazardPlace::EndsCommentLine:
        where = QStringLiteral("ends a // comment line");
        break;
    case EHazardPlace::EndsLine:
        where = QStringLiteral("ends a line");
        break;
    case EHazardPlace::InLiteral:
        where = QStringLiteral("inside a literal");
        break;
    }
    return QStringLiteral("0x5C after %1 %2").arg(hazard.character, where);
}

// The leading word carries the distinction: "skipped" for files the settings leave alone,
// "refused" for files that were asked for but cannot be handled.
QString notPlannedText(const NotPlanned& left)
{
    switch (left.why) {
    case ENotPlanned::IgnoredFolder:
        return QStringLiteral("skipped: in an ignored folder");
    case ENotPlanned::GitIgnored:
        return QStringLiteral("skipped: ignored by .gitignore");
    case ENotPlanned::NotAsked:
        return QStringLiteral("skipped: its .editorconfig asks nothing of it");
    case ENotPlanned::OtherCharset:
        return QStringLiteral("refused: .editorconfig asks for %1, a code ruvex does not handle").arg(left.charset);
    case ENotPlanned::UnknownCode:
        // Reuses the conversion's phrase, so an unknown code reads the same before a run and
        // during it.
        return QStringLiteral("refused: ") + refusalText(ERefusal::UnknownCode);
    }
    return {};
}
