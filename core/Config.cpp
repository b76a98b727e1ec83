#include "core/Config.h"

#include "lib/FileUtil.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

Config gConfig;

namespace {

bool readTwoNumbers(const QJsonValue& value, int& first, int& second)
{
    if (value.isNull())
        return false;
    const QStringList pieces = value.toString().split(QLatin1Char(' '));
    if (pieces.size() != 2)
        return false;
    first = pieces[0].toInt();
    second = pieces[1].toInt();
    return true;
}

QPoint readPoint(const QJsonValue& value)
{
    int x = 0, y = 0;
    return readTwoNumbers(value, x, y) ? QPoint(x, y) : QPoint(0, 0);
}

QSize readSize(const QJsonValue& value)
{
    int width = 0, height = 0;
    return readTwoNumbers(value, width, height) ? QSize(width, height) : QSize(100, 100);
}

int readInt(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (number != std::floor(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

QStringList readStrings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& element : value.toArray())
        list << element.toString();
    return list;
}

QString twoNumbers(int first, int second)
{
    return QStringLiteral("%1 %2").arg(first).arg(second);
}

} // namespace

QString Config::fileName()
{
    return QCoreApplication::applicationName() + QStringLiteral(".json");
}

void Config::load()
{
    Config& c = gConfig;
    readJsonFile(fileName(), [&](const QJsonObject& o) {
        c.pos = readPoint(o.value(QLatin1String("pos")));
        c.size = readSize(o.value(QLatin1String("size")));
        c.ignoreFlag = o.value(QLatin1String("ignoreFlag")).toBool(false);
        c.ignoreAsciiFlag = o.value(QLatin1String("ignoreAsciiFlag")).toBool(false);
        c.BOM = o.value(QLatin1String("BOM")).toBool(false);
        c.lastConfigRow = readInt(o.value(QLatin1String("lastConfigRow")));
        c.ignorePaths = readStrings(o.value(QLatin1String("ignorePaths")));
        c.characterCode = o.value(QLatin1String("characterCode")).toString();
        c.lineFeedCode = o.value(QLatin1String("lineFeedCode")).toString();
        c.fileTreeHeader = o.value(QLatin1String("fileTreeHeader")).toString();
        c.suffixes = readStrings(o.value(QLatin1String("suffixes")));
        c.lastInput = readStrings(o.value(QLatin1String("lastInput")));
    });
    if (c.suffixes.isEmpty())
        c.suffixes = QStringList{QStringLiteral("cpp"), QStringLiteral("h"), QStringLiteral("cs"),
                                 QStringLiteral("cc")};
    if (c.characterCode.isEmpty())
        c.characterCode = QStringLiteral("UTF8");
    sortNatural(c.suffixes);
    sortNatural(c.ignorePaths);
}

bool Config::save()
{
    const Config& c = gConfig;
    return writeJsonFile(fileName(), [&](QJsonObject& o) {
        o.insert(QLatin1String("pos"), twoNumbers(c.pos.x(), c.pos.y()));
        o.insert(QLatin1String("size"), twoNumbers(c.size.width(), c.size.height()));
        o.insert(QLatin1String("ignoreFlag"), c.ignoreFlag);
        o.insert(QLatin1String("ignoreAsciiFlag"), c.ignoreAsciiFlag);
        o.insert(QLatin1String("BOM"), c.BOM);
        o.insert(QLatin1String("lastConfigRow"), c.lastConfigRow);
        o.insert(QLatin1String("ignorePaths"), QJsonArray::fromStringList(c.ignorePaths));
        o.insert(QLatin1String("characterCode"), c.characterCode);
        o.insert(QLatin1String("lineFeedCode"), c.lineFeedCode);
        o.insert(QLatin1String("fileTreeHeader"), c.fileTreeHeader);
        o.insert(QLatin1String("suffixes"), QJsonArray::fromStringList(c.suffixes));
        o.insert(QLatin1String("lastInput"), QJsonArray::fromStringList(c.lastInput));
    });
}

void Config::configChanged()
{
    save();
}

void Config::addIgnorePath(const QString& path)
{
    if (ignorePaths.contains(path))
        return;
    ignorePaths << path;
    emit viewStateChange();
}

bool Config::isInIgnoredFolder(const QString& filePath) const
{
    return isIgnoredPath(QFileInfo(filePath).path());
}

bool Config::isIgnoredPath(const QString& path) const
{
    for (const QString& entry : ignorePaths) {
        if (path.contains(entry))
            return true;
    }
    return false;
}

bool Config::hasTargetSuffix(const QString& path) const
{
    return suffixes.contains(completeSuffixOfPath(path));
}

ECharacterCode Config::characterCodeValue() const
{
    return characterCodeFromName(characterCode).value_or(ECharacterCode::SJIS);
}

ELineFeedCode Config::lineFeedCodeValue() const
{
    return lineFeedCodeFromName(lineFeedCode).value_or(ELineFeedCode::LF);
}
