#include "cli/Commands.h"

#include "cli/CodeNames.h"
#include "cli/CommandOptions.h"
#include "cli/CompilerWords.h"
#include "cli/Console.h"
#include "cli/EditorConfigCommands.h"
#include "cli/FileList.h"
#include "cli/Reasons.h"
#include "cli/RunCommands.h"
#include "core/Codes.h"
#include "core/Config.h"
#include "engine/Encoding.h"
#include "engine/Preview.h"
#include "engine/WouldChange.h"
#include "gitignore/GitIgnore.h"
#include "jobs/ConvertPlan.h"
#include "jobs/ConvertRun.h"
#include "jobs/ConvertSession.h"
#include "jobs/FolderScan.h"
#include "jobs/Parallel.h"
#include "jobs/PreviewRun.h"
#include "jobs/RunJournal.h"
#include "lib/FileAccess.h"
#include "lib/FileUtil.h"
#include "rules/EditorConfig.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>

#include <cstdio>
#include <new>
#include <optional>
#include <vector>

namespace {

// After "Usage:" and the lines of detect, check and convert, which the option table makes.
const char usageText[] =
    "  ruvex-cli runs\n"
    "  ruvex-cli restore [RUN]\n"
    "  ruvex-cli --help | --version\n"
    "CODE: SJIS, EUC, JIS, UTF8, UTF16LE, UTF16BE, ASCII, or shift_jis, cp932, euc-jp,\n"
    "iso-2022-jp, utf-8, utf-16le, utf-16be; codes and line feeds in any letter case.\n"
    "A folder is walked for the suffixes of ruvex.json in the working directory (installed on\n"
    "Windows: in %APPDATA%\\ruvex), or for every file with --all; hidden files and folders are\n"
    "skipped. detect prints UNKNOWN for a file in no supported code, and a third field with the\n"
    "other plausible codes when a guess is uncertain; such files are listed by check and refused\n"
    "by convert unless --from names their code.\n"
    "-0, --null: each path and each result ends in a NUL byte instead of a tab and a line feed.\n"
    "Files and folders that cannot be read or converted are named on stderr with the reason.\n"
    "A path is printed as given; convert works on a named link's real file.\n"
    "convert skips files in a folder of ruvex.json's ignorePaths, and with --gitignore those git\n"
    "ignores; nothing in a .git, .hg or .svn folder is ever converted. Skipped files are named on\n"
    "stderr. convert prints each file's result (converted, unchanged, refused) as soon as the\n"
    "files before it are done.\n"
    "--editorconfig: each file is held to (check) or converted to (convert) the charset\n"
    "(utf-8, utf-8-bom, utf-16le, utf-16be) and end_of_line its .editorconfig files ask;\n"
    "check prints the path, what the file is and what is asked; latin1 is not handled.\n"
    "With --dry-run convert writes nothing and prints what it would do, refusing what the run would\n"
    "refuse (a file another program holds open can still be refused by the run). check and\n"
    "--dry-run name Shift_JIS characters whose byte 0x5C a compiler takes for a backslash\n"
    "(path:line: 0x5C after ...), and files MSVC would misread in that form for the .vcxproj or\n"
    "CMakeLists.txt that compiles them (path: Visual Studio reads it as ...); check counts those\n"
    "as findings.\n"
    "convert keeps each rewritten file's original in the restore area (RUVEX_RUNS_DIR, else\n"
    "ruvex/runs in the per-user state folder); runs lists the kept runs, restore undoes one (the last\n"
    "by default), leaving a file changed since as it is; a run restored already is not restored again.\n"
    "The temporary files a killed run left beside its files are removed by the next convert or\n"
    "restore, which names them on stderr.\n"
    "detect --long prints the code, the line feeds (LF, CRLF, CR, joined by + when mixed, or none)\n"
    "and BOM or no BOM, then the other plausible codes of an uncertain guess.\n"
    "check --bom / --no-bom also lists UTF-8 files without / with a byte-order mark.\n"
    "--gitignore: what git ignores (.gitignore files, .git/info/exclude) is not listed, as git status\n"
    "leaves it out; how many files and folders were left out is said on stderr.\n"
    "Exit: 0 done, 1 files not in the code, uncertain, unknown, refused or unreadable, 2 usage error.\n";

// What .gitignore left out, on stderr: files of the listed suffixes and folders not walked into.
void printGitIgnored(const LeftOut& leftOut)
{
    if (!leftOut.gitIgnoredFiles && !leftOut.gitIgnoredFolders)
        return;
    printErr("ruvex-cli: left out by .gitignore: " + QByteArray::number(leftOut.gitIgnoredFiles) + " file(s), " +
             QByteArray::number(leftOut.gitIgnoredFolders) + " folder(s)\n");
}

int usageError(const QString& message)
{
    printErr("ruvex-cli: " + consoleBytes(message) + " (see ruvex-cli --help)\n");
    return 2;
}

QByteArray codeName(ECharacterCode code)
{
    const char* key = QMetaEnum::fromType<ECharacterCode>().valueToKey(static_cast<int>(code));
    // valueToKey gives null for a value without an enumerator, and the number is used then, so the
    // text is never empty. runCheck depends on that: it takes an empty finding to mean that the
    // file passed.
    return key ? QByteArray(key) : QByteArray::number(static_cast<int>(code));
}

// The code, and for an uncertain guess a second field with the other plausible codes.
QByteArray detectionText(const Detection& d)
{
    QByteArray text = codeName(d.code);
    // A guess of SJIS with the one alternative EUC gives SJIS, a tab and EUC. This inner tab stays
    // a tab even with -0, where only the ends of the path and of the whole result become NUL.
    if (!d.certain) {
        QByteArrayList others;
        for (ECharacterCode code : d.alternatives)
            others << codeName(code);
        text += '\t' + others.join(',');
    }
    return text;
}

// Set once from -0 before any output.
bool nullSeparated = false;

void printLine(const QString& path, const QByteArray& rest)
{
    const QByteArray line =
        nullSeparated ? pathBytes(path) + '\0' + rest + '\0' : pathBytes(path) + '\t' + rest + '\n';
    printOut(line);
}

// path:line: 0x5C after 表 ends a // comment line
// path: 12 more 0x5C hazards not listed
void printHazards(const QString& path, const QVector<BackslashHazard>& hazards, int notListed = 0)
{
    const QByteArray where = pathBytes(path);
    const auto print = [&](const QByteArray& what) {
        const QByteArray line = nullSeparated ? where + '\0' + what + '\0' : where + ':' + what + '\n';
        printOut(line);
    };
    for (const BackslashHazard& hazard : hazards)
        print(QByteArray::number(hazard.line) + ": " + hazardText(hazard).toUtf8());
    if (notListed > 0)
        print(' ' + QByteArray::number(notListed) + " more 0x5C hazards not listed");
}

// path: Visual Studio reads it as CP932 (app.vcxproj has no /utf-8); UTF-8 with BOM keeps the build
void printCompilerReading(const QString& path, const CompilerReading& reading)
{
    const QString text = compilerReadingText(reading, path);
    if (text.isEmpty())
        return;
    const QByteArray where = pathBytes(path);
    const QByteArray line =
        nullSeparated ? where + '\0' + consoleBytes(text) + '\0' : where + ": " + consoleBytes(text) + '\n';
    printOut(line);
}

void printProblem(const QString& path, const QString& reason)
{
    printErr("ruvex-cli: " + pathBytes(path) + ": " + consoleBytes(reason) + '\n');
}

// With --long: the code, the line feeds (LF, CRLF, CR, joined by + when mixed; none without
// any), BOM or no BOM, then the other plausible codes of an uncertain guess.
QByteArray longDetectionText(const Detection& d)
{
    const QByteArray lineFeeds = lineFeedsOf(d.lineFeeds);
    QByteArray text = codeName(d.code) + '\t' +
                      (lineFeeds.isEmpty() ? QByteArray("none") : lineFeeds) + '\t' +
                      (d.bom ? QByteArray("BOM") : QByteArray("no BOM"));
    const QByteArray shortText = detectionText(d);
    const int tab = shortText.indexOf('\t');
    if (tab >= 0)
        text += shortText.mid(tab);
    return text;
}

int runDetect(const QStringList& files, bool longFormat)
{
    std::vector<Detection> found(static_cast<size_t>(files.size()));
    forEachIndex(files.size(), detectionWidth(),
                 [&](int i) { found[static_cast<size_t>(i)] = detectFile(files[i]); });
    int unreadable = 0;
    for (int i = 0; i < files.size(); ++i) {
        const Detection& d = found[static_cast<size_t>(i)];
        // An unreadable file is never given a code.
        if (d.unreadable != EFileRefusal::None) {
            printProblem(files[i], refusalText(d.unreadable));
            ++unreadable;
            continue;
        }
        printLine(files[i], longFormat ? longDetectionText(d) : detectionText(d));
    }
    return unreadable > 0 ? 1 : 0;
}

// What the file has where --bom or --no-bom asked otherwise: "\tBOM" or "\tno BOM"; else empty.
QByteArray bomFinding(const Detection& d, const ConversionRequest& asked)
{
    const bool canHold = d.code == ECharacterCode::UTF8 || d.code == ECharacterCode::ASCII;
    if (asked.bom == EBomChoice::Keep || asked.code != ECharacterCode::UTF8 || !canHold ||
        d.bom == bomAfter(asked.bom, d.bom))
        return QByteArray();
    return d.bom ? QByteArray("\tBOM") : QByteArray("\tno BOM");
}

int runCheck(const QStringList& files, const Options& options)
{
    const ECharacterCode target = *options.code;
    // Without --lf, or with --lf KEEP, nothing is asked of the line feeds; nothing of the BOM.
    // Without --bom or --no-bom nothing is asked of the BOM.
    ConversionRequest asked{target, options.lineFeed.value_or(ELineFeedCode::KEEP),
                            options.bom.value_or(EBomChoice::Keep)};
    std::vector<QByteArray> findings(static_cast<size_t>(files.size()));
    std::vector<EFileRefusal> refusals(static_cast<size_t>(files.size()));
    std::vector<QVector<BackslashHazard>> hazards(static_cast<size_t>(files.size()));
    std::vector<int> notListed(static_cast<size_t>(files.size()));
    std::vector<Detection> detections(static_cast<size_t>(files.size()));
    const auto checkOne = [&](int i) {
        const Detection& d = detections[static_cast<size_t>(i)] = detectFile(files[i]);
        refusals[static_cast<size_t>(i)] = d.unreadable;
        if (d.unreadable != EFileRefusal::None)
            return;
        hazards[static_cast<size_t>(i)] = d.hazards;
        notListed[static_cast<size_t>(i)] = d.hazardsNotListed;
        // Converting into Shift_JIS may make them.
        const bool other = d.code != ECharacterCode::SJIS && d.code != ECharacterCode::ASCII &&
                           d.code != ECharacterCode::UNKNOWN && d.certain;
        if (target == ECharacterCode::SJIS && other)
            hazards[static_cast<size_t>(i)] = hazardsInShiftJis(
                files[i], ConversionRequest{target, ELineFeedCode::KEEP, EBomChoice::Remove, std::nullopt},
                &notListed[static_cast<size_t>(i)]);
        // Uncertain and unknown files cannot be vouched for, even when the guess is the target.
        // An empty file is left empty by convert, so no BOM is asked of it.
        ConversionRequest ofFile = asked;
        if (ofFile.bom == EBomChoice::Add && QFileInfo(files[i]).size() == 0)
            ofFile.bom = EBomChoice::Keep;
        if (wouldChange(d, ofFile)) {
            const bool otherLineFeeds = lineFeedsDiffer(d.lineFeeds, ofFile.lineFeed);
            findings[static_cast<size_t>(i)] =
                detectionText(d) + (otherLineFeeds ? '\t' + lineFeedsOf(d.lineFeeds) : QByteArray()) +
                bomFinding(d, ofFile);
        }
    };
    // Memory running out for one file refuses that file; the others are checked.
    forEachIndex(files.size(), detectionWidth(), [&](int i) {
        try {
            checkOne(i);
        } catch (const std::bad_alloc&) {
            refusals[static_cast<size_t>(i)] = EFileRefusal::NoMemory;
        }
    });
    // Each file as MSVC would read it in the code asked, keeping its BOM: one already in that code
    // that the build misreads is a finding too.
    std::vector<CompilerReading> readings(static_cast<size_t>(files.size()));
    CompilerReadings projects;
    for (int i = 0; i < files.size(); ++i) {
        const Detection& d = detections[static_cast<size_t>(i)];
        if (d.unreadable == EFileRefusal::None && d.certain && d.code != ECharacterCode::UNKNOWN)
            readings[static_cast<size_t>(i)] =
                projects.judge(files[i], target, d.bom, d.code == ECharacterCode::ASCII);
    }
    int listed = 0;
    for (int i = 0; i < files.size(); ++i) {
        if (refusals[static_cast<size_t>(i)] != EFileRefusal::None) {
            printProblem(files[i], refusalText(refusals[static_cast<size_t>(i)]));
            ++listed;
            continue;
        }
        const QByteArray& finding = findings[static_cast<size_t>(i)];
        const QVector<BackslashHazard>& found = hazards[static_cast<size_t>(i)];
        if (!finding.isEmpty())
            printLine(files[i], finding);
        printHazards(files[i], found, notListed[static_cast<size_t>(i)]);
        const CompilerReading& reading = readings[static_cast<size_t>(i)];
        // A project that cannot be judged is told only for a file the check lists anyway: a
        // tree already in the code would otherwise name it for every file.
        if (reading.misread() || !finding.isEmpty())
            printCompilerReading(files[i], reading);
        if (!finding.isEmpty() || !found.isEmpty() || reading.misread())
            ++listed;
    }
    return listed > 0 ? 1 : 0;
}

// What convert would do to each file, in the words of its output; nothing is written.
int previewConvert(const ConvertPlan& plan, const ConvertSettings& settings)
{
    const RunPreview found = ConvertSession::previewNow(plan, settings);
    const QVector<JobPreview>& previews = found.previews;
    int refused = 0;
    for (int i = 0; i < previews.size(); ++i) {
        const RunFileResult& r = previews.at(i).result;
        if (r.outcome == EConvertOutcome::Refused) {
            // Told as the run tells it: once, on stderr.
            printProblem(r.path, QStringLiteral("refused: ") + reasonText(r));
            ++refused;
        } else {
            printLine(r.path, r.outcome == EConvertOutcome::Unchanged ? "unchanged" : "would convert");
        }
        printHazards(r.path, previews.at(i).hazards, previews.at(i).hazardsNotListed);
        printCompilerReading(r.path, found.readings.at(i));
    }
    return refused > 0 ? 1 : 0;
}

int runConvert(const QStringList& files, const QHash<QString, QString>& roots,
               const QHash<QString, QByteArray>& rootIdentities, const Options& options)
{
    ConvertSettings settings;
    if (options.code)
        settings.target = *options.code;
    // Without --lf the filter gets no line-feed option and keeps the file's line feeds.
    settings.lineFeed = options.lineFeed.value_or(ELineFeedCode::KEEP);
    settings.bom = options.bom.value_or(EBomChoice::Remove);
    QVector<PickedFile> picked;
    picked.reserve(files.size());
    for (const QString& file : files) {
        picked.append({file, -1, -1, options.from, roots.value(file)});
        picked.last().rootIdentity = rootIdentities.value(roots.value(file));
    }
    const ConvertPlan plan = planConversion(picked, options.editorConfig, options.gitIgnore);
    // Known before any file is converted, so told first; on stderr, as every other problem.
    for (const NotPlanned& left : plan.left)
        printProblem(left.path, notPlannedText(left));
    const int refusedBefore = plan.refused();
    if (options.dryRun)
        return qMax(previewConvert(plan, settings), refusedBefore > 0 ? 1 : 0);
    // Results are printed as soon as every earlier file is done, in list order, so that after a
    // kill the lines tell which files were done. The run reports one file at a time.
    QVector<std::optional<RunFileResult>> done(plan.jobs.size());
    int printed = 0;
    const auto printDone = [&] {
        for (; printed < done.size() && done[printed]; ++printed) {
            const RunFileResult& r = *done[printed];
            if (r.outcome == EConvertOutcome::Converted) {
                printLine(r.path, "converted");
            } else if (r.outcome == EConvertOutcome::Unchanged) {
                printLine(r.path, "unchanged");
            } else {
                // A refusal is told once, on stderr, as every other problem.
                printProblem(r.path, QStringLiteral("refused: ") + reasonText(r));
            }
        }
        std::fflush(stdout);
    };
    // A line that memory ran short for is printed with a later one, or after the run.
    const auto print = [&](const RunFileResult& result) {
        done[result.index] = result;
        try {
            printDone();
        } catch (const std::bad_alloc&) {
        }
    };
    // What a killed run left beside its files goes first, and is told.
    tellLeftoversRemoved(removeLeftovers());
    JournalProblem why;
    const ConvertSummary summary = ConvertSession::runNow(plan, settings, print, &why);
    printDone();
    // The originals are kept before any file is rewritten, or nothing is converted.
    if (!why.isNone()) {
        printErr("ruvex-cli: nothing converted: cannot keep the originals for undo: " +
                 consoleBytes(journalText(why)) + '\n');
        return 1;
    }
    return summary.refused + refusedBefore > 0 ? 1 : 0;
}

} // namespace

