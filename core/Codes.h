#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace Codes {
Q_NAMESPACE

// The values 0 to 5 and UNKNOWN are the numbers the kanji filter reports; ASCII is ours. UNKNOWN
// (text in none of the codes, or binary) is only ever detected, never a target.
enum class ECharacterCode : int {
    SJIS = 0,
    EUC = 1,
    JIS = 2,
    UTF8 = 3,
    UTF16LE = 4,
    UTF16BE = 5,
    UNKNOWN = 9,
    ASCII = 10
};
Q_ENUM_NS(ECharacterCode)

// KEEP is no line feed: the choice that leaves each file's line feeds as they are.
enum class ELineFeedCode : int { LF = 0, CRLF = 1, CR = 2, KEEP = -1 };
Q_ENUM_NS(ELineFeedCode)

// What a conversion does with a file's byte-order mark: keeps each file's as it is, gives every
// file one, or leaves every file without. A code without a BOM form never gets one.
enum class EBomChoice : int { Keep, Add, Remove };
Q_ENUM_NS(EBomChoice)

} // namespace Codes

using Codes::EBomChoice;
using Codes::ECharacterCode;
using Codes::ELineFeedCode;

// Whether a file that `had` a BOM has one after a conversion that makes this choice.
inline bool bomAfter(EBomChoice choice, bool had)
{
    return choice == EBomChoice::Keep ? had : choice == EBomChoice::Add;
}

// The name of ELineFeedCode::KEEP in the settings and on the command line.
QString keepLineFeedsName();

// Names of the codes a file can be converted to or read in (UNKNOWN is not one).
QStringList characterCodeNames();
QStringList lineFeedCodeNames();
std::optional<ECharacterCode> characterCodeFromName(const QString& name);
std::optional<ELineFeedCode> lineFeedCodeFromName(const QString& name);

// A number outside the seven codes shows as itself.
QString characterCodeDisplayName(ECharacterCode code);
// "Shift_JIS", "EUC-JP", "ISO-2022-JP", "UTF-8", "UTF-16LE", "UTF-16BE", "ASCII"; else "UNKNOWN".
QString characterCodeStandardName(ECharacterCode code);
// One of those names, whatever its letter case; UNKNOWN is none.
std::optional<ECharacterCode> characterCodeFromStandardName(const QString& name);
