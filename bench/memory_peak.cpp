// Peak memory of converting one large file of each kind, as a ratio to the file's size, and of a
// run of several such files on the pool under a byte budget. Each case runs in a process of its
// own, as a peak cannot be reset: the ratio is (peak RSS - peak before the conversion) / size.
// Usage: memory_peak [SIZE_MIB]   (default 64; the largest convertible file is 500 MiB)
#include "engine/Encoding.h"
#include "engine/Preview.h"
#include "jobs/ConvertRun.h"
#include "jobs/Parallel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The process's own peak (VmHWM): getrusage's keeps the parent's across fork and exec.
qint64 peakBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

struct Case
{
    const char* name;
    // What the file holds, in UTF-8 (converted to `code` when written), repeated to the size.
    QByteArray line;
    ECharacterCode code;
    // Bytes as they are, not converted (half-width katakana in Shift_JIS, lone CRs).
    bool raw;
    ECharacterCode target;
    ELineFeedCode lineFeed;
    bool bom;
    // "convert", "preview", "detect", or "pool" (four files on the pool, the budget two files' size).
    const char* how;
};

const ELineFeedCode keep = ELineFeedCode::KEEP;

QList<Case> cases()
{
    const QByteArray japanese = QByteArray("日本語の文章です。漢字とかなが混じる。\n");
    const QByteArray halfWidth = QByteArray(40, '\xB1') + '\n'; // ｱ in Shift_JIS
    const QByteArray hazardLine = QByteArray("\"\x95\x5c// \x95\x5c\n");
    return {
        {"CR-only text to UTF-16LE CRLF", "a\r", ECharacterCode::ASCII, true, ECharacterCode::UTF16LE,
         ELineFeedCode::CRLF, false, "convert"},
        {"lone CRs to UTF-16LE CRLF", "\r", ECharacterCode::ASCII, true, ECharacterCode::UTF16LE,
         ELineFeedCode::CRLF, true, "convert"},
        {"half-width kana SJIS to UTF-8 CRLF", halfWidth, ECharacterCode::SJIS, true, ECharacterCode::UTF8,
         ELineFeedCode::CRLF, false, "convert"},
        {"UTF-8 Japanese to Shift_JIS", japanese, ECharacterCode::UTF8, false, ECharacterCode::SJIS,
         ELineFeedCode::LF, false, "convert"},
        {"EUC-JP to UTF-16BE with BOM", japanese, ECharacterCode::EUC, false, ECharacterCode::UTF16BE, keep,
         true, "convert"},
        {"UTF-8 already as asked (unchanged)", japanese, ECharacterCode::UTF8, false, ECharacterCode::UTF8,
         ELineFeedCode::LF, false, "convert"},
        {"UTF-8, one character SJIS lacks at the end", japanese, ECharacterCode::UTF8, false,
         ECharacterCode::SJIS, ELineFeedCode::LF, false, "convert"},
        {"preview: CR-only text to UTF-16LE CRLF", "a\r", ECharacterCode::ASCII, true,
         ECharacterCode::UTF16LE, ELineFeedCode::CRLF, false, "preview"},
        {"preview: CR-only text to Shift_JIS CRLF", "a\r", ECharacterCode::ASCII, true, ECharacterCode::SJIS,
         ELineFeedCode::CRLF, false, "preview"},
        {"4 files on the pool, budget 2 files", "a\r", ECharacterCode::ASCII, true, ECharacterCode::UTF16LE,
         ELineFeedCode::CRLF, false, "pool"},
        // Two 0x5C hazards a line, a literal and a comment line's end, in a C++ file.
        {"detect: SJIS dense with 0x5C hazards", hazardLine, ECharacterCode::SJIS, true, ECharacterCode::UTF8,
         ELineFeedCode::LF, false, "detect"},
        {"preview: SJIS dense with 0x5C hazards to UTF-8", hazardLine, ECharacterCode::SJIS, true,
         ECharacterCode::UTF8, ELineFeedCode::LF, false, "preview"},
    };
}

