#pragma once

#include "core/Codes.h"
#include "lib/IConfigChanged.h"

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QStringList>

// The program's settings. Fields are named as their keys in the settings file and are read
// and written directly; the file is loaded once at start and saved once at exit.
class Config : public QObject, public IConfigChanged
{
    Q_OBJECT
    Q_INTERFACES(IConfigChanged)

public:
    QPoint pos{0, 0};
    QSize size{-1, -1};
    bool ignoreFlag = false;
    bool ignoreAsciiFlag = false;
    bool BOM = false;
    // Each file is held to, and converted to, what its .editorconfig asks.
    bool editorConfigFlag = false;
    // What git ignores (.gitignore and the like) is not listed.
    bool gitIgnoreFlag = false;
    // Each file keeps its own BOM state; BOM is then not used.
    bool keepBOM = false;
    // The two fields above as one choice; they stay two so the settings file keeps its keys.
    EBomChoice bomChoice() const
    {
        return keepBOM ? EBomChoice::Keep : BOM ? EBomChoice::Add : EBomChoice::Remove;
    }
    // Closed maximized: pos and size stay those of the window before it was maximized.
    bool maximized = false;
    int lastConfigRow = 0;
    QStringList ignorePaths;
    QString characterCode;
    QString lineFeedCode;
    QString fileTreeHeader;
    QStringList suffixes;
    QStringList lastInput;
    // The restore area keeps the last runs' originals within this many MiB.
    int undoLimitMiB = 1024;

    // The file named after the executable, ruvex.json: in the working directory, or, for the
    // installed Windows program (settings-in-appdata.txt beside it), in %APPDATA%\ruvex.
    static QString fileName();
    static void load();
    static bool save();
    // What the last load had to tell the user, such as a settings file moved aside; or empty.
    static QString loadNotice();
    // Why the last load moved the settings file aside, for ruvex-cli to word; None when it did not.
    enum class EBrokenSettings { None, NotRegular, Unreadable, NotJson, NotSettings };
    struct MovedAside
    {
        EBrokenSettings why = EBrokenSettings::None;
        QString path;
        QString aside; // empty when it could not be moved
    };
    static MovedAside movedAside();
    // Why the last save wrote nothing, or empty.
    static QString saveNotice();
    // A suffix entry is a plain suffix: no blank, wildcard, list separator or folder separator.
    static bool isPlainSuffix(const QString& suffix);

    void configChanged() override;

    void addIgnorePath(const QString& path);
    // The path is an ignored folder or lies below one (see isIgnoredFolder): `root` is the
    // listed folder it is spelt from, which relative entries with a separator start at.
    bool isIgnoredPath(const QString& path, const QString& root = {}) const;
    // The file's folder is ignored: the user excluded it, so neither the window nor ruvex-cli
    // converts the file. A relative path is taken from the working folder.
    bool isInIgnoredFolder(const QString& filePath, const QString& root = {}) const;
    bool hasTargetSuffix(const QString& path) const;

    // A name that is not a value name gives the first entry of the command bar's box,
    // which is what the user sees there; "KEEP" gives ELineFeedCode::KEEP.
    ECharacterCode characterCodeValue() const;
    ELineFeedCode lineFeedCodeValue() const;

signals:
    void viewStateChange();
};

extern Config gConfig;
