/*
 * Turns typed text into single suffixes and, building on that, finds the ones a given list lacks;
 * both results keep the order typed.
 */
#include "dialogs/SuffixEntry.h"

#include "core/Config.h"

#include <QRegularExpression>

QStringList suffixesOfEntry(const QString& typed)
{
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    QStringList suffixes;
    for (QString part : typed.split(separators, Qt::SkipEmptyParts)) {
        // Takes off every leading dot: "..txt" gives "txt", and a lone "." ends up empty and is
        // skipped below.
        while (part.startsWith(QLatin1Char('.')))
            part.remove(0, 1);
        if (!part.isEmpty() && Config::isPlainSuffix(part) && !suffixes.contains(part, Qt::CaseInsensitive))
            suffixes << part;
    }
    return suffixes;
}

QStringList unregisteredSuffixes(const QString& typed, const QStringList& registered)
{
    QStringList fresh;
    for (const QString& suffix : suffixesOfEntry(typed)) {
        if (!registered.contains(suffix, Qt::CaseInsensitive))
            fresh << suffix;
    }
    return fresh;
}
