/*
 * Searches a string of compiler options for those that set the source encoding and keeps the last
 * one.
 */
#include "projects/SourceReading.h"

#include <QRegularExpression>

SourceReading readingOfOptions(const QString& options)
{
    // An option starts a word, or follows the ':' or ';' of a generator expression or list, or a
    // quote.
    static const QRegularExpression option(
        QStringLiteral(R"((?:^|[\s;:>"'])[/-](utf-8|source-charset:([^\s;>"']+))(?=$|[\s;>"']))"),
        QRegularExpression::CaseInsensitiveOption);
    SourceReading reading;
    // The separator behind an option is only looked at, not consumed, so the one space in "/utf-8
    // /source-charset:.932" ends the first option and begins the second.
    QRegularExpressionMatchIterator it = option.globalMatch(options);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString charset = m.captured(2);
        // No captured charset means /utf-8 itself.
        if (charset.isEmpty() || charset.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0 ||
            charset == QLatin1String(".65001")) {
            reading = SourceReading{ESourceReading::Utf8, {}, EUndetermined::None};
        } else {
            reading = SourceReading{ESourceReading::NamedCodePage, charset, EUndetermined::None};
        }
    }
    return reading;
}
