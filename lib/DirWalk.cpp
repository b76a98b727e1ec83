#include "lib/DirWalk.h"

#include "lib/PathUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>

#ifdef Q_OS_UNIX
#include "lib/FolderListing.h"
#endif

namespace {

// Matches a name against wildcards separated by semicolons, ignoring case. A wildcard has to cover
// the whole name, so "*.txt" takes "A.TXT" but not "a.txt.bak". Spaces belong to the pattern, and
// a filter without patterns matches nothing.
class NameFilter
{
public:
    explicit NameFilter(const QString& filter)
    {
        for (const QString& pattern : filter.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // A lone "*" needs no expression and settles matches at once. "*.*" does not come this
            // way: it still asks for a dot in the name.
            if (pattern == QLatin1String("*")) {
                every = true;
                continue;
            }
            patterns.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                               QRegularExpression::CaseInsensitiveOption));
        }
    }

    bool matches(const QString& name) const
    {
        if (every)
            return true;
        return std::any_of(patterns.cbegin(), patterns.cend(),
                           [&](const QRegularExpression& p) { return p.match(name).hasMatch(); });
    }

private:
    bool every = false;
    QVector<QRegularExpression> patterns;
};

// A folder such as "/" already ends with the separator and must not get a second one.
QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A folder as given and its real path.
struct Root
{
    QString given;
    QString real;
};

// The real path spelt from the root it lies in, as the walk spells every other path below it,
// so that a file reached by a link and by its own name is the same path; empty when outside.
QString pathInside(const QString& real, const QVector<Root>& roots)
{
    // The first root that contains the path decides the spelling. With a root given as "docs"
    // whose real path is "/srv/docs", "/srv/docs/x/a.txt" becomes "docs/x/a.txt".
    for (const Root& root : roots) {
        if (real == root.real)
            return root.given;
        // The closing slash keeps "/a/bc" from passing as a path inside "/a/b".
        const QString prefix =
            root.real.endsWith(QLatin1Char('/')) ? root.real : root.real + QLatin1Char('/');
        if (real.startsWith(prefix))
            return joined(root.given, real.mid(prefix.size()));
    }
    return {};
}

struct Walk
{
    const WalkOptions& options;
    const EntryCallback& callback;
    NameFilter filter;
    QStringList givenRoots;
    QVector<Root> roots;
    bool rootsResolved = false;

    // Resolved at the first link: most folders have none, and resolving costs a call per component.
    const QVector<Root>& realRoots()
    {
        if (!rootsResolved) {
            for (const QString& root : givenRoots) {
                const QString real = QFileInfo(root).canonicalFilePath();
                // A root that cannot be resolved is left out: with an empty real path its prefix
                // would be "/", and every absolute path would seem to lie inside it.
                if (!real.isEmpty())
                    roots.append({root, real});
            }
            // A flag of its own, because the list may rightly be empty after resolving and would
            // otherwise be resolved again at each link.
            rootsResolved = true;
        }
        return roots;
    }

    void report(const QString& path, EWalkProblem kind, int error = 0) const
    {
        const WalkProblem problem{kind, error};
        // Whoever walks words the problem, or leaves it: the walk has no words of its own.
        if (options.problem)
            options.problem(path, problem);
    }

    bool run(const QString& top);

    // The path a linked file is given by, spelt from its root. Empty when the link leads nowhere
    // or out of the walked folders (reported), or, with skipLinksToListed, to a file the walk of
    // its root gives by its own name (left to that walk).
    QString linkedPath(const QString& path)
    {
        // Follows the whole chain of links and is empty when the end does not exist.
        const QString real = QFileInfo(path).canonicalFilePath();
        if (real.isEmpty()) {
            report(path, EWalkProblem::DanglingLink);
            return {};
        }
        const QString given = pathInside(real, realRoots());
        if (given.isEmpty()) {
            report(path, EWalkProblem::LinkOutside);
            return {};
        }
        return options.skipLinksToListed && listedByItsName(given) ? QString() : given;
    }

