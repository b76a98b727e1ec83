#include "Commands.h"

#include "Codes.h"
#include "Config.h"
#include "Encoding.h"
#include "FileList.h"

#include <QFile>
#include <QMetaEnum>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace {

const char usageText[] =
    "Usage:\n"
    "  ruvex-cli detect [--all] PATH...\n"
    "  ruvex-cli check --to CODE [--lf LF|CRLF|CR] [--all] PATH...\n"
    "  ruvex-cli convert --to CODE [--from CODE] [--lf LF|CRLF|CR] [--bom] [--all] PATH...\n"
    "CODE: SJIS, EUC, JIS, UTF8, UTF16LE, UTF16BE, ASCII\n"
    "A folder is walked for the suffixes of ruvex.json in the working directory, or for every\n"
    "file with --all. detect prints UNKNOWN for a file in no supported code, and a third field\n"
    "with the other plausible codes when a guess is uncertain; such files are listed by check\n"
    "and refused by convert unless --from names their code.\n"
    "Exit: 0 done, 1 files not in the code, uncertain, unknown or refused, 2 usage error.\n";

struct Options
{
    QString command;
    std::optional<ECharacterCode> code;
    std::optional<ECharacterCode> from;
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

QByteArray codeName(ECharacterCode code)
{
    const char* key = QMetaEnum::fromType<ECharacterCode>().valueToKey(static_cast<int>(code));
    return key ? QByteArray(key) : QByteArray::number(static_cast<int>(code));
}

// The code, and for an uncertain guess a second field with the other plausible codes.
QByteArray detectionText(const Detection& d)
{
    QByteArray text = codeName(d.code);
    if (!d.certain) {
        QByteArrayList others;
        for (ECharacterCode code : d.alternatives)
            others << codeName(code);
        text += '\t' + others.join(',');
    }
    return text;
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
        const bool takesValue =
            word == QLatin1String("--to") || word == QLatin1String("--from") || word == QLatin1String("--lf");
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
        } else if (word == QLatin1String("--from")) {
            options.from = characterCodeFromName(value);
            if (!options.from)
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
    if (!convert && options.from)
        return QStringLiteral("--from belongs to convert");
    if (options.paths.isEmpty())
        return QStringLiteral("no path given");
    return {};
}

// Runs `work` for every index on all cores; the filter calls themselves are serialised by the
// engine, so the threads overlap reading files with guessing.
void forEachInParallel(int count, const std::function<void(int)>& work,
                       int threads = QThread::idealThreadCount())
{
    threads = qBound(1, threads, qMax(1, count));
    std::atomic<int> next{0};
    auto run = [&] {
        for (int i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(run);
    run();
    for (std::thread& thread : pool)
        thread.join();
}

// An ASCII file is already valid in every code that extends ASCII.
bool isInCode(ECharacterCode detected, ECharacterCode target)
{
    if (detected == target)
        return true;
    return detected == ECharacterCode::ASCII && target != ECharacterCode::UTF16LE &&
           target != ECharacterCode::UTF16BE;
}

// The line feeds a file uses, as "LF", "CRLF", "CR" joined by '+', in that order.
QByteArray lineFeedsOf(const LineFeedCounts& counts)
{
    QByteArrayList found;
    if (counts.lf)
        found << "LF";
    if (counts.crlf)
        found << "CRLF";
    if (counts.cr)
        found << "CR";
    return found.join('+');
}

int runDetect(const QStringList& files)
{
    std::vector<Detection> found(static_cast<size_t>(files.size()));
    forEachInParallel(files.size(), [&](int i) { found[static_cast<size_t>(i)] = detectFile(files[i]); });
    for (int i = 0; i < files.size(); ++i)
        printLine(files[i], detectionText(found[static_cast<size_t>(i)]));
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
    forEachInParallel(files.size(), [&](int i) {
        const Detection d = detectFile(files[i]);
        const QByteArray lineFeeds = options.lineFeed ? lineFeedsOf(d.lineFeeds) : QByteArray();
        const bool lineFeedsDiffer = !lineFeeds.isEmpty() && lineFeeds != wantedLineFeed;
        // Uncertain and unknown files cannot be vouched for, even when the guess is the target.
        if (!isInCode(d.code, target) || !d.certain || lineFeedsDiffer)
            findings[static_cast<size_t>(i)] =
                detectionText(d) + (lineFeedsDiffer ? '\t' + lineFeeds : QByteArray());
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
    // Without --lf the filter gets no line-feed option and keeps the file's line feeds.
    const ELineFeedCode lineFeed = options.lineFeed.value_or(static_cast<ELineFeedCode>(-1));
    std::vector<QString> reasons(static_cast<size_t>(files.size()));
    std::vector<char> converted(static_cast<size_t>(files.size()));
    // Each rewrite waits for the disk to hold the new file before it replaces the old one;
    // several files at once keep those waits from adding up.
    const int threads = qMax(8, QThread::idealThreadCount());
    forEachInParallel(
        files.size(),
        [&](int i) {
            const auto k = static_cast<size_t>(i);
            const ConversionResult r =
                convertFile(files[i], ConversionRequest{*options.code, lineFeed, options.bom, options.from});
            converted[k] = r.ok();
            reasons[k] = r.reason();
        },
        threads);
    int refused = 0;
    for (int i = 0; i < files.size(); ++i) {
        const auto k = static_cast<size_t>(i);
        if (converted[k]) {
            printLine(files[i], "converted");
        } else {
            printLine(files[i], "refused: " + reasons[k].toUtf8());
            ++refused;
        }
    }
    return refused > 0 ? 1 : 0;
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
