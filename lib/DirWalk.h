#pragma once

#include <QDir>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>

using EntryCallback = std::function<bool(const QString& path)>;

// Why the walk could not read or name an entry, or would not give it.
enum class EWalkProblem {
    CannotReadFolder, // `error` holds the system's error number
    FolderIncomplete,
    BadName, // not valid in the file-name encoding
    PathTooLong,
    CannotReadEntry,
    DanglingLink,
    LinkOutside, // a link that leads out of the walked folders
    NotRegular,
    VersionControl, // a dropped or named path in a .git, .hg or .svn folder, never worked on
};

struct WalkProblem
{
    EWalkProblem kind = EWalkProblem::CannotReadEntry;
    int error = 0;
};
Q_DECLARE_METATYPE(WalkProblem)

// An entry the walk could not read or name, or would not give: its path and why.
using ProblemCallback = std::function<void(const QString& path, const WalkProblem& problem)>;

// What a walk gives. Links to folders are never followed, so a walk stays in its tree and ends.
// A linked file is given by its real path, and only when that lies inside one of `roots` (the
// walked folder when empty). Only regular files are given; FIFOs, devices, sockets, names that
// are not valid in the file-name encoding (reported with their bytes escaped), folders that
// cannot be read and paths beyond the system's limit go to `problem` (none: left unsaid).
// Version-control folders (.git, .hg, .svn) are never given nor entered, even with `hidden`.
struct WalkOptions
{
    // ';'-separated name patterns, matched without regard to letter case; "*" for every name.
    QString filter = QStringLiteral("*");
    bool files = true;
    bool folders = false;
    bool hidden = false;
    bool recursive = true;
    QStringList roots;
    // A linked file that the walk of its root reaches by its own name (a name the filter takes,
    // no hidden folder on the way) is left to that walk, so that a whole scan gives it once.
    bool skipLinksToListed = false;
    // A folder it returns true for is neither given nor entered.
    std::function<bool(const QString& folder)> skipFolder;
    // Each regular file (not a link) the filter does not take, by its path.
    std::function<void(const QString& path)> notTaken;
    ProblemCallback problem;
};

// Calls the callback with each entry's full path, depth first, each folder's entries in name
// order, until it returns false. The cost grows linearly with the number and depth of folders.
void walkFolder(const QString& folder, const WalkOptions& options, const EntryCallback& callback);

// The path with every byte that does not decode escaped as \xNN, for reports.
QString escapedFileName(const QByteArray& encoded);

// The same walk with the older arguments: QDir::Files, QDir::Dirs and QDir::Hidden choose the
// entries; recursive == 1 descends into subfolders.
void forEachEntry(const QString& folder, const QString& filter, QDir::Filters entryFilter, int recursive,
                  const EntryCallback& callback);
// "*.cpp;*.h" for the suffixes cpp and h: the filter text of forEachFile.
QString nameFilterOfSuffixes(const QStringList& suffixes);
void forEachFile(const QString& folder, const QString& filter, int recursive, const EntryCallback& callback);
void forEachSubfolder(const QString& folder, const QString& filter, int recursive,
                      const EntryCallback& callback);
