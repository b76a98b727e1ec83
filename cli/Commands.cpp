#include "cli/Commands.h"

#include "cli/FileList.h"
#include "core/Codes.h"
#include "core/Config.h"
#include "engine/Encoding.h"
#include "jobs/ConvertRun.h"
#include "jobs/Parallel.h"
#include "lib/FileAccess.h"
#include "lib/FileUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

const char usageText[] =
    "Usage:\n"
    "  ruvex-cli detect [--all] [-0] PATH...\n"
    "  ruvex-cli check --to CODE [--lf LF|CRLF|CR] [--all] [-0] PATH...\n"
    "  ruvex-cli convert --to CODE [--lf LF|CRLF|CR] [--bom] [--all] [-0] PATH...\n"
    "CODE: SJIS, EUC, JIS, UTF8, UTF16LE, UTF16BE, ASCII\n"
    "A folder is walked for the suffixes of ruvex.json in the working directory, or for every\n"
    "file with --all; hidden files and folders are skipped. -0, --null: each path and each result\n"
    "ends in a NUL byte instead of a tab and a line feed. Files and folders that cannot be read\n"
    "or converted are named on stderr with the reason.\n"
    "convert skips files in a folder of ruvex.json's ignorePaths.\n"
    "Exit: 0 done, 1 files not in the code, refused or unreadable, 2 usage error.\n";

struct Options
{
    QString command;
    std::optional<ECharacterCode> code;
    std::optional<ELineFeedCode> lineFeed;
    bool bom = false;
    bool all = false;
    bool null = false;
    QStringList paths;
};

int usageError(const QString& message)
{
    std::fprintf(stderr, "ruvex-cli: %s\n%s", message.toLocal8Bit().constData(), usageText);
    return 2;
}

QByteArray codeName(int code)
{
    const char* key = QMetaEnum::fromType<ECharacterCode>().valueToKey(code);
    return key ? QByteArray(key) : QByteArray::number(code);
}

// Set once from -0 before any output.
bool nullSeparated = false;

void printLine(const QString& path, const QByteArray& rest)
{
    const QByteArray line = nullSeparated ? QFile::encodeName(path) + '\0' + rest + '\0'
                                          : QFile::encodeName(path) + '\t' + rest + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
}

void printProblem(const QString& path, const QString& reason)
{
    std::fprintf(stderr, "ruvex-cli: %s: %s\n", QFile::encodeName(path).constData(),
                 reason.toLocal8Bit().constData());
}

// The bytes a guess reads; a refusal when the file cannot be read.
EFileRefusal readToGuess(const QString& path, QByteArray& bytes)
{
    return readForGuess(path, largestConvertibleFile, 1024 * 1024, bytes);
}

// Parses everything after the command word; an error text on failure.
QString parseOptions(const QStringList& arguments, Options& options)
{
    bool onlyPaths = false;
    for (int i = 0; i < arguments.size(); ++i) {
        QString word = arguments[i];
        if (onlyPaths || !word.startsWith(QLatin1Char('-'))) {
            options.paths << word;
            continue;
        }
        QString value;
        const int equals = word.indexOf(QLatin1Char('='));
        if (equals > 0) {
            value = word.mid(equals + 1);
            word.truncate(equals);
        }
        const bool takesValue = word == QLatin1String("--to") || word == QLatin1String("--lf");
        if (takesValue && equals < 0) {
            if (i + 1 >= arguments.size())
                return word + QStringLiteral(" needs a value");
            value = arguments[++i];
        } else if (!takesValue && equals > 0) {
            return word + QStringLiteral(" takes no value");
        }
        if (word == QLatin1String("--")) {
            onlyPaths = true;
        } else if (word == QLatin1String("--to")) {
            options.code = characterCodeFromName(value);
            if (!options.code)
                return QStringLiteral("unknown code: ") + value;
        } else if (word == QLatin1String("--lf")) {
            options.lineFeed = lineFeedCodeFromName(value);
            if (!options.lineFeed)
                return QStringLiteral("unknown line feed: ") + value;
        } else if (word == QLatin1String("--bom")) {
            options.bom = true;
        } else if (word == QLatin1String("--all")) {
            options.all = true;
        } else if (word == QLatin1String("-0") || word == QLatin1String("--null")) {
            options.null = true;
        } else {
            return QStringLiteral("unknown option: ") + word;
        }
    }
    const bool detect = options.command == QLatin1String("detect");
    const bool convert = options.command == QLatin1String("convert");
    if (detect && (options.code || options.lineFeed || options.bom))
        return QStringLiteral("detect takes only --all and -0");
    if (!detect && !options.code)
        return options.command + QStringLiteral(" needs --to");
    if (!convert && options.bom)
        return QStringLiteral("--bom belongs to convert");
    if (options.paths.isEmpty())
        return QStringLiteral("no path given");
    return {};
}