int runCommand(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return usageError(QStringLiteral("no command given"));
    // After "--" every word is a path, even one named -h.
    const QStringList words = arguments.mid(0, arguments.indexOf(QLatin1String("--")));
    if (words.contains(QLatin1String("--help")) || words.contains(QLatin1String("-h"))) {
        printOut(QByteArray("Usage:\n") + commandSynopsis() + usageText);
        return 0;
    }
    if (arguments.first() == QLatin1String("runs") || arguments.first() == QLatin1String("restore"))
        return runRunsCommand(arguments);
    const std::optional<ECommand> command = commandOf(arguments.first());
    if (!command)
        return usageError(QStringLiteral("unknown command: ") + arguments.first());
    Options options;
    const QString error = parseOptions(*command, arguments.mid(1), options);
    if (!error.isEmpty())
        return usageError(error);

    nullSeparated = options.null;
    Config::load();
    tellSettingsMovedAside();
    // Only the option says it: settings of the window do not change what a CI job lists.
    gConfig.gitIgnoreFlag = options.gitIgnore;
    QStringList missing;
    QVector<Problem> problems;
    QHash<QString, QString> roots;
    QHash<QString, QByteArray> rootIdentities;
    QStringList skipped;
    LeftOut leftOut;
    const QStringList files = listFiles(options.paths, options.all, missing, problems,
                                        options.command == Convert, &roots, &skipped, &leftOut,
                                        &rootIdentities);
    printGitIgnored(leftOut);
    for (const QString& path : skipped)
        printProblem(path, QStringLiteral("skipped: in a version-control folder"));
    for (const QString& path : missing)
        printErr("ruvex-cli: no such file or folder: " + pathBytes(path) + '\n');
    for (const Problem& problem : problems)
        printProblem(problem.first, problem.second);

    int result = 0;
    if (options.editorConfig && options.command == Check)
        result = checkByEditorConfig(files, printLine, printProblem);
    else if (options.command == Detect)
        result = runDetect(files, options.longFormat);
    else if (options.command == Check)
        result = runCheck(files, options);
    else
        result = runConvert(files, roots, rootIdentities, options);
    std::fflush(stdout);
    if (!missing.isEmpty())
        return 2;
    // A folder or file that could not be walked is a failure, never a silent pass.
    return problems.isEmpty() ? result : qMax(result, 1);
}