    // The path, spelt from a root, is one the walk of that root gives by its own name.
    bool listedByItsName(const QString& given) const
    {
        // The first root that holds the path decides. For root "/a" and path "/a/b/c.txt" the
        // parts are "b" and "c.txt": none may start with a dot, and the last has to pass the
        // filter. A path equal to a root counts without a look at the filter.
        for (const QString& root : givenRoots) {
            const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
            if (given == root)
                return true;
            if (!given.startsWith(prefix))
                continue;
            const QStringList parts = given.mid(prefix.size()).split(QLatin1Char('/'));
            const bool hiddenOnTheWay = std::any_of(parts.cbegin(), parts.cend(), [](const QString& part) {
                return part.startsWith(QLatin1Char('.'));
            });
            return !hiddenOnTheWay && filter.matches(parts.last());
        }
        return false;
    }
};

#ifdef Q_OS_UNIX

bool Walk::run(const QString& top)
{
    using Kind = FolderEntry::Kind;
    // An explicit stack: a tree thousands of folders deep must not exhaust the thread's stack.
    QVector<QString> pending{top};
    QVector<FolderEntry> entries;
    while (!pending.isEmpty()) {
        const QString folder = pending.takeLast();
        int error = 0;
        bool incomplete = false;
        if (!readFolderEntries(folder, entries, error, incomplete)) {
            report(folder, EWalkProblem::CannotReadFolder, error);
            continue;
        }
        if (incomplete)
            report(folder, EWalkProblem::FolderIncomplete);
        QVector<QString> subfolders;
        for (const FolderEntry& entry : qAsConst(entries)) {
            const QByteArray& encoded = entry.name;
            if (encoded.startsWith('.') &&
                (!options.hidden || isVersionControlName(QFile::decodeName(encoded))))
                continue;
            const QString name = QFile::decodeName(encoded);
            const QString path = joined(folder, name);
            // A name that does not survive decoding could not be opened again by its path.
            if (QFile::encodeName(name) != encoded) {
                report(joined(folder, escapedFileName(encoded)), EWalkProblem::BadName);
                continue;
            }
            if (entry.kind == Kind::TooLong) {
                report(path, EWalkProblem::PathTooLong);
                continue;
            }
            if (entry.kind == Kind::Unreadable) {
                report(path, EWalkProblem::CannotReadEntry);
                continue;
            }
            if (entry.kind == Kind::Folder) {
                if (options.skipFolder && options.skipFolder(path))
                    continue;
                if (options.folders && filter.matches(name) && !callback(path))
                    return false;
                if (options.recursive)
                    subfolders.append(path);
                continue;
            }
            // A link to a folder is not followed: the walk stays in its tree and ends.
            if (entry.kind == Kind::LinkToFolder || !options.files)
                continue;
            if (!filter.matches(name)) {
                if (options.notTaken && entry.kind == Kind::File)
                    options.notTaken(path);
                continue;
            }
            QString given = path;
            const bool link = entry.kind == Kind::LinkToFile || entry.kind == Kind::LinkToOther;
            if (link) {
                given = linkedPath(path);
                if (given.isEmpty())
                    continue;
            }
            if (entry.kind != Kind::File && entry.kind != Kind::LinkToFile) {
                report(path, EWalkProblem::NotRegular);
                continue;
            }
            if (!callback(given))
                return false;
        }
        std::reverse(subfolders.begin(), subfolders.end());
        pending += subfolders;
    }
    return true;
}

#else

