#include "gitignore/GitIgnore.h"

#include <QDir>
#include <QFileInfo>

#ifdef RUVEX_HAVE_LIBGIT2
#include <git2.h>
#endif

#ifdef RUVEX_HAVE_LIBGIT2

namespace {

// libgit2 keeps global state: set up once for the program's life.
void initLibgit2()
{
    static const int once = git_libgit2_init();
    Q_UNUSED(once)
}

// libgit2 takes UTF-8 paths on Windows, not the ANSI code page that QFile::encodeName gives.
QByteArray gitPath(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

} // namespace

struct GitIgnore::Repository
{
    git_repository* repo = nullptr;
    git_index* index = nullptr;
    QString workdir; // clean, with a trailing '/'

    ~Repository()
    {
        git_index_free(index);
        git_repository_free(repo);
    }
};

bool gitIgnoreSupported()
{
    return true;
}

GitIgnore::GitIgnore()
{
    initLibgit2();
}

GitIgnore::~GitIgnore() = default;

GitIgnore::Repository* GitIgnore::repositoryOf(const QString& folder)
{
    const auto known = byFolder.constFind(folder);
    if (known != byFolder.cend())
        return known->get();
    std::shared_ptr<Repository> found;
    // A folder without .git is in its parent's repository: one look per folder, not a search.
    if (!QFileInfo::exists(folder + QStringLiteral("/.git"))) {
        const QString parent = QFileInfo(folder).path();
        if (parent != folder && repositoryOf(parent))
            found = byFolder.value(parent);
        byFolder.insert(folder, found);
        return found.get();
    }
    git_repository* repo = nullptr;
    if (git_repository_open_ext(&repo, gitPath(folder).constData(), GIT_REPOSITORY_OPEN_NO_SEARCH,
                                nullptr) == 0) {
        const char* workdir = git_repository_workdir(repo);
        if (!workdir) { // a bare repository has no files to ignore
            git_repository_free(repo);
        } else {
            // Spelt as the walk spells it, not as libgit2 resolves links.
            const QString top = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
            found = repositories.value(top);
            if (found) {
                git_repository_free(repo);
            } else {
                found = std::make_shared<Repository>();
                found->repo = repo;
                found->workdir = top;
                git_repository_index(&found->index, repo);
                repositories.insert(top, found);
            }
        }
    }
    byFolder.insert(folder, found);
    return found.get();
}

bool GitIgnore::isIgnored(const QString& path, bool folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // A folder's own .git makes it a repository of its own; its parent's says whether it is ignored.
    Repository* repository = repositoryOf(QFileInfo(absolute).path());
    if (!repository || !absolute.startsWith(repository->workdir))
        return false;
    QByteArray relative = gitPath(absolute.mid(repository->workdir.size()));
    if (folder)
        relative += '/';
    int ignored = 0;
    if (git_ignore_path_is_ignored(&ignored, repository->repo, relative.constData()) != 0 || !ignored)
        return false;
    // What git tracks stays, ignored or not.
    if (repository->index) {
        if (folder) {
            size_t at = 0;
            if (git_index_find_prefix(&at, repository->index, relative.constData()) == 0)
                return false;
        } else if (git_index_get_bypath(repository->index, relative.constData(), 0)) {
            return false;
        }
    }
    return true;
}

#else

struct GitIgnore::Repository
{
};

bool gitIgnoreSupported()
{
    return false;
}

GitIgnore::GitIgnore() = default;
GitIgnore::~GitIgnore() = default;

GitIgnore::Repository* GitIgnore::repositoryOf(const QString&)
{
    return nullptr;
}

bool GitIgnore::isIgnored(const QString&, bool)
{
    return false;
}

#endif

bool GitIgnore::isIgnoredFile(const QString& path)
{
    return isIgnored(path, false);
}

bool GitIgnore::isIgnoredFolder(const QString& path)
{
    return isIgnored(path, true);
}
