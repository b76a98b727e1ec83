/*
 * Checks or converts files against what their .editorconfig rules ask, so the target may differ
 * from file to file. Both entry points first look up the wanted forms in parallel, filling slots
 * by index, and then go through the files in list order on the calling thread. Checking compares
 * the wanted form with the detected one; converting turns it into a request for each job and runs
 * the jobs together under one journal. Output goes only through the printers passed in.
 */
#include "cli/EditorConfigCommands.h"

#include "cli/CodeNames.h"
#include "cli/Reasons.h"
#include "cli/RunCommands.h"
#include "core/Config.h"
#include "engine/Encoding.h"
#include "jobs/ConvertRun.h"
#include "jobs/Parallel.h"
#include "jobs/RunJournal.h"
#include "rules/EditorConfig.h"

#include <QMetaEnum>

#include <cstdio>
#include <vector>

namespace {

QByteArray keyOf(ECharacterCode code)
{
    // A value without an enumerator has a null key, which becomes an empty array.
    return QMetaEnum::fromType<ECharacterCode>().valueToKey(static_cast<int>(code));
}

QByteArray keyOf(ELineFeedCode lineFeed)
{
    return QMetaEnum::fromType<ELineFeedCode>().valueToKey(static_cast<int>(lineFeed));
}

// The .editorconfig's own words for what it asks.
QByteArray askedText(const WantedForm& wanted)
{
    QByteArrayList parts;
    // A charset kept as plain text takes precedence over code, so it is shown exactly as it was
    // asked for.
    if (!wanted.otherCharset.isEmpty()) {
        parts << wanted.otherCharset.toUtf8();
    } else if (wanted.code) {
        // UTF-8 is the one code whose BOM is part of its charset name. For the others a dash goes
        // in after the third letter: UTF16LE becomes utf16le, then utf-16le.
        if (*wanted.code == ECharacterCode::UTF8)
            parts << (wanted.bom.value_or(false) ? "utf-8-bom" : "utf-8");
        else
            parts << keyOf(*wanted.code).toLower().insert(3, '-');
    }
    if (wanted.lineFeed)
        parts << keyOf(*wanted.lineFeed).toLower();
    return parts.join(',');
}

// What the file is, in the parts the .editorconfig asks about.
QByteArray foundText(const WantedForm& wanted, const Detection& d)
{
    QByteArrayList parts;
    // Parts come in the same order and under the same conditions as in askedText, so the two
    // fields can be compared piece by piece. An uncertain UTF8 file with a BOM reads UTF8?+BOM.
    if (wanted.code || !wanted.otherCharset.isEmpty())
        parts << keyOf(d.code) + (d.certain ? "" : "?") + (d.bom ? "+BOM" : "");
    if (wanted.lineFeed) {
        const QByteArray found = lineFeedsOf(d.lineFeeds);
        parts << (found.isEmpty() ? QByteArray("none") : found);
    }
    return parts.join(',');
}

} // namespace

int checkByEditorConfig(const QStringList& files, const LinePrinter& line, const ProblemPrinter& problem)
{
    std::vector<QByteArray> findings(static_cast<size_t>(files.size()));
    // The elements start as zero, and a file that is asked nothing keeps that value. The loop
    // below takes it for None, so None has to be the enumerator with value 0.
    std::vector<EFileRefusal> refusals(static_cast<size_t>(files.size()));
    forEachIndex(files.size(), detectionWidth(), [&](int i) {
        const WantedForm wanted = editorConfigOf(files[i]);
        // Returns before detection, so a file without any rule is not examined and cannot be
        // listed as unreadable.
        if (!wanted.asksAnything())
            return;
        const Detection d = detectFile(files[i]);
        refusals[static_cast<size_t>(i)] = d.unreadable;
        // The tab makes every finding non-empty, so an empty one below means that nothing differs.
        if (d.unreadable == EFileRefusal::None && differsFrom(wanted, d))
            findings[static_cast<size_t>(i)] = foundText(wanted, d) + '\t' + askedText(wanted);
    });
    int listed = 0;
    for (int i = 0; i < files.size(); ++i) {
        if (refusals[static_cast<size_t>(i)] != EFileRefusal::None) {
            problem(files[i], refusalText(refusals[static_cast<size_t>(i)]));
            ++listed;
        } else if (!findings[static_cast<size_t>(i)].isEmpty()) {
            line(files[i], findings[static_cast<size_t>(i)]);
            ++listed;
        }
    }
    return listed > 0 ? 1 : 0;
}

int convertByEditorConfig(const QStringList& files, const QHash<QString, QString>& roots,
                          std::optional<ECharacterCode> from, const LinePrinter& line,
                          const ProblemPrinter& problem)
{
    std::vector<WantedForm> wanted(static_cast<size_t>(files.size()));
    std::vector<Detection> found(static_cast<size_t>(files.size()));
    forEachIndex(files.size(), detectionWidth(), [&](int i) {
        WantedForm& w = wanted[static_cast<size_t>(i)];
        w = editorConfigOf(files[i]);
        // Only the line feeds asked: the file keeps its own code, which takes a look at it.
        if (!w.code && w.lineFeed && !from)
            found[static_cast<size_t>(i)] = detectFile(files[i]);
    });
    int refused = 0;
    QVector<ConvertJob> jobs;
    for (int i = 0; i < files.size(); ++i) {
        const QString& file = files[i];
        const WantedForm& w = wanted[static_cast<size_t>(i)];
        // Comes before the refusals, so a file in an ignored folder never counts as refused,
        // whatever its .editorconfig asks.
        if (gConfig.isInIgnoredFolder(file)) {
            line(file, "skipped: in an ignored folder");
            continue;
        }
        if (!w.asksAnything()) {
            line(file, "skipped: its .editorconfig asks nothing of it");
            continue;
        }
        if (!w.otherCharset.isEmpty()) {
            problem(file, QStringLiteral("refused: .editorconfig asks for %1, a code ruvex does not handle")
                              .arg(w.otherCharset));
            ++refused;
            continue;
        }
        // Empty when no code can be settled for the file; it is then refused here and never
        // becomes a job.
        const std::optional<FileTarget> target = targetOf(w, found[static_cast<size_t>(i)], from);
        if (!target) {
            problem(file, QStringLiteral("refused: ") + refusalText(ERefusal::UnknownCode));
            ++refused;
            continue;
        }
        ConvertJob job{file, -1, -1, from, {}, roots.value(file)};
        // Each job carries its own request, which is why settings below gets only the journal and
        // no common target.
        job.request = ConversionRequest{target->code, target->lineFeed, target->bom, from, {}};
        jobs.append(job);
    }
    // The originals are kept before any file is rewritten, or nothing is converted.
    const std::unique_ptr<RunJournal> journal = beginConvertJournal(jobs);
    if (!journal)
        return 1;
    ConvertSettings settings;
    // The journal is declared before run and so is destroyed after it, which keeps this bare
    // pointer valid.
    settings.journal = journal.get();
    ConvertRun run(jobs, settings);
    const ConvertSummary summary = run.exec();
    // Printed after the whole run, in contrast to runConvert. The results cover only the jobs, so
    // the path comes from the result and not from files.
    for (const ConvertResult& result : run.results()) {
        if (result.outcome == EConvertOutcome::Converted)
            line(result.path, "converted");
        else if (result.outcome == EConvertOutcome::Unchanged)
            line(result.path, "unchanged");
        else
            problem(result.path, QStringLiteral("refused: ") + reasonText(result));
    }
    // Files refused above never became jobs, so the sum counts none twice.
    return refused + summary.refused > 0 ? 1 : 0;
}
