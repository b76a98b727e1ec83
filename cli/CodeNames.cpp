/*
 * Turns typed words into character and line feed codes by trying name tables in turn, and turns
 * line feed counts back into text.
 */
#include "cli/CodeNames.h"

#include <QHash>

std::optional<ECharacterCode> codeFromArgument(const QString& word)
{
    // Keys must be lower case, since the lookup uses the lowered word: "CP932" is found as
    // "cp932".
    static const QHash<QString, ECharacterCode> aliases = {
        {QStringLiteral("shift-jis"), ECharacterCode::SJIS},
        {QStringLiteral("shiftjis"), ECharacterCode::SJIS},
        {QStringLiteral("cp932"), ECharacterCode::SJIS},
        {QStringLiteral("ms932"), ECharacterCode::SJIS},
        {QStringLiteral("windows-31j"), ECharacterCode::SJIS},
        {QStringLiteral("euc_jp"), ECharacterCode::EUC},
        {QStringLiteral("eucjp"), ECharacterCode::EUC},
        {QStringLiteral("iso2022jp"), ECharacterCode::JIS},
        {QStringLiteral("us-ascii"), ECharacterCode::ASCII},
    };
    const QString lower = word.toLower();
    const auto alias = aliases.constFind(lower);
    if (alias != aliases.constEnd())
        return *alias;
    if (const std::optional<ECharacterCode> code = characterCodeFromStandardName(word))
        return code;
    // Last resort, so its result, empty or not, is the answer; "sjis" is looked up as "SJIS".
    return characterCodeFromName(lower.toUpper());
}

std::optional<ELineFeedCode> lineFeedFromArgument(const QString& word)
{
    return lineFeedCodeFromName(word.toUpper());
}

QByteArray lineFeedsOf(const LineFeedCounts& counts)
{
    QByteArrayList found;
    if (counts.lf)
        found << "LF";
    if (counts.crlf)
        found << "CRLF";
    if (counts.cr)
        found << "CR";
    // Counts of LF 3 and CR 1 give "LF+CR"; all zero gives an empty array.
    return found.join('+');
}
