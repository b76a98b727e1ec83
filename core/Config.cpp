/*
 * Moves the program's settings between a JSON file and the fields of gConfig, and answers
 * questions about them. Loading first moves aside a file that does not hold settings, then reads
 * what is left and fills in defaults. Saving checks again what stands at the path and refuses to
 * write over anything foreign. Both leave their message for the user in static variables behind
 * small accessor functions, cleared at the start of the next load or save.
 */
#include "core/Config.h"

#include "lib/FileUtil.h"
#include "lib/PathUtil.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

// The one instance the static load and save work on, whichever object the caller has at hand.
Config gConfig;

namespace {

bool readTwoNumbers(const QJsonValue& value, int& first, int& second)
{
    if (value.isNull())
        return false;
    const QStringList pieces = value.toString().split(QLatin1Char(' '));
    // A missing key reads as an empty string, which splits into one piece and is refused here. "10
    // 20" gives two pieces; "10  20", with two blanks, gives three and is refused as well.
    if (pieces.size() != 2)
        return false;
    // A piece that is no number becomes 0, so "a 5" is read as 0 and 5 and still counts as
    // success.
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

// JSON numbers are doubles. A fraction such as 2.5 or a number beyond int such as 3000000000 gives
// 0; the range check has to come before the cast, which is undefined for values that do not fit.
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

// Drops hand-edited entries such as "*.cpp", and the empty strings that readStrings makes of
// elements that are not strings.
QStringList readSuffixes(const QJsonValue& value)
{
    QStringList list;
    for (const QString& suffix : readStrings(value)) {
        if (Config::isPlainSuffix(suffix))
            list << suffix;
    }
    return list;
}

// Returned by reference, so load and keepBrokenFile write the text through it. As a local static
// it is built on first use and does not depend on the order in which globals are set up.
QString& loadNoticeText()
{
    static QString text;
    return text;
}

Config::MovedAside& movedAsideState()
{
    static Config::MovedAside state;
    return state;
}

// Why a file that does not hold settings is not ours.
Config::EBrokenSettings brokenBecause(const QString& path)
{
    // QFileInfo follows links, so a link whose target is gone is NotRegular too.
    const QFileInfo info(path);
    if (!info.isFile())
        return Config::EBrokenSettings::NotRegular;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Config::EBrokenSettings::Unreadable;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // NotSettings is what remains once the file parses as an object: it holds for a file that
    // holdsSettings has already refused, so call this only after that check.
    return error.error != QJsonParseError::NoError || !document.isObject() ? Config::EBrokenSettings::NotJson
                                                                           : Config::EBrokenSettings::NotSettings;
}

QString& saveNoticeText()
{
    static QString text;
    return text;
}

// Each key that save writes must stand here. If one is missing, holdsSettings refuses the
// program's own file, and the next load moves it aside and starts with defaults.
const char* const settingsKeys[] = {"pos",           "size",         "ignoreFlag",     "ignoreAsciiFlag",
                                    "BOM",           "editorConfig", "lastConfigRow",  "ignorePaths",
                                    "characterCode", "lineFeedCode", "fileTreeHeader", "suffixes",
                                    "lastInput",     "keepBOM",      "undoLimitMiB",   "gitIgnore",
                                    "maximized"};

// Settings are a JSON object in a regular file with no key but ours; anything else (another
// program's JSON among them) is not ours to overwrite.
bool holdsSettings(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QStringList keys = document.object().keys();
    // One foreign key is enough to refuse the whole file. An object without keys passes, so "{}"
    // counts as settings.
    return std::all_of(keys.cbegin(), keys.cend(), [](const QString& key) {
        return std::any_of(std::begin(settingsKeys), std::end(settingsKeys),
                           [&](const char* ours) { return key == QLatin1String(ours); });
    });
}

// `.broken`, unless something other than a file or a link stands there: then the first free
// `.broken2`, `.broken3`, ...
QString asideName(const QString& path)
{
    const QString base = path + QStringLiteral(".broken");
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? base : base + QString::number(n);
        const QFileInfo there(name);
        // exists() is false for a link whose target is gone, so the link itself is asked about as
        // well.
        if (!there.exists() && !there.isSymLink())
            return name;
        // An earlier file or link kept under this name is deleted to make room. If that fails, or
        // a folder stands there, the next number is tried.
        if ((there.isSymLink() || there.isFile()) && QFile::remove(name))
            return name;
    }
    // None of the 999 names could be had; the caller then leaves the file where it is.
    return {};
}

// A settings file that cannot be read as settings is kept beside, never overwritten by defaults.
void keepBrokenFile(const QString& path)
{
    const QFileInfo info(path);
    // A dangling link does not exist for QFileInfo but still occupies the name, so it goes on to
    // be moved aside.
    if (!info.exists() && !info.isSymLink())
        return;
    // An empty file is no settings yet, as a missing one.
    if (holdsSettings(path) || (info.isFile() && info.size() == 0))
        return;
    // A folder of that name is the user's: left alone.
    if (info.isDir() && !info.isSymLink()) {
        loadNoticeText() =
            QCoreApplication::translate("Config", "設定ファイルの場所にフォルダーがあります: %1").arg(path);
        return;
    }
    // Has to be found out before the rename, since it opens the file at its old path.
    const Config::EBrokenSettings why = brokenBecause(path);
    const QString aside = asideName(path);
    const bool moved = !aside.isEmpty() && QFile::rename(path, aside);
    // Recorded even when the move failed: the reason and path are then set and the new name is
    // empty.
    movedAsideState() = Config::MovedAside{why, path, moved ? aside : QString()};
    if (moved)
        loadNoticeText() = QCoreApplication::translate(
                               "Config", "設定ファイルを読めないため %1 に移し、既定の設定で始めました")
                               .arg(aside);
    else
        loadNoticeText() = QCoreApplication::translate("Config", "設定ファイルを読めません: %1").arg(path);
}

// The counterpart of readTwoNumbers: 800 and 600 become "800 600".
QString twoNumbers(int first, int second)
{
    return QStringLiteral("%1 %2").arg(first).arg(second);
}

} // namespace

