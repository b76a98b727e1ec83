#pragma once

#include <QHash>
#include <QString>

#include <memory>

// Whether this build reads .gitignore files (it needs libgit2).
bool gitIgnoreSupported();

// Asks git's own rules (.gitignore files at every level, .git/info/exclude, the user's
// excludes file) whether a path is left out, as `git status` leaves it out: an ignored path
// that is tracked is not. Paths outside any repository are never ignored. One object per
// thread; repositories are opened once and kept.
class GitIgnore
{
public:
    GitIgnore();
    ~GitIgnore();
    GitIgnore(const GitIgnore&) = delete;
    GitIgnore& operator=(const GitIgnore&) = delete;

    bool isIgnoredFile(const QString& path);
    // A folder is ignored only when no tracked file lies below it.
    bool isIgnoredFolder(const QString& path);

private:
    struct Repository;
    Repository* repositoryOf(const QString& folder);
    bool isIgnored(const QString& path, bool folder);

    // By working folder; and each asked folder's repository (null outside any).
    QHash<QString, std::shared_ptr<Repository>> repositories;
    QHash<QString, std::shared_ptr<Repository>> byFolder;
};
