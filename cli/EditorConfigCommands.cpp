/*
 * Compares files with what their .editorconfig asks and prints those that differ or cannot be
 * read. Detection runs in parallel and only fills result slots; printing follows on the calling
 * thread, so output keeps the order of the file list. The two text helpers describe the same
 * aspects, so the found and asked columns can be compared part by part.
 */
#include "cli/EditorConfigCommands.h"

#include "cli/CodeNames.h"
#include "cli/Reasons.h"
#include "engine/Encoding.h"
#include "jobs/Parallel.h"
#include "rules/EditorConfig.h"

#include <QMetaEnum>

#include <cstdio>
#include <new>
#include <vector>

namespace {

QByteArray keyOf(ECharacterCode code)
{
    // A value that has no key in the enum gives an empty name.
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
    if (!wanted.otherCharset.isEmpty()) {
        parts << wanted.otherCharset.toUtf8();
    } else if (wanted.code) {
        // An unset BOM wish prints as plain utf-8. For other codes a hyphen goes in after the
        // third letter, so a key UTF16LE would become utf-16le.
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
    // An uncertain SJIS reads "SJIS?", and UTF8 with a BOM reads "UTF8+BOM".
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
    // Sized before the parallel work starts: a worker writes only at its own index, so no lock is
    // needed and nothing reallocates.
    std::vector<QByteArray> findings(static_cast<size_t>(files.size()));
    std::vector<EFileRefusal> refusals(static_cast<size_t>(files.size()));
    forEachIndex(files.size(), detectionWidth(), [&](int i) {
        // Memory running out for one file refuses that file; the others are checked.
        try {
            const WantedForm wanted = editorConfigOf(files[i]);
            if (!wanted.asksAnything())
                return;
            const Detection d = detectFile(files[i]);
            refusals[static_cast<size_t>(i)] = d.unreadable;
            if (d.unreadable == EFileRefusal::None && differsFrom(wanted, d))
                findings[static_cast<size_t>(i)] = foundText(wanted, d) + '\t' + askedText(wanted);
        } catch (const std::bad_alloc&) {
            refusals[static_cast<size_t>(i)] = EFileRefusal::NoMemory;
        }
    });
    int listed = 0;
    // Reads the slots without a lock, so the parallel loop must have finished by now. A refused
    // file counts as listed too and makes the exit code 1.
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
