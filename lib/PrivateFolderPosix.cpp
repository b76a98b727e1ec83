/*
 * Keeps one directory open by descriptor and reaches the names in it through the *at calls, so
 * replacing a folder above it cannot lead the work elsewhere. open() starts from a path and
 * child() from a name, but both pass openFolderAt() and then trust() before an object is built.
 * The same descriptor carries the flock that lock() takes, and ~Impl ends it by closing. write()
 * opens its file for one call, while append() keeps descriptors for the object's life.
 */
#include "lib/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Repeats a system call that a signal interrupted. The call must report failure as a negative
// value with errno set. close() is not passed through here: on Linux the descriptor is gone even
// when it reports EINTR.
template<typename Call>
auto retrying(Call call)
{
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return result;
}

// Writes all of `bytes` at the descriptor's place; false once a write fails or writes nothing.
bool writeAll(int fd, const QByteArray& bytes)
{
    // One write may take less than asked: of 10 bytes, if 4 go first, the next call sends 6 from
    // offset 4. Empty bytes succeed without a call.
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            retrying([&] { return ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done)); });
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

// Trusted: a folder of the user's own that nobody else may write; one only readable by others is
// made private. `device` gets the file system it lies on.
EPrivateFolderProblem trust(int fd, dev_t& device)
{
    struct stat seen = {};
    if (fstat(fd, &seen) != 0)
        return EPrivateFolderProblem::CannotOpen;
    if (!S_ISDIR(seen.st_mode))
        return EPrivateFolderProblem::NotFolder;
    if (seen.st_uid != geteuid())
        return EPrivateFolderProblem::NotOwned;
    // Comes before the tightening below: 0755 has no write bit for others and becomes 0700, while
    // 0775 is refused, since others may already have put something in the folder.
    if (seen.st_mode & 022)
        return EPrivateFolderProblem::OpenToOthers;
    if ((seen.st_mode & 077) && fchmod(fd, seen.st_mode & 0700) != 0)
        return EPrivateFolderProblem::OpenToOthers;
    device = seen.st_dev;
    return EPrivateFolderProblem::None;
}

// Opens `name` in `at` as a folder without following a link.
int openFolderAt(int at, const QByteArray& name, EPrivateFolderProblem* why)
{
    // O_NOFOLLOW guards the last step alone, so `name` must be a single one. O_CLOEXEC keeps the
    // descriptor, and a lock on it, from programs started later.
    const int fd = retrying([&] {
        return ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    });
    if (fd >= 0)
        return fd;
    // Kept because fstatat() may overwrite errno. The second look only finds the reason to report;
    // the folder stays unopened whatever it sees.
    const int error = errno;
    struct stat own = {};
    if (fstatat(at, name.constData(), &own, AT_SYMLINK_NOFOLLOW) == 0)
        *why = S_ISLNK(own.st_mode) ? EPrivateFolderProblem::Link
               : S_ISDIR(own.st_mode) ? EPrivateFolderProblem::CannotOpen
                                      : EPrivateFolderProblem::NotFolder;
    else
        *why = error == ENOENT ? EPrivateFolderProblem::CannotOpen : EPrivateFolderProblem::CannotOpen;
    errno = error;
    return -1;
}

} // namespace

struct PrivateFolder::Impl
{
    int fd = -1;
    dev_t device = 0;
    QString path;
    bool locked = false;
    // The files appended to, each opened once; one append at a time, so lines never mix.
    std::mutex appending;
    // Keyed by encoded name. A descriptor stays with the file it opened, so don't write() or
    // remove() a name being appended to: later appends would still go to the old file.
    std::map<QByteArray, int> appended;
    // A failed append may have left part of its bytes: nothing more goes after them.
    std::set<QByteArray> cut;

    ~Impl()
    {
        for (const auto& file : appended)
            ::close(file.second);
        if (fd >= 0)
            ::close(fd);
    }