// An ASCII file is already valid in every code that extends ASCII.
bool isInCode(int detected, ECharacterCode target)
{
    if (detected == static_cast<int>(target))
        return true;
    return detected == static_cast<int>(ECharacterCode::ASCII) && target != ECharacterCode::UTF16LE &&
           target != ECharacterCode::UTF16BE;
}

// The line feeds a file uses, as "LF", "CRLF", "CR" joined by '+', in that order.
QByteArray lineFeedsOf(const QByteArray& bytes, int code)
{
    const int unit =
        code == static_cast<int>(ECharacterCode::UTF16LE) || code == static_cast<int>(ECharacterCode::UTF16BE)
            ? 2
            : 1;
    const bool bigEndian = code == static_cast<int>(ECharacterCode::UTF16BE);
    auto at = [&](int i) -> int {
        if (unit == 1)
            return static_cast<unsigned char>(bytes[i]);
        const int lo = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
        const int hi = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
        return hi << 8 | lo;
    };
    bool lf = false, crlf = false, cr = false;
    const int end = bytes.size() - (unit - 1);
    for (int i = 0; i < end; i += unit) {
        const int c = at(i);
        if (c == '\n') {
            lf = true;
        } else if (c == '\r') {
            if (i + unit < end && at(i + unit) == '\n') {
                crlf = true;
                i += unit;
            } else {
                cr = true;
            }
        }
    }
    QByteArrayList found;
    if (lf)
        found << "LF";
    if (crlf)
        found << "CRLF";
    if (cr)
        found << "CR";
    return found.join('+');
}

int runDetect(const QStringList& files)
{
    std::vector<int> codes(static_cast<size_t>(files.size()));
    std::vector<EFileRefusal> refusals(static_cast<size_t>(files.size()));
    forEachIndex(files.size(), detectionWidth(), [&](int i) {
        const auto k = static_cast<size_t>(i);
        QByteArray bytes;
        refusals[k] = readToGuess(files[i], bytes);
        if (refusals[k] == EFileRefusal::None)
            codes[k] = detectCharacterCodeOfBytes(bytes);
    });
    int unreadable = 0;
    for (int i = 0; i < files.size(); ++i) {
        const auto k = static_cast<size_t>(i);
        // An unreadable file is never given a code.
        if (refusals[k] != EFileRefusal::None) {
            printProblem(files[i], refusalText(refusals[k]));
            ++unreadable;
            continue;
        }
        printLine(files[i], codeName(codes[k]));
    }
    return unreadable > 0 ? 1 : 0;
}

