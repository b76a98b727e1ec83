/*
 * Turns character and line feed codes into names and back. Two kinds of name are kept apart: enum
 * keys such as "UTF8", read from Qt's meta-object, and names such as "UTF-8", held in a table
 * here. A name that matches nothing gives an empty optional. UNKNOWN is filtered out of both the
 * key list and the key lookup, so it cannot be picked by name.
 */
#include "core/Codes.h"

#include <QMetaEnum>

namespace {

// The one table of code names: the usual name, and the one the window shows.
struct CodeName
{
    ECharacterCode code;
    const char* standard;
    const char* display;
};

const CodeName codeNames[] = {
    {ECharacterCode::SJIS, "Shift_JIS", "Shift JIS"},    {ECharacterCode::EUC, "EUC-JP", "EUC-JP"},
    {ECharacterCode::JIS, "ISO-2022-JP", "ISO-2022-JP"}, {ECharacterCode::UTF8, "UTF-8", "UTF-8"},
    {ECharacterCode::UTF16LE, "UTF-16LE", "UTF-16LE"},   {ECharacterCode::UTF16BE, "UTF-16BE", "UTF-16BE"},
    {ECharacterCode::ASCII, "ASCII", "ASCII"},
};

const CodeName* nameOf(ECharacterCode code)
{
    for (const CodeName& name : codeNames) {
        if (name.code == code)
            return &name;
    }
    return nullptr;
}

// Keys come in the order the enum declares them: SJIS heads the character codes, LF the line
// feeds.
template <typename E> QStringList namesOf()
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    QStringList names;
    for (int i = 0; i < meta.keyCount(); ++i)
        names << QString::fromLatin1(meta.key(i));
    return names;
}

template <typename E> std::optional<E> fromName(const QString& name)
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    const QByteArray key = name.toUtf8();
    // Comparing the keys keeps an unknown name apart from KEEP, whose value -1 is also what
    // QMetaEnum::keyToValue returns on failure. Letter case counts: "utf8" finds nothing.
    for (int i = 0; i < meta.keyCount(); ++i) {
        if (key == meta.key(i))
            return static_cast<E>(meta.value(i));
    }
    return std::nullopt;
}

} // namespace

QStringList characterCodeNames()
{
    QStringList names = namesOf<ECharacterCode>();
    names.removeAll(QStringLiteral("UNKNOWN"));
    return names;
}

QStringList lineFeedCodeNames()
{
    QStringList names = namesOf<ELineFeedCode>();
    names.removeAll(keepLineFeedsName());
    return names;
}

QString keepLineFeedsName()
{
    return QString::fromLatin1(QMetaEnum::fromType<ELineFeedCode>().valueToKey(int(ELineFeedCode::KEEP)));
}

std::optional<ECharacterCode> characterCodeFromName(const QString& name)
{
    const std::optional<ECharacterCode> code = fromName<ECharacterCode>(name);
    if (code == ECharacterCode::UNKNOWN)
        return std::nullopt;
    return code;
}

std::optional<ELineFeedCode> lineFeedCodeFromName(const QString& name)
{
    // KEEP is accepted here, although lineFeedCodeNames leaves it out.
    return fromName<ELineFeedCode>(name);
}

QString characterCodeDisplayName(ECharacterCode code)
{
    // UNKNOWN has no row in the table; without this case it would show as its number, 9.
    if (code == ECharacterCode::UNKNOWN)
        return QStringLiteral("不明");
    const CodeName* name = nameOf(code);
    return name ? QString::fromUtf8(name->display) : QString::number(static_cast<int>(code));
}

QString characterCodeStandardName(ECharacterCode code)
{
    const CodeName* name = nameOf(code);
    return name ? QString::fromLatin1(name->standard) : QStringLiteral("UNKNOWN");
}

std::optional<ECharacterCode> characterCodeFromStandardName(const QString& name)
{
    for (const CodeName& row : codeNames) {
        if (name.compare(QLatin1String(row.standard), Qt::CaseInsensitive) == 0)
            return row.code;
    }
    return std::nullopt;
}