    // `seen` is filled once the name is found, before type and owner are judged, so it can be used
    // after a false result; read() and filesSize() depend on that.
    bool regularOwn(const QByteArray& name, struct stat* seen = nullptr) const
    {
        struct stat own = {};
        if (fstatat(fd, name.constData(), &own, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (seen)
            *seen = own;
        return S_ISREG(own.st_mode) && own.st_uid == geteuid();
    }

    QStringList names(bool folders) const
    {
        QStringList found;
        // Opened anew, not duplicated: a dup() would share its read position with `fd`, and a
        // second listing would start where the first ended.
        const int copy = retrying([&] { return ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        if (copy < 0)
            return found;
        DIR* dir = fdopendir(copy);
        if (!dir) {
            ::close(copy);
            return found;
        }
        while (const dirent* entry = readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat own = {};
            if (fstatat(fd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // A link among the folders is named too, so that it is refused with its reason
            // (child() never follows it) rather than passed over without a word.
            if (folders ? S_ISDIR(own.st_mode) || S_ISLNK(own.st_mode) : S_ISREG(own.st_mode))
                found << QFile::decodeName(name);
        }
        closedir(dir);
        std::sort(found.begin(), found.end());
        return found;
    }
};

PrivateFolder::PrivateFolder(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

PrivateFolder::~PrivateFolder() = default;

std::unique_ptr<PrivateFolder> PrivateFolder::open(const QString& path, bool make, EPrivateFolderProblem* why)
{
    EPrivateFolderProblem problem = EPrivateFolderProblem::None;
    const QString clean = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    // The folders above are the system's and the user's (a home reached by a link is common);
    // the last one is the area, which must be the user's own and no link.
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    // "/home/a/area" splits at 7 into "/home/a" and "area". In "/area" the slash is at 0, where
    // left(0) would give an empty parent.
    const QString parent = slash <= 0 ? QStringLiteral("/") : clean.left(slash);
    const QByteArray name = QFile::encodeName(clean.mid(slash + 1));
    std::unique_ptr<PrivateFolder> opened;
    if (make && !QFileInfo::exists(parent)) {
        // Missing folders above are made private too.
        QString existing = parent;
        QStringList missing;
        // Collects the missing folders outermost first, as mkdir() needs them: for "/a/b/c" with
        // only "/a" there, the list is "/a/b", then "/a/b/c".
        while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
            missing.prepend(existing);
            existing = QFileInfo(existing).path();
        }
        for (const QString& folder : missing) {
            if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
                break;
        }
    }
    const int above = retrying(
        [&] { return ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (above < 0) {
        problem = make ? EPrivateFolderProblem::CannotMake : EPrivateFolderProblem::CannotOpen;
    } else {
        if (make && ::mkdirat(above, name.constData(), 0700) != 0 && errno != EEXIST)
            problem = EPrivateFolderProblem::CannotMake;
        int fd = problem == EPrivateFolderProblem::None ? openFolderAt(above, name, &problem) : -1;
        ::close(above);
        if (fd >= 0) {
            dev_t device = 0;
            problem = trust(fd, device);
            if (problem == EPrivateFolderProblem::None) {
                auto impl = std::make_unique<Impl>();
                impl->fd = fd;
                impl->device = device;
                impl->path = clean;
                opened.reset(new PrivateFolder(std::move(impl)));
            } else {
                ::close(fd);
            }
        }
    }
    if (why)
        *why = problem;
    return opened;
}

std::unique_ptr<PrivateFolder> PrivateFolder::child(const QString& name, bool make, EPrivateFolderProblem* why) const
{
    EPrivateFolderProblem problem = EPrivateFolderProblem::None;
    const QByteArray encoded = QFile::encodeName(name);
    std::unique_ptr<PrivateFolder> opened;
    // A slash would put several steps in one name, with O_NOFOLLOW guarding only the last; ".."
    // would climb out of this folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")) {
        problem = EPrivateFolderProblem::CannotOpen;
    } else {
        if (make && ::mkdirat(impl->fd, encoded.constData(), 0700) != 0 && errno != EEXIST)
            problem = EPrivateFolderProblem::CannotMake;
        const int fd = problem == EPrivateFolderProblem::None ? openFolderAt(impl->fd, encoded, &problem) : -1;
        if (fd >= 0) {
            dev_t device = 0;
            // Lying in a trusted folder is not enough; each child is judged itself. Even a child()
            // call from filesSize() may therefore take away others' read access.
            problem = trust(fd, device);
            if (problem == EPrivateFolderProblem::None) {
                auto made = std::make_unique<Impl>();
                made->fd = fd;
                made->device = device;
                made->path = impl->path + QLatin1Char('/') + name;
                opened.reset(new PrivateFolder(std::move(made)));
            } else {
                ::close(fd);
            }
        }
    }
    if (why)
        *why = problem;
    return opened;
}

std::unique_ptr<PrivateFolder> PrivateFolder::makeChild(const QString& name) const
{
    // mkdirat() fails on whatever already has the name, so success means a new folder; child()
    // with `make` would accept an old one.
    if (::mkdirat(impl->fd, QFile::encodeName(name).constData(), 0700) != 0)
        return nullptr;
    return child(name, false, nullptr);
}

QString PrivateFolder::path() const
{
    return impl->path;
}

QStringList PrivateFolder::folderNames() const
{
    return impl->names(true);
}

QStringList PrivateFolder::fileNames() const
{
    return impl->names(false);
}

bool PrivateFolder::hasFile(const QString& name) const
{
    return impl->regularOwn(QFile::encodeName(name));
}

int PrivateFolder::descriptor() const
{
    return impl->fd;
}

quint64 PrivateFolder::device() const
{
    return quint64(impl->device);
}

bool PrivateFolder::read(const QString& name, QByteArray& bytes, qint64 limit, bool anyOwner) const
{
    bytes.clear();
    const QByteArray encoded = QFile::encodeName(name);
    // Looked at before it is opened, and opened without blocking: a FIFO is never waited on.
    struct stat named = {};
    // `named` stays zeroed when the lookup fails, and a zero mode is no regular file, so
    // `anyOwner` cannot let a missing name through.
    if (!impl->regularOwn(encoded, &named) && !(anyOwner && S_ISREG(named.st_mode)))
        return false;
    const int fd = retrying([&] {
        return ::openat(impl->fd, encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (fd < 0)
        return false;
    struct stat seen = {};
    // Asked again of the opened file, since the name may have passed to another one meanwhile. A
    // size equal to `limit` is accepted.
    bool ok = fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode) && (anyOwner || seen.st_uid == geteuid()) &&
              seen.st_size <= limit;
    if (ok) {
        bytes.resize(static_cast<int>(seen.st_size));
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t got =
                retrying([&] { return ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done)); });
            // Zero here means the file has shrunk since its size was taken; `done` falls short and
            // the whole read fails, leaving `bytes` empty.
            if (got <= 0)
                break;
            done += got;
        }
        ok = done == bytes.size();
    }
    ::close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

bool PrivateFolder::write(const QString& name, const QByteArray& bytes, bool durable)
{
    const QByteArray encoded = QFile::encodeName(name);
    // Lies in the same folder because a rename cannot cross file systems. With O_EXCL a clash of
    // suffixes fails instead of writing into another writer's file.
    const QByteArray temporary =
        encoded + ".new-" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
    const int fd = retrying([&] {
        return ::openat(impl->fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes);
    if (ok && durable)
        ok = fsync(fd) == 0;
    // close() comes first in the condition so that it runs after a failed write too; it can also
    // report a write error itself.
    ok = ::close(fd) == 0 && ok;
    ok = ok && renameat(impl->fd, temporary.constData(), impl->fd, encoded.constData()) == 0;
    if (!ok) {
        unlinkat(impl->fd, temporary.constData(), 0);
        return false;
    }
    if (durable)
        fsync(impl->fd);
    return true;
}

bool PrivateFolder::append(const QString& name, const QByteArray& bytes, bool durable)
{
    const QByteArray encoded = QFile::encodeName(name);
    std::lock_guard<std::mutex> lock(impl->appending);
    if (impl->cut.count(encoded))
        return false;
    auto file = impl->appended.find(encoded);
    // Type and owner are checked once, on the descriptor that is then kept. O_NONBLOCK makes a
    // FIFO without a reader fail at once.
    if (file == impl->appended.end()) {
        const int fd = retrying([&] {
            return ::openat(impl->fd, encoded.constData(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        });
        if (fd < 0)
            return false;
        struct stat seen = {};
        if (fstat(fd, &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_uid != geteuid()) {
            ::close(fd);
            return false;
        }
        file = impl->appended.emplace(encoded, fd).first;
    }
    bool ok = writeAll(file->second, bytes);
    if (ok && durable)
        ok = fsync(file->second) == 0;
    // A failed fsync() counts as well, since what reached the disk is then unknown. The name stays
    // refused for as long as this object lives.
    if (!ok)
        impl->cut.insert(encoded);
    return ok;
}

bool PrivateFolder::remove(const QString& name)
{
    return unlinkat(impl->fd, QFile::encodeName(name).constData(), 0) == 0;
}

bool PrivateFolder::sync() const
{
    return fsync(impl->fd) == 0;
}

qint64 PrivateFolder::filesSize() const
{
    qint64 size = 0;
    for (const QString& name : fileNames()) {
        struct stat seen = {};
        // The result is not needed: another user's file fills `seen` too, and one that has just
        // gone leaves it zero, adding nothing.
        impl->regularOwn(QFile::encodeName(name), &seen);
        if (S_ISREG(seen.st_mode))
            size += seen.st_size;
    }
    for (const QString& name : folderNames()) {
        if (const std::unique_ptr<PrivateFolder> folder = child(name, false, nullptr))
            size += folder->filesSize();
    }
    return size;
}

bool PrivateFolder::removeChild(const QString& name)
{
    EPrivateFolderProblem problem = EPrivateFolderProblem::None;
    std::unique_ptr<PrivateFolder> folder = child(name, false, &problem);
    if (!folder)
        return false;
    // Only its regular files and trusted folders go; anything else keeps the folder, which is
    // then left.
    for (const QString& inner : folder->folderNames())
        folder->removeChild(inner);
    for (const QString& file : folder->fileNames())
        folder->remove(file);
    // Fails while anything is left inside, so the results of the inner removals need no check.
    // When it returns false, part of the contents may already be gone.
    return unlinkat(impl->fd, QFile::encodeName(name).constData(), AT_REMOVEDIR) == 0;
}

bool PrivateFolder::lock()
{
    if (impl->locked)
        return true;
    // On this opening: another opening of the folder, in this process too, sees it.
    impl->locked = retrying([&] { return flock(impl->fd, LOCK_EX | LOCK_NB); }) == 0;
    return impl->locked;
}

bool PrivateFolder::lockedElsewhere() const
{
    // flock() sets separate openings against each other, so the probe below would take this
    // object's own lock for another's.
    if (impl->locked)
        return false;
    const int fd = retrying([&] { return ::openat(impl->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return false;
    // Only an exclusive holder refuses a shared request. errno is read before close() can change
    // it, and a lock the probe gains ends with that close().
    const bool held = retrying([&] { return flock(fd, LOCK_SH | LOCK_NB); }) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}
