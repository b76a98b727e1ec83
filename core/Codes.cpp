#include "core/Codes.h"

#include <QMetaEnum>

namespace {

const QStringList displayNames = {QStringLiteral("Shift JIS"),   QStringLiteral("EUC-JP"),
                                  QStringLiteral("ISO-2022-JP"), QStringLiteral("UTF-8"),
                                  QStringLiteral("UTF-16LE"),    QStringLiteral("UTF-16BE"),
                                  QStringLiteral("ASCII")};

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
    return namesOf<ELineFeedCode>();
}

QString keepLineFeedsName()
{
    return QStringLiteral("KEEP");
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
    return fromName<ELineFeedCode>(name);
}

QString characterCodeDisplayName(ECharacterCode code)
{
    const int value = static_cast<int>(code);
    if (code == ECharacterCode::ASCII)
        return displayNames.at(6);
    if (code == ECharacterCode::UNKNOWN)
        return QStringLiteral("不明");
    if (value >= 0 && value <= 5)
        return displayNames.at(value);
    return QString::number(value);
}
