#pragma once

#include <QString>
#include <QStringList>

// The directory holding the entry (for a directory, its parent); '/' separators.
QString directoryOfPath(const QString& path);
QString fileNameOfPath(const QString& path);
QString toNativePath(const QString& path);
// A version-control folder's name: .git, .hg, .svn.
bool isVersionControlName(const QString& name);
// The path, made absolute, is or lies in a version-control folder: never the user's sources.
bool isInVersionControlFolder(const QString& path);
// Some entry of `path` below the folder `root` (the file included) is a symbolic link.
bool linkBelow(const QString& root, const QString& path);

// How a system compares paths: Windows takes either separator and ignores letter case.
struct PathRules
{
    Qt::CaseSensitivity caseSensitivity = Qt::CaseSensitive;
    bool backslashSeparates = false;

    static PathRules native();
    static PathRules windows();
};

// Why an ignored-folder entry could match no folder, or every one.
enum class EIgnoreEntryProblem {
    None,
    Empty,
    Wildcard,       // *, ? or [ ]: entries are names and paths, not patterns
    OutsideListing, // a relative path that climbs out with ".."
    WholeDisk,      // "/" or "C:\": every folder
    DriveRelative,  // "C:src": relative to a drive's working folder (Windows)
    NotAFolder,     // an absolute path that is no existing folder
};

// What keeps an entry from matching; None when it can match. Absolute entries are looked up.
EIgnoreEntryProblem ignoreEntryProblem(const QString& entry, const PathRules& rules = PathRules::native());
// An entry as it is kept: trimmed, "." and ".." steps and trailing separators gone, the
// separators native, letter case as typed.
QString cleanIgnoreEntry(const QString& entry);
// The two entries name the same folders under the rules.
bool sameIgnoreEntry(const QString& a, const QString& b, const PathRules& rules = PathRules::native());

// The folder is one of the entries or lies below one. An entry without a separator is a folder
// name matched at any depth of the path; with one, a path: absolute, or below `root` (the listed
// folder the path is spelt from; at any depth when there is none or the path is not below it).
bool isIgnoredFolder(const QString& folder, const QStringList& entries, const QString& root = {},
                     const PathRules& rules = PathRules::native());