QString Config::fileName()
{
    // The application name must be set before the first load or save, as it makes the file's name.
    const QString name = QCoreApplication::applicationName() + QStringLiteral(".json");
#ifdef Q_OS_WIN
    // Started from a folder's menu the working directory is that source tree, from the Start
    // menu the profile folder: the installer's marker keeps the settings out of both.
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty() &&
        QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/settings-in-appdata.txt")))
        return QDir::fromNativeSeparators(appData) + QStringLiteral("/ruvex/") + name;
#endif
    // A relative name: load and save meet the same file only while the working directory stays the
    // same.
    return name;
}

void Config::load()
{
    Config& c = gConfig;
    loadNoticeText().clear();
    movedAsideState() = MovedAside{};
    // Must run before the file is read below, so that a file moved aside is no longer there to be
    // read.
    keepBrokenFile(fileName());
    // Sets every field from the object; a missing key gives its default instead of leaving the old
    // value, so an empty object resets the settings.
    const auto apply = [&](const QJsonObject& o) {
        c.pos = readPoint(o.value(QLatin1String("pos")));
        c.size = readSize(o.value(QLatin1String("size")));
        c.ignoreFlag = o.value(QLatin1String("ignoreFlag")).toBool(false);
        c.ignoreAsciiFlag = o.value(QLatin1String("ignoreAsciiFlag")).toBool(false);
        c.BOM = o.value(QLatin1String("BOM")).toBool(false);
        c.editorConfigFlag = o.value(QLatin1String("editorConfig")).toBool(false);
        c.keepBOM = o.value(QLatin1String("keepBOM")).toBool(false);
        c.gitIgnoreFlag = o.value(QLatin1String("gitIgnore")).toBool(false);
        c.maximized = o.value(QLatin1String("maximized")).toBool(false);
        c.lastConfigRow = readInt(o.value(QLatin1String("lastConfigRow")));
        c.ignorePaths = readStrings(o.value(QLatin1String("ignorePaths")));
        c.characterCode = o.value(QLatin1String("characterCode")).toString();
        c.lineFeedCode = o.value(QLatin1String("lineFeedCode")).toString();
        c.fileTreeHeader = o.value(QLatin1String("fileTreeHeader")).toString();
        c.suffixes = readSuffixes(o.value(QLatin1String("suffixes")));
        c.lastInput = readStrings(o.value(QLatin1String("lastInput")));
        const int limit = readInt(o.value(QLatin1String("undoLimitMiB")));
        // Zero, a negative number, a fraction or a missing key all end up as 1024.
        c.undoLimitMiB = limit > 0 ? limit : 1024;
    };
    // A file moved aside gives the same defaults as an empty settings object.
    if (!readJsonFile(fileName(), apply) && !loadNoticeText().isEmpty())
        apply(QJsonObject());
    // Also reached when the file lists suffixes but readSuffixes dropped all of them.
    if (c.suffixes.isEmpty())
        c.suffixes = QStringList{QStringLiteral("cpp"), QStringLiteral("h"), QStringLiteral("cs"),
                                 QStringLiteral("cc")};
    // Only an empty name is replaced. A name that is not a code stays in the field, and
    // characterCodeValue answers SJIS for it.
    if (c.characterCode.isEmpty())
        c.characterCode = QStringLiteral("UTF8");
    sortNatural(c.suffixes);
    sortNatural(c.ignorePaths);
}

