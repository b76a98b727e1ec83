#include "tree/NaturalOrder.h"

namespace {

// Longer digit runs still sort, only by their text beyond this width.
constexpr int digitWidth = 20;
const char zeros[] = "00000000000000000000";
static_assert(sizeof(zeros) == digitWidth + 1, "a zero for each padded digit");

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
            key.append(QLatin1String(zeros, digitWidth - length));
        key.append(QStringView(folded).mid(start, length));
        i = end;
    }
    return key;
}
