#include "cli/CodeNames.h"

#include <QHash>

std::optional<ECharacterCode> codeFromArgument(const QString& word)
{
    static const QHash<QString, ECharacterCode> aliases = {
        {QStringLiteral("shift_jis"), ECharacterCode::SJIS},
        {QStringLiteral("shift-jis"), ECharacterCode::SJIS},
        {QStringLiteral("shiftjis"), ECharacterCode::SJIS},
        {QStringLiteral("cp932"), ECharacterCode::SJIS},
        {QStringLiteral("ms932"), ECharacterCode::SJIS},
        {QStringLiteral("windows-31j"), ECharacterCode::SJIS},
        {QStringLiteral("euc-jp"), ECharacterCode::EUC},
        {QStringLiteral("euc_jp"), ECharacterCode::EUC},
        {QStringLiteral("eucjp"), ECharacterCode::EUC},
        {QStringLiteral("iso-2022-jp"), ECharacterCode::JIS},
        {QStringLiteral("iso2022jp"), ECharacterCode::JIS},
        {QStringLiteral("utf-8"), ECharacterCode::UTF8},
        {QStringLiteral("utf-16le"), ECharacterCode::UTF16LE},
        {QStringLiteral("utf-16be"), ECharacterCode::UTF16BE},
        {QStringLiteral("us-ascii"), ECharacterCode::ASCII},
    };
    const QString lower = word.toLower();
    const auto alias = aliases.constFind(lower);
    if (alias != aliases.constEnd())
        return *alias;
    return characterCodeFromName(lower.toUpper());
}

std::optional<ELineFeedCode> lineFeedFromArgument(const QString& word)
{
    return lineFeedCodeFromName(word.toUpper());
}
