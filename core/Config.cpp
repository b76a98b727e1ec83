#include "core/Config.h"

#include "lib/FileUtil.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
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

QStringList readSuffixes(const QJsonValue& value)
{
    QStringList list;
    for (const QString& suffix : readStrings(value)) {
        if (Config::isPlainSuffix(suffix))
            list << suffix;
    }
    return list;
}

QString& loadNoticeText()
{
    static QString text;
    return text;
}

// Settings are a JSON object in a regular file; anything else is not ours to overwrite.
bool holdsSettings(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(16 * 1024 * 1024), &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

// A settings file that cannot be read as settings is kept beside, never overwritten by defaults.
void keepBrokenFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    // An empty file is no settings yet, as a missing one.
    if (holdsSettings(path) || (info.isFile() && info.size() == 0))
        return;
    const QString aside = path + QStringLiteral(".broken");
    QFile::remove(aside);
    if (QFile::rename(path, aside))
        loadNoticeText() = QCoreApplication::translate(
                               "Config", "設定ファイルを読めないため %1 に移し、既定の設定で始めました")
                               .arg(aside);
    else
        loadNoticeText() = QCoreApplication::translate("Config", "設定ファイルを読めません: %1").arg(path);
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
    loadNoticeText().clear();
    keepBrokenFile(fileName());
    const auto apply = [&](const QJsonObject& o) {
        c.pos = readPoint(o.value(QLatin1String("pos")));
        c.size = readSize(o.value(QLatin1String("size")));
        c.ignoreFlag = o.value(QLatin1String("ignoreFlag")).toBool(false);
        c.ignoreAsciiFlag = o.value(QLatin1String("ignoreAsciiFlag")).toBool(false);
        c.BOM = o.value(QLatin1String("BOM")).toBool(false);
        c.editorConfigFlag = o.value(QLatin1String("editorConfig")).toBool(false);
        c.lastConfigRow = readInt(o.value(QLatin1String("lastConfigRow")));
        c.ignorePaths = readStrings(o.value(QLatin1String("ignorePaths")));
        c.characterCode = o.value(QLatin1String("characterCode")).toString();
        c.lineFeedCode = o.value(QLatin1String("lineFeedCode")).toString();
        c.fileTreeHeader = o.value(QLatin1String("fileTreeHeader")).toString();
        c.suffixes = readSuffixes(o.value(QLatin1String("suffixes")));
        c.lastInput = readStrings(o.value(QLatin1String("lastInput")));
    };
    // A file moved aside gives the same defaults as an empty settings object.
    if (!readJsonFile(fileName(), apply) && !loadNoticeText().isEmpty())
        apply(QJsonObject());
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
    // A link is written through only to a settings file; any other link is replaced, not its target.
    const QFileInfo info(fileName());
    if (info.isSymLink() && !holdsSettings(fileName()))
        QFile::remove(fileName());
    return writeJsonFile(fileName(), [&](QJsonObject& o) {
        o.insert(QLatin1String("pos"), twoNumbers(c.pos.x(), c.pos.y()));
        o.insert(QLatin1String("size"), twoNumbers(c.size.width(), c.size.height()));
        o.insert(QLatin1String("ignoreFlag"), c.ignoreFlag);
        o.insert(QLatin1String("ignoreAsciiFlag"), c.ignoreAsciiFlag);
        o.insert(QLatin1String("BOM"), c.BOM);
        o.insert(QLatin1String("editorConfig"), c.editorConfigFlag);
        o.insert(QLatin1String("lastConfigRow"), c.lastConfigRow);
        o.insert(QLatin1String("ignorePaths"), QJsonArray::fromStringList(c.ignorePaths));
        o.insert(QLatin1String("characterCode"), c.characterCode);
        o.insert(QLatin1String("lineFeedCode"), c.lineFeedCode);
        o.insert(QLatin1String("fileTreeHeader"), c.fileTreeHeader);
        o.insert(QLatin1String("suffixes"), QJsonArray::fromStringList(c.suffixes));
        o.insert(QLatin1String("lastInput"), QJsonArray::fromStringList(c.lastInput));
    });
}

QString Config::loadNotice()
{
    return loadNoticeText();
}

bool Config::isPlainSuffix(const QString& suffix)
{
    if (suffix.isEmpty())
        return false;
    return std::none_of(suffix.cbegin(), suffix.cend(), [](QChar c) {
        return c.isSpace() || c == QLatin1Char(';') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
               c == QLatin1Char('/') || c == QLatin1Char('[') || c == QLatin1Char('\\');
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
