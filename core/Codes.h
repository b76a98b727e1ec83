#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace Codes {
Q_NAMESPACE

// The values 0 to 5 are the numbers the kanji filter reports; ASCII is ours.
enum class ECharacterCode : int {
    SJIS = 0,
    EUC = 1,
    JIS = 2,
    UTF8 = 3,
    UTF16LE = 4,
    UTF16BE = 5,
    ASCII = 10
};
Q_ENUM_NS(ECharacterCode)

enum class ELineFeedCode : int { LF = 0, CRLF = 1, CR = 2 };
Q_ENUM_NS(ELineFeedCode)

} // namespace Codes

using Codes::ECharacterCode;
using Codes::ELineFeedCode;

QStringList characterCodeNames();
QStringList lineFeedCodeNames();
std::optional<ECharacterCode> characterCodeFromName(const QString& name);
std::optional<ELineFeedCode> lineFeedCodeFromName(const QString& name);

// A number outside the seven codes shows as itself.
QString characterCodeDisplayName(ECharacterCode code);
