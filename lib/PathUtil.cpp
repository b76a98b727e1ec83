/*
 * Handles paths as text for a listing: it splits them, finds version-control folders and links
 * along them, and decides which folders the ignore entries cover. The ignore functions first bring
 * entries through normalEntry and folders through normalFolder to one clean, '/'-separated form,
 * so that atOrBelow and plain comparisons can work on them. PathRules supplies the case
 * sensitivity and the meaning of a backslash, so Windows rules can be applied on any platform.
 */
#include "lib/PathUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

// An existing path gives an absolute folder. A missing one is only cut at its last slash, so
// "a/b.txt" gives "a", still relative, while "b.txt" and "/b.txt" give an empty string.
QString directoryOfPath(const QString& path)
{
    QFileInfo info(path);
    if (info.exists())
        return info.absolutePath();
    if (!path.contains(QLatin1Char('/')))
        return QString();
    QStringList pieces = path.split(QLatin1Char('/'));
    pieces.removeLast();
    return pieces.join(QLatin1Char('/'));
}

QString fileNameOfPath(const QString& path)
{
    // From the path alone: a listing asks it for every file.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString toNativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool isVersionControlName(const QString& name)
{
    return name == QLatin1String(".git") || name == QLatin1String(".hg") || name == QLatin1String(".svn");
}

// Compares whole steps, the last one included: "/r/.git" and "/r/.git/hooks" match, "/r/.github"
// does not.
bool isInVersionControlFolder(const QString& path)
{
    const QStringList parts = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).split(QLatin1Char('/'));
    return std::any_of(parts.cbegin(), parts.cend(), isVersionControlName);
}

// Tells whether a step below the root, or the path itself, is a link. The root is not tested, and
// a path outside it gives false.
bool linkBelow(const QString& root, const QString& path)
{
    const QString top = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!file.startsWith(top + QLatin1Char('/')))
        return false;
    // Tests each parent from the top down: for root "/r" and path "/r/a/b" the loop tests "/r/a",
    // and the return after it tests "/r/a/b".
    for (int slash = file.indexOf(QLatin1Char('/'), top.size() + 1); slash > 0;
         slash = file.indexOf(QLatin1Char('/'), slash + 1)) {
        if (QFileInfo(file.left(slash)).isSymLink())
            return true;
    }
    return QFileInfo(file).isSymLink();
}

PathRules PathRules::native()
{
#ifdef Q_OS_WIN
    return windows();
#else
    return {};
#endif
}

PathRules PathRules::windows()
{
    return {Qt::CaseInsensitive, true};
}

