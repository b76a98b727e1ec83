#include "tree/NaturalOrder.h"

namespace {

// Longer digit runs still sort, only by their text beyond this width.
constexpr int digitWidth = 20;

} // namespace

QString naturalSortKey(const QString& name)
{
    const QString folded = name.toCaseFolded();
    QString key;
    key.reserve(folded.size() + digitWidth);
    for (int i = 0; i < folded.size();) {
        if (!folded.at(i).isDigit()) {
            key.append(folded.at(i++));
            continue;
        }
        int end = i;
        while (end < folded.size() && folded.at(end).isDigit())
            ++end;
        // Leading zeros first go, then the number is padded to one width.
        int start = i;
        while (start + 1 < end && folded.at(start) == QLatin1Char('0'))
            ++start;
        const int length = end - start;
        if (length < digitWidth)
            key.append(QString(digitWidth - length, QLatin1Char('0')));
        key.append(QStringView(folded).mid(start, length));
        i = end;
    }
    return key;
}
