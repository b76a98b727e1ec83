#include "cli/Commands.h"

#include "cli/FileList.h"
#include "core/Codes.h"
#include "core/Config.h"
#include "engine/Encoding.h"
#include "jobs/ConvertRun.h"
#include "jobs/Parallel.h"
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
    "  ruvex-cli detect [--all] PATH...\n"
    "  ruvex-cli check --to CODE [--lf LF|CRLF|CR] [--all] PATH...\n"
    "  ruvex-cli convert --to CODE [--lf LF|CRLF|CR] [--bom] [--all] PATH...\n"
    "CODE: SJIS, EUC, JIS, UTF8, UTF16LE, UTF16BE, ASCII\n"
    "A folder is walked for the suffixes of ruvex.json in the working directory, or for every\n"
    "file with --all. convert skips files in a folder of ruvex.json's ignorePaths.\n"
    "Exit: 0 done, 1 files not in the code or refused, 2 usage error.\n";

struct Options
{
    QString command;
    std::optional<ECharacterCode> code;
    std::optional<ELineFeedCode> lineFeed;
    bool bom = false;
    bool all = false;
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

void printLine(const QString& path, const QByteArray& rest)
{
    const QByteArray line = QFile::encodeName(path) + '\t' + rest + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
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
        } else {
            return QStringLiteral("unknown option: ") + word;
        }
    }
    const bool detect = options.command == QLatin1String("detect");
    const bool convert = options.command == QLatin1String("convert");
    if (detect && (options.code || options.lineFeed || options.bom))
        return QStringLiteral("detect takes only --all");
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
    forEachIndex(files.size(), detectionWidth(),
                 [&](int i) { codes[static_cast<size_t>(i)] = detectCharacterCode(files[i]); });
    for (int i = 0; i < files.size(); ++i)
        printLine(files[i], codeName(codes[static_cast<size_t>(i)]));
    return 0;
}

int runCheck(const QStringList& files, const Options& options)
{
    const ECharacterCode target = *options.code;
    const QByteArray wantedLineFeed =
        options.lineFeed
            ? QByteArray(QMetaEnum::fromType<ELineFeedCode>().valueToKey(static_cast<int>(*options.lineFeed)))
            : QByteArray();
    std::vector<QByteArray> findings(static_cast<size_t>(files.size()));
    forEachIndex(files.size(), detectionWidth(), [&](int i) {
        QByteArray& finding = findings[static_cast<size_t>(i)];
        if (!options.lineFeed) {
            const int code = detectCharacterCode(files[i]);
            if (!isInCode(code, target))
                finding = codeName(code);
            return;
        }
        const QByteArray bytes = readAllBytes(files[i]);
        const int code = detectCharacterCodeOfBytes(bytes);
        const QByteArray lineFeeds = lineFeedsOf(bytes, code);
        const bool lineFeedsDiffer = !lineFeeds.isEmpty() && lineFeeds != wantedLineFeed;
        if (!isInCode(code, target) || lineFeedsDiffer)
            finding = codeName(code) + (lineFeedsDiffer ? '\t' + lineFeeds : QByteArray());
    });
    int listed = 0;
    for (int i = 0; i < files.size(); ++i) {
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
        else
            printLine(result.path, "refused: " + result.reason.toUtf8());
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

    Config::load();
    QStringList missing;
    const QStringList files = listFiles(options.paths, options.all, missing);
    for (const QString& path : missing)
        std::fprintf(stderr, "ruvex-cli: no such file or folder: %s\n", QFile::encodeName(path).constData());

    int result = 0;
    if (options.command == QLatin1String("detect"))
        result = runDetect(files);
    else if (options.command == QLatin1String("check"))
        result = runCheck(files, options);
    else
        result = runConvert(files, options);
    std::fflush(stdout);
    return missing.isEmpty() ? result : 2;
}