bool Config::save()
{
    const Config& c = gConfig;
    saveNoticeText().clear();
    // The folder may not exist yet, as with the ruvex folder below APPDATA.
    QDir().mkpath(QFileInfo(fileName()).absolutePath());
    // A link is written through only to a settings file; any other link is replaced, not its target.
    const QFileInfo info(fileName());
    if (info.isSymLink() && !holdsSettings(fileName()))
        QFile::remove(fileName());
    // Never written over: a file that is not ruvex settings (unreadable ones are kept for the
    // user), a folder, a file nobody may write.
    const QFileInfo now(fileName());
    QString why;
    // The folder test comes first so that a folder is named as such and not as a file with other
    // content.
    if (now.isDir())
        why = QStringLiteral("a folder has its name");
    else if (now.exists() && now.size() > 0 && !holdsSettings(fileName()))
        why = QStringLiteral("the file there holds something else");
    else if (now.exists() &&
             !(now.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)))
        why = QStringLiteral("the file is read-only");
    if (!why.isEmpty()) {
        // Both markers are filled in one call, so a "%2" inside the path is not mistaken for the
        // place of the reason.
        saveNoticeText() = QStringLiteral("settings not saved to %1: %2").arg(fileName(), why);
        qWarning().noquote() << saveNoticeText();
        return false;
    }
    return writeJsonFile(fileName(), [&](QJsonObject& o) {
        o.insert(QLatin1String("pos"), twoNumbers(c.pos.x(), c.pos.y()));
        o.insert(QLatin1String("size"), twoNumbers(c.size.width(), c.size.height()));
        o.insert(QLatin1String("ignoreFlag"), c.ignoreFlag);
        o.insert(QLatin1String("ignoreAsciiFlag"), c.ignoreAsciiFlag);
        o.insert(QLatin1String("BOM"), c.BOM);
        o.insert(QLatin1String("editorConfig"), c.editorConfigFlag);
        // Only when set: the file of a user who never keeps BOMs stays as older builds write it.
        if (c.keepBOM)
            o.insert(QLatin1String("keepBOM"), c.keepBOM);
        if (c.gitIgnoreFlag)
            o.insert(QLatin1String("gitIgnore"), c.gitIgnoreFlag);
        if (c.maximized)
            o.insert(QLatin1String("maximized"), c.maximized);
        o.insert(QLatin1String("lastConfigRow"), c.lastConfigRow);
        o.insert(QLatin1String("ignorePaths"), QJsonArray::fromStringList(c.ignorePaths));
        o.insert(QLatin1String("characterCode"), c.characterCode);
        o.insert(QLatin1String("lineFeedCode"), c.lineFeedCode);
        o.insert(QLatin1String("fileTreeHeader"), c.fileTreeHeader);
        o.insert(QLatin1String("suffixes"), QJsonArray::fromStringList(c.suffixes));
        o.insert(QLatin1String("lastInput"), QJsonArray::fromStringList(c.lastInput));
        // Left out at the default, which load puts back for a missing key; the three flags above
        // work the same way with false.
        if (c.undoLimitMiB != 1024)
            o.insert(QLatin1String("undoLimitMiB"), c.undoLimitMiB);
    });
}

QString Config::loadNotice()
{
    return loadNoticeText();
}

Config::MovedAside Config::movedAside()
{
    return movedAsideState();
}

QString Config::saveNotice()
{
    return saveNoticeText();
}

// Dots are allowed, so a compound suffix such as "designer.cs" passes. An empty suffix is refused.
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
    // The result is not passed on; the reason for a refused save can still be read from
    // saveNotice.
    save();
}

void Config::addIgnorePath(const QString& path)
{
    // An entry already listed, in the sense of sameIgnoreEntry, changes nothing and sends no
    // signal.
    if (std::any_of(ignorePaths.cbegin(), ignorePaths.cend(),
                    [&path](const QString& entry) { return sameIgnoreEntry(entry, path); }))
        return;
    ignorePaths << cleanIgnoreEntry(path);
    emit viewStateChange();
}

bool Config::isInIgnoredFolder(const QString& filePath, const QString& root) const
{
    // The folder is tested, not the file: for "src/a.cpp" that is "src" below the working
    // directory, so an entry equal to the file's own name does not count by itself.
    return isIgnoredPath(QFileInfo(filePath).absolutePath(), root);
}

bool Config::isIgnoredPath(const QString& path, const QString& root) const
{
    return isIgnoredFolder(path, ignorePaths, root);
}

bool Config::hasTargetSuffix(const QString& path) const
{
    // An exact comparison with letter case, between the registered entry and the spelling
    // completeSuffixOfPath returns.
    return suffixes.contains(completeSuffixOfPath(path));
}

ECharacterCode Config::characterCodeValue() const
{
    // Keys are matched exactly, so "utf8" or "UTF-8" in the settings gives SJIS, while "UTF8"
    // gives UTF8.
    return characterCodeFromName(characterCode).value_or(ECharacterCode::SJIS);
}

ELineFeedCode Config::lineFeedCodeValue() const
{
    // An empty name, as a settings file without the key leaves it, gives LF. "KEEP" is a valid key
    // and passes through.
    return lineFeedCodeFromName(lineFeedCode).value_or(ELineFeedCode::LF);
}