bool Walk::run(const QString& top)
{
    QVector<QString> pending{top};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeLast();
        QDir dir(folder);
        if (!dir.isReadable()) {
            report(folder, EWalkProblem::CannotReadFolder);
            continue;
        }
        QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
        if (options.hidden)
            filters |= QDir::Hidden;
        QVector<QString> subfolders;
        for (const QFileInfo& info : dir.entryInfoList(filters, QDir::Name)) {
            const QString path = info.filePath();
            if (isVersionControlName(info.fileName()))
                continue;
            // Names starting with a dot are hidden here too, as the other systems hide them.
            if (!options.hidden && info.fileName().startsWith(QLatin1Char('.')))
                continue;
            // Symbolic links and junctions; a shortcut (.lnk) is a file of its own.
            const bool link = info.isSymbolicLink() || info.isJunction();
            if (link && info.isDir())
                continue;
            if (info.isDir()) {
                if (options.skipFolder && options.skipFolder(path))
                    continue;
                if (options.folders && filter.matches(info.fileName()) && !callback(path))
                    return false;
                if (options.recursive)
                    subfolders.append(path);
                continue;
            }
            if (!options.files)
                continue;
            if (!filter.matches(info.fileName())) {
                if (options.notTaken && !link && info.isFile())
                    options.notTaken(path);
                continue;
            }
            QString given = path;
            if (link) {
                given = linkedPath(path);
                if (given.isEmpty())
                    continue;
            }
            if (!info.isFile()) {
                report(path, EWalkProblem::NotRegular);
                continue;
            }
            if (!callback(given))
                return false;
        }
        std::reverse(subfolders.begin(), subfolders.end());
        pending += subfolders;
    }
    return true;
}

#endif

} // namespace

// Printable ASCII stays as it is and other bytes become two-digit hex: "a" followed by the byte E9
// gives "a\xe9". The backslash is escaped as well, as "\x5c", so that an escape cannot be confused
// with a name that contains those characters.
QString escapedFileName(const QByteArray& encoded)
{
    QString text;
    for (int i = 0; i < encoded.size(); ++i) {
        // Where char is signed, bytes from 80 up would be negative and come out as long
        // sign-extended numbers.
        const auto byte = static_cast<unsigned char>(encoded[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            text += QLatin1Char(static_cast<char>(byte));
        else
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return text;
}

// Without roots in the options the walked folder is the only root, so a link may lead anywhere
// inside it. The result of run is dropped: a caller that wants to know whether the walk was cut
// short has to note it in the callback.
void walkFolder(const QString& folder, const WalkOptions& options, const EntryCallback& callback)
{
    Walk walk{options,
              callback,
              NameFilter(options.filter),
              options.roots.isEmpty() ? QStringList{folder} : options.roots,
              {},
              false};
    walk.run(folder);
}

// Only the Files, Dirs and Hidden flags are looked at; others have no effect.
void forEachEntry(const QString& folder, const QString& filter, QDir::Filters entryFilter, int recursive,
                  const EntryCallback& callback)
{
    WalkOptions options;
    options.filter = filter;
    options.files = entryFilter.testFlag(QDir::Files);
    options.folders = entryFilter.testFlag(QDir::Dirs);
    options.hidden = entryFilter.testFlag(QDir::Hidden);
    // Only the value 1 descends into subfolders; another nonzero number does not.
    options.recursive = recursive == 1;
    walkFolder(folder, options, callback);
}

// Suffixes come without their dot: "cpp" and "h" give "*.cpp;*.h", the form NameFilter splits
// again. An empty list gives a filter that matches nothing.
QString nameFilterOfSuffixes(const QStringList& suffixes)
{
    QStringList patterns;
    for (const QString& suffix : suffixes)
        patterns.append(QStringLiteral("*.") + suffix);
    return patterns.join(QLatin1Char(';'));
}

// Hidden is not among the flags, so names starting with a dot are left out, and so is whatever
// lies below such folders.
void forEachFile(const QString& folder, const QString& filter, int recursive, const EntryCallback& callback)
{
    forEachEntry(folder, filter, QDir::Files, recursive, callback);
}

void forEachSubfolder(const QString& folder, const QString& filter, int recursive,
                      const EntryCallback& callback)
{
    forEachEntry(folder, filter, QDir::Dirs | QDir::NoDotAndDotDot, recursive, callback);
}