namespace {

QString forwardSlashes(const QString& path, const PathRules& rules)
{
    QString result = path;
    if (rules.backslashSeparates)
        result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

// True for "C:/x" and for "C:x"; isAbsoluteUnder tells the two apart by the slash after the colon.
bool hasDrive(const QString& path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
}

// '/'-separated: "/x", "//server/share", and under Windows rules "C:/x".
bool isAbsoluteUnder(const QString& path, const PathRules& rules)
{
    if (path.startsWith(QLatin1Char('/')))
        return true;
    return rules.backslashSeparates && hasDrive(path) && path.size() > 2 && path.at(2) == QLatin1Char('/');
}

// Clean, keeping a drive's root "C:/" that Qt keeps only on Windows, and a backslash that the
// rules make part of a name (Qt's clean turns it into a separator on Windows).
QString cleanUnder(const QString& path, const PathRules& rules)
{
    const QChar kept(0xE000); // a private-use character stands in for it
    const bool keepBackslashes = !rules.backslashSeparates && path.contains(QLatin1Char('\\'));
    QString clean = QDir::cleanPath(keepBackslashes ? QString(path).replace(QLatin1Char('\\'), kept) : path);
    if (keepBackslashes)
        clean.replace(kept, QLatin1Char('\\'));
    // Where cleaning cut "C:/" to "C:", the slash comes back because the input was absolute. An
    // input of "C:" stays as it is, relative to the drive.
    if (clean.size() == 2 && clean.at(1) == QLatin1Char(':') && isAbsoluteUnder(path, rules))
        clean += QLatin1Char('/');
    return clean;
}

// Clean, '/'-separated, no trailing separator but for a root ("/", "C:/").
QString normalEntry(const QString& entry, const PathRules& rules)
{
    // Only entries are trimmed; normalFolder keeps outer spaces, which can belong to a real
    // folder's name.
    const QString path = cleanUnder(forwardSlashes(entry.trimmed(), rules), rules);
    // "." becomes empty like a blank entry, so callers need only one test for both.
    if (path == QLatin1String("."))
        return QString();
    return path;
}

QString normalFolder(const QString& folder, const PathRules& rules)
{
    const QString path = forwardSlashes(folder, rules);
    if (isAbsoluteUnder(path, rules))
        return cleanUnder(path, rules);
    // A relative folder is taken from the working directory, so the result is absolute either way.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

bool atOrBelow(const QString& path, const QString& folder, Qt::CaseSensitivity cs)
{
    // A root already ends in the slash that the other case appends; a second one would match
    // nothing. The added slash there keeps "/ab" from counting as below "/a".
    if (folder.endsWith(QLatin1Char('/'))) // a root
        return path.startsWith(folder, cs) || path.compare(folder.left(folder.size() - 1), cs) == 0;
    return path.compare(folder, cs) == 0 || path.startsWith(folder + QLatin1Char('/'), cs);
}

} // namespace

EIgnoreEntryProblem ignoreEntryProblem(const QString& entry, const PathRules& rules)
{
    const QString path = normalEntry(entry, rules);
    if (path.isEmpty())
        return EIgnoreEntryProblem::Empty;
    if (path.contains(QLatin1Char('*')) || path.contains(QLatin1Char('?')) || path.contains(QLatin1Char('[')))
        return EIgnoreEntryProblem::Wildcard;
    if (!isAbsoluteUnder(path, rules)) {
        if (rules.backslashSeparates && hasDrive(path))
            return EIgnoreEntryProblem::DriveRelative;
        // Cleaning moves any remaining ".." to the front ("a/../../b" becomes "../b"), so looking
        // at the start is enough.
        if (path == QLatin1String("..") || path.startsWith(QLatin1String("../")))
            return EIgnoreEntryProblem::OutsideListing;
        return EIgnoreEntryProblem::None;
    }
    // After cleaning only a root still ends in a slash. This must precede the isDir test, which a
    // root would pass.
    if (path.endsWith(QLatin1Char('/')))
        return EIgnoreEntryProblem::WholeDisk;
    if (!QFileInfo(path).isDir())
        return EIgnoreEntryProblem::NotAFolder;
    return EIgnoreEntryProblem::None;
}

QString cleanIgnoreEntry(const QString& entry)
{
    return QDir::toNativeSeparators(normalEntry(entry, PathRules::native()));
}

bool sameIgnoreEntry(const QString& a, const QString& b, const PathRules& rules)
{
    return normalEntry(a, rules).compare(normalEntry(b, rules), rules.caseSensitivity) == 0;
}

// An absolute entry covers its folder and all below it. A single name matches a step at any depth,
// and a relative path of several steps counts from the root. With root "/r" and folder
// "/r/src/build/x", the entries "build" and "src/build" match but "build/x" does not; without a
// root "build/x" matches too.
bool isIgnoredFolder(const QString& folder, const QStringList& entries, const QString& root, const PathRules& rules)
{
    if (entries.isEmpty())
        return false;
    const Qt::CaseSensitivity cs = rules.caseSensitivity;
    const QString path = normalFolder(folder, rules);
    // The path below the root, when it lies at or below it.
    bool fromRoot = false;
    QString below;
    if (!root.isEmpty()) {
        const QString top = normalFolder(root, rules);
        fromRoot = atOrBelow(path, top, cs);
        // For the root itself `below` stays empty, so entries of several steps cannot match it. A
        // root such as "/" has its slash counted in its size: "/a" below "/" and "/r/a" below "/r"
        // both give "a".
        if (fromRoot && path.size() > top.size())
            below = path.mid(top.endsWith(QLatin1Char('/')) ? top.size() : top.size() + 1);
    }
    const QString slash(QLatin1Char('/'));
    // The closing slash lets the last step match as a whole: "/r/build/" contains "/build/",
    // "/r/rebuild/" does not.
    const QString wrapped = path + slash;
    for (const QString& given : entries) {
        const QString entry = normalEntry(given, rules);
        // Skips what ignoreEntryProblem reports as Empty or OutsideListing. Wildcard characters
        // are not expanded here and match only themselves.
        if (entry.isEmpty() || entry == QLatin1String("..") || entry.startsWith(QLatin1String("../")))
            continue;
        if (isAbsoluteUnder(entry, rules)) {
            if (atOrBelow(path, entry, cs))
                return true;
        } else if (!entry.contains(QLatin1Char('/')) || !fromRoot) {
            // A name, or a path with no listed folder to start from: whole steps at any depth.
            if (wrapped.contains(slash + entry + slash, cs))
                return true;
        } else if (!below.isEmpty() && atOrBelow(below, entry, cs)) {
            return true;
        }
    }
    return false;
}