int runCheck(const QStringList& files, const Options& options)
{
    const ECharacterCode target = *options.code;
    const QByteArray wantedLineFeed =
        options.lineFeed
            ? QByteArray(QMetaEnum::fromType<ELineFeedCode>().valueToKey(static_cast<int>(*options.lineFeed)))
            : QByteArray();
    std::vector<QByteArray> findings(static_cast<size_t>(files.size()));
    std::vector<EFileRefusal> refusals(static_cast<size_t>(files.size()));
    forEachIndex(files.size(), detectionWidth(), [&](int i) {
        QByteArray& finding = findings[static_cast<size_t>(i)];
        QByteArray bytes;
        refusals[static_cast<size_t>(i)] = readToGuess(files[i], bytes);
        if (refusals[static_cast<size_t>(i)] != EFileRefusal::None)
            return;
        const int code = detectCharacterCodeOfBytes(bytes);
        if (!options.lineFeed) {
            if (!isInCode(code, target))
                finding = codeName(code);
            return;
        }
        const QByteArray lineFeeds = lineFeedsOf(bytes, code);
        const bool lineFeedsDiffer = !lineFeeds.isEmpty() && lineFeeds != wantedLineFeed;
        if (!isInCode(code, target) || lineFeedsDiffer)
            finding = codeName(code) + (lineFeedsDiffer ? '\t' + lineFeeds : QByteArray());
    });
    int listed = 0;
    for (int i = 0; i < files.size(); ++i) {
        if (refusals[static_cast<size_t>(i)] != EFileRefusal::None) {
            printProblem(files[i], refusalText(refusals[static_cast<size_t>(i)]));
            ++listed;
            continue;
        }
        const QByteArray& finding = findings[static_cast<size_t>(i)];
        if (finding.isEmpty())
            continue;
        printLine(files[i], finding);
        ++listed;
    }
    return listed > 0 ? 1 : 0;
}

int runConvert(const QStringList& files, const Options& options)
{
    ConvertSettings settings;
    settings.target = *options.code;
    // Without --lf the filter gets no line-feed option and keeps the file's line feeds.
    settings.lineFeed = options.lineFeed.value_or(static_cast<ELineFeedCode>(-1));
    settings.bom = options.bom;
    QVector<ConvertJob> jobs;
    jobs.reserve(files.size());
    for (const QString& file : files) {
        // The window does not convert them either: the user excluded the folder.
        // Entries are absolute folders, as the window stores them.
        if (gConfig.isInIgnoredFolder(QFileInfo(file).absoluteFilePath()))
            printLine(file, "skipped: in an ignored folder");
        else
            jobs.append(ConvertJob{file});
    }
    ConvertRun run(jobs, settings);
    const ConvertSummary summary = run.exec();
    for (const ConvertResult& result : run.results()) {
        if (result.outcome == EConvertOutcome::Converted)
            printLine(result.path, "converted");
        else {
            printLine(result.path, "refused: " + result.reason.toUtf8());
            printProblem(result.path, QStringLiteral("not converted: ") + result.reason);
        }
    }
    return summary.refused > 0 ? 1 : 0;
}

} // namespace

int runCommand(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return usageError(QStringLiteral("no command given"));
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::fputs(usageText, stdout);
        return 0;
    }
    Options options;
    options.command = arguments.first();
    if (options.command != QLatin1String("detect") && options.command != QLatin1String("check") &&
        options.command != QLatin1String("convert"))
        return usageError(QStringLiteral("unknown command: ") + options.command);
    const QString error = parseOptions(arguments.mid(1), options);
    if (!error.isEmpty())
        return usageError(error);

    nullSeparated = options.null;
    Config::load();
    QStringList missing;
    QVector<Problem> problems;
    const QStringList files = listFiles(options.paths, options.all, missing, problems);
    for (const QString& path : missing)
        std::fprintf(stderr, "ruvex-cli: no such file or folder: %s\n", QFile::encodeName(path).constData());
    for (const Problem& problem : problems)
        printProblem(problem.first, problem.second);

    int result = 0;
    if (options.command == QLatin1String("detect"))
        result = runDetect(files);
    else if (options.command == QLatin1String("check"))
        result = runCheck(files, options);
    else
        result = runConvert(files, options);
    std::fflush(stdout);
    if (!missing.isEmpty())
        return 2;
    // A folder or file that could not be walked is a failure, never a silent pass.
    return problems.isEmpty() ? result : qMax(result, 1);
}