QByteArray contents(const Case& c, qint64 size, bool lastUnholdable)
{
    QByteArray line = c.line;
    if (!c.raw) {
        QByteArray encoded;
        convertBytes(c.line, c.code, keep, false, encoded);
        line = encoded;
    }
    QByteArray bytes;
    bytes.reserve(int(size + line.size()));
    while (bytes.size() + line.size() <= size)
        bytes += line;
    if (lastUnholdable)
        bytes += "\xF0\x9F\x98\x80\n"; // 😀
    return bytes;
}

ConversionRequest requestOf(const Case& c)
{
    ConversionRequest request{
        c.target, c.lineFeed, c.bom ? EBomChoice::Add : EBomChoice::Remove, std::nullopt, {}};
    return request;
}

// In the child: converts and prints "before peak" in bytes.
int measure(int index, const QStringList& paths)
{
    const Case c = cases().at(index);
    const qint64 before = peakBytes();
    if (qstrcmp(c.how, "pool") == 0) {
        QVector<ConvertJob> jobs;
        for (const QString& path : paths)
            jobs.append(ConvertJob{path, -1, -1, std::nullopt, requestOf(c), {}});
        conversionBudget().setLimit(2 * QFileInfo(paths.first()).size());
        ConvertRun run(jobs, ConvertSettings{});
        run.exec();
    } else if (qstrcmp(c.how, "preview") == 0) {
        previewFile(paths.first(), requestOf(c));
    } else if (qstrcmp(c.how, "detect") == 0) {
        const Detection d = detectFile(paths.first());
        std::fprintf(stderr, "%s: %d hazards listed, %d more\n", c.name, d.hazards.size(), d.hazardsNotListed);
    } else {
        const ConversionResult r = convertFile(paths.first(), requestOf(c));
        std::fprintf(stderr, "%s: %s\n", c.name,
                     r.ok() ? (r.unchanged ? "unchanged" : "converted") : "refused");
    }
    std::printf("%lld %lld\n", before, peakBytes());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == QLatin1String("--child"))
        return measure(args.at(2).toInt(), args.mid(3));
    const qint64 size = (args.size() > 1 ? args.at(1).toLongLong() : 64) * 1024 * 1024;
    QTemporaryDir dir;
    const QList<Case> all = cases();
    std::printf("%-46s %10s %12s %12s %7s\n", "kind", "file MiB", "peak MiB", "growth MiB", "ratio");
    for (int i = 0; i < all.size(); ++i) {
        const Case& c = all.at(i);
        const QString unholdable = QString::fromUtf8(c.name);
        const QByteArray bytes = contents(c, size, unholdable.contains(QLatin1String("lacks")));
        QStringList paths;
        for (int n = 0; n < (qstrcmp(c.how, "pool") == 0 ? 4 : 1); ++n) {
            const QString path = dir.filePath(QStringLiteral("case%1-%2.%3")
                                                  .arg(i)
                                                  .arg(n)
                                                  .arg(unholdable.contains(QLatin1String("hazard")) ? "cpp" : "txt"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return 1;
            paths << path;
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(app.applicationFilePath(),
                    QStringList{QStringLiteral("--child"), QString::number(i)} + paths);
        child.waitForFinished(-1);
        const QList<QByteArray> numbers = child.readAllStandardOutput().trimmed().split(' ');
        if (numbers.size() != 2)
            return 1;
        const double before = numbers.at(0).toDouble();
        const double peak = numbers.at(1).toDouble();
        const double mib = 1024.0 * 1024.0;
        std::printf("%-46s %10.1f %12.1f %12.1f %7.2f\n", c.name, bytes.size() / mib, peak / mib,
                    (peak - before) / mib, (peak - before) / bytes.size());
        for (const QString& path : paths)
            QFile::remove(path);
    }
    return 0;
}
