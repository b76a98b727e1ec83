#include "lib/FileAccessPlatform.h"
#include "lib/FolderListing.h"
#include "lib/PrivateFolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <linux/openat2.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#endif

namespace {

template <typename Call> int retryOnInterrupt(const Call& call)
{
    int result = 0;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

// fsync, but for a benchmark's floor (benchWithoutSafety).
int syncToDisk(int fd)
{
    return benchWithoutSafety() ? 0 : ::fsync(fd);
}

// Whether one syncfs makes every write before it on the file system of `fd` durable and tells
// of a failure: local file systems whose sync commits everything (on FUSE, overlay or network
// file systems it may do less), on Linux 5.17 or later, where syncfs returns the file system's
// own sync errors as well as its write errors (since 5.8).
bool wholeSyncSound(int fd)
{
#ifdef Q_OS_LINUX
    static const bool kernel = [] {
        utsname name = {};
        int major = 0;
        int minor = 0;
        return uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2 &&
               (major > 5 || (major == 5 && minor >= 17));
    }();
    struct statfs fs = {};
    if (!kernel || fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type) & 0xffffffffUL) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // XFS
    case 0x9123683EUL: // Btrfs
    case 0xF2F52010UL: // F2FS
    case 0x01021994UL: // tmpfs, which nothing makes durable
        return true;
    default:
        return false;
    }
#else
    Q_UNUSED(fd)
    return false;
#endif
}

#ifdef Q_OS_LINUX
// One syncfs of the file system of `fd`, begun after this call. It tells a write error once per
// opening, and the error may be of a node another group wrote: once one is told, no later sync
// of that file system is trusted, and the files waiting for one are refused rather than replaced
// on a doubt. Callers that give the same opening share a sync: one begun after their call makes
// their writes durable and tells of their errors as well as its own would. Others wait for it,
// so that a sync of another group never returns between an error told and its mark.
bool syncWholeFileSystem(int fd, dev_t device)
{
    struct Syncs
    {
        quint64 begun = 0;
        bool going = false;
        // The last sync ended through each opening, by the number of its beginning.
        std::map<int, quint64> endedThrough;
        bool failed = false;
    };
    static std::mutex lock;
    static std::condition_variable ended;
    static std::map<dev_t, Syncs> syncs;
    std::unique_lock<std::mutex> guard(lock);
    Syncs& s = syncs[device];
    // A sync going on may have begun before this caller's writes.
    const quint64 wanted = s.begun + 1;
    for (;;) {
        if (s.failed)
            return false;
        const auto through = s.endedThrough.find(fd);
        if (through != s.endedThrough.end() && through->second >= wanted)
            return true;
        if (s.going) {
            ended.wait(guard);
            continue;
        }
        s.going = true;
        const quint64 mine = ++s.begun;
        guard.unlock();
        const bool ok = ::syncfs(fd) == 0;
        guard.lock();
        s.going = false;
        if (ok)
            s.endedThrough[fd] = mine;
        s.failed = s.failed || !ok;
        ended.notify_all();
    }
}
#endif

// Makes the nodes behind `fds` durable, whether each is. With `whole`, one syncfs serves every
// node of a file system where that is sound, on the first descriptor given for it (the oldest
// opening should come first: syncfs tells of write errors since the opening it is given); a
// regular file's own write errors are then asked of its descriptor. Elsewhere one fsync a node.
QVector<bool> syncNodes(const QVector<int>& fds, bool whole)
{
    Q_UNUSED(whole) // a whole sync only on Linux
    QVector<bool> durable(fds.size(), true);
    if (benchWithoutSafety())
        return durable;
    std::map<dev_t, bool> fileSystems;
    std::map<std::pair<dev_t, ino_t>, bool> nodes;
    for (int i = 0; i < fds.size(); ++i) {
        const int fd = fds.at(i);
        struct stat seen = {};
        if (fstat(fd, &seen) != 0) {
            durable[i] = false;
            continue;
        }
        const auto node = std::make_pair(seen.st_dev, seen.st_ino);
        const auto done = nodes.find(node);
        if (done != nodes.end()) {
            durable[i] = done->second;
            continue;
        }
        bool ok = false;
        auto fileSystem = fileSystems.find(seen.st_dev);
#ifdef Q_OS_LINUX
        if (whole && fileSystem == fileSystems.end() && wholeSyncSound(fd))
            fileSystem = fileSystems.emplace(seen.st_dev, syncWholeFileSystem(fd, seen.st_dev)).first;
        // Nothing left to write: this only waits and reports the file's write errors.
        if (fileSystem != fileSystems.end())
            ok = fileSystem->second && (!S_ISREG(seen.st_mode) ||
                                        sync_file_range(fd, 0, 0,
                                                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                            SYNC_FILE_RANGE_WAIT_AFTER) == 0);
        else
#endif
            ok = ::fsync(fd) == 0;
        nodes.emplace(node, ok);
        durable[i] = ok;
    }
    return durable;
}

// One file's way through finishTogether.
struct Finishing
{
    EFileRefusal refusal = EFileRefusal::None;
    bool keeping = false;
    bool leased = false;
    bool exchanged = false;
    bool moved = false;
    bool finished = false;
};

bool sameTimes(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What must not differ between the file read and the file replaced.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_nlink == b.st_nlink && sameTimes(a.st_mtim, b.st_mtim) && sameTimes(a.st_ctim, b.st_ctim);
}

bool sameNode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int other = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = other;
    }
    int get() const { return fd; }

private:
    int fd;
};

// Opens `relative` below the folder `from` without following a link at any step and without
// leaving it; a link met on the way fails with ELOOP, a way out with EXDEV.
int openBeneath(int from, const QByteArray& relative, int flags)
{
#if defined(Q_OS_LINUX) && defined(SYS_openat2)
    if (!componentWalkForced()) {
        open_how how = {};
        how.flags = static_cast<quint64>(flags | O_NOFOLLOW);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const int fd = retryOnInterrupt([&] {
            return static_cast<int>(syscall(SYS_openat2, from, relative.constData(), &how, sizeof how));
        });
        // Older kernels and some sandboxes lack the call: the walk below does the same.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG))
            return fd;
    }
#endif
    const QByteArrayList parts = relative.split('/');
    Descriptor folder(retryOnInterrupt([&] { return ::fcntl(from, F_DUPFD_CLOEXEC, 0); }));
    for (int i = 0; i < parts.size(); ++i) {
        const QByteArray& part = parts[i];
        const bool last = i == parts.size() - 1;
        if (part.isEmpty() || part == ".") {
            if (!last)
                continue;
        } else if (part == "..") {
            errno = EXDEV;
            return -1;
        }
        const QByteArray name = part.isEmpty() ? QByteArray(".") : part;
        const int next = retryOnInterrupt([&] {
            return ::openat(folder.get(), name.constData(),
                            last ? flags | O_NOFOLLOW : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        });
        if (last)
            return next;
        if (next < 0) {
            // A link opened with O_NOFOLLOW | O_DIRECTORY may answer either.
            struct stat own = {};
            if (errno == ENOTDIR && fstatat(folder.get(), name.constData(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(own.st_mode))
                errno = ELOOP;
            return -1;
        }
        folder.reset(next);
    }
    return -1;
}

// The folder `way` below the opened folder `from` (itself when the way is empty), opened
// without following a link; -1 with errno otherwise.
int openFolderBeneath(int from, const QByteArray& way)
{
    if (way.isEmpty())
        return retryOnInterrupt([&] { return ::fcntl(from, F_DUPFD_CLOEXEC, 0); });
    return openBeneath(from, way, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

EFileRefusal refusalOfWayError(int error)
{
    if (error == EMFILE || error == ENFILE)
        return EFileRefusal::NoHandles;
    return error == ELOOP || error == EXDEV || error == ENOTDIR ? EFileRefusal::Moved
                                                                : EFileRefusal::CannotOpen;
}

#ifdef F_SETLEASE
// A lease's owner is told of a conflicting open by SIGIO, whose default action ends the process;
// the lease is asked for its state instead.
void ignoreLeaseSignal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current = {};
        if (sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGIO, SIG_IGN);
    });
}
#endif

#ifdef Q_OS_LINUX
bool copyExtendedAttributes(int from, int to)
{
    const ssize_t listSize = flistxattr(from, nullptr, 0);
    if (listSize < 0)
        return errno == ENOTSUP;
    QByteArray names(static_cast<int>(listSize), '\0');
    const ssize_t got = flistxattr(from, names.data(), static_cast<size_t>(names.size()));
    if (got < 0)
        return false;
    names.truncate(static_cast<int>(got));
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t valueSize = fgetxattr(from, name.constData(), nullptr, 0);
        if (valueSize < 0)
            return false;
        QByteArray value(static_cast<int>(valueSize), '\0');
        const ssize_t read =
            fgetxattr(from, name.constData(), value.data(), static_cast<size_t>(value.size()));
        if (read < 0 || fsetxattr(to, name.constData(), value.constData(), static_cast<size_t>(read), 0) != 0)
            return false;
    }
    return true;
}
#else
bool copyExtendedAttributes(int, int)
{
    return true;
}
#endif

// While another conversion holds its lease for the moment of its replacement, an open without
// blocking is turned away; the lease is short, so wait for it, up to a second.
template <typename Open> int openWaitingForLease(const Open& openFile)
{
    int file = openFile();
    for (int tries = 0; file < 0 && errno == EWOULDBLOCK && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        file = openFile();
    }
    return file;
}

// fstat of the descriptor. The C library asks the kernel for the status of an empty path below
// it, which copies and looks up that path first; on x86-64, whose kernel status is the library's,
// the call of the descriptor alone is asked directly.
int statOf(int file, struct stat& seen)
{
#if defined(__x86_64__) && !defined(__ILP32__) && defined(SYS_fstat)
    return static_cast<int>(syscall(SYS_fstat, file, &seen));
#else
    return fstat(file, &seen);
#endif
}

// A file opened to read it is checked on its descriptor: a FIFO or a device is refused, never read.
EFileRefusal checkOpenedFile(int file, struct stat& seen, qint64 sizeLimit)
{
    if (statOf(file, seen) != 0 || S_ISDIR(seen.st_mode))
        return EFileRefusal::CannotOpen;
    if (!S_ISREG(seen.st_mode))
        return EFileRefusal::NotRegular;
    if (sizeLimit >= 0 && seen.st_size > sizeLimit)
        return EFileRefusal::TooLarge;
    return EFileRefusal::None;
}

// The whole file to read it, one byte more asked in the same read: a file that grew fills it,
// and a read that ends short of it ends the file, so that no second read has to tell so.
EFileRefusal readWholeFile(int file, const struct stat& seen, QByteArray& bytes)
{
    const int size = static_cast<int>(seen.st_size);
    // Resized, not replaced: a caller's buffer whose capacity is reserved is read into again.
    bytes.resize(size + 1);
    int done = 0;
    while (done < size) {
        const ssize_t got = ::read(file, bytes.data() + done, static_cast<size_t>(size + 1 - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<int>(got);
    }
    // A pseudo-file of size 0 may hold bytes all the same.
    if (size == 0)
        done = static_cast<int>(
            retryOnInterrupt([&] { return static_cast<int>(::read(file, bytes.data(), 1)); }));
    bytes.truncate(done == size ? size : 0);
    if (done != size)
        return EFileRefusal::ReadFailed;
    return EFileRefusal::None;
}

// At most `count` bytes from the start.
EFileRefusal readFileHead(int file, const struct stat& seen, qint64 count, QByteArray& bytes)
{
    bytes = QByteArray(static_cast<int>(qMin<qint64>(count, seen.st_size)), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return EFileRefusal::ReadFailed;
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(static_cast<int>(done));
    return EFileRefusal::None;
}

// A path's bytes for the system: in the local code, which holds ASCII as it is, so that a path of
// ASCII alone, the most of them, is taken as it is without the code's conversion.
QByteArray encodedPath(const QString& path)
{
    for (const QChar c : path) {
        if (c.unicode() >= 0x80)
            return QFile::encodeName(path);
    }
    return path.toLatin1();
}

// Opens a file to read it, without blocking; a link is followed.
int openFileToRead(const QString& given)
{
    const auto open = [](const char* path) {
        return openWaitingForLease([&] {
            return retryOnInterrupt(
                [&] { return ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
        });
    };
    // A short path of ASCII, the most of them, is narrowed on the stack: no allocation a file.
    char narrow[512];
    const QChar* const chars = given.constData();
    const int length = given.size();
    if (length < int(sizeof narrow)) {
        ushort all = 0;
        for (int k = 0; k < length; ++k) {
            const ushort c = chars[k].unicode();
            all |= c;
            narrow[k] = char(c);
        }
        narrow[length] = 0;
        if (all < 0x80)
            return open(narrow);
    }
    return open(encodedPath(given).constData());
}

EFileRefusal refusalOfOpenToRead()
{
    return errno == EMFILE || errno == ENFILE ? EFileRefusal::NoHandles : EFileRefusal::CannotOpen;
}

FileStamp stampOf(const struct stat& seen)
{
    const timespec& m = seen.st_mtim;
    return {seen.st_size, qint64(m.tv_sec) * 1000 + m.tv_nsec / 1000000};
}

// Swaps two names of one folder atomically; false where the system or file system cannot.
bool exchangeNames(int folder, const char* a, const char* b)
{
#if defined(Q_OS_LINUX) && defined(SYS_renameat2) && defined(RENAME_EXCHANGE)
    return syscall(SYS_renameat2, folder, a, folder, b, RENAME_EXCHANGE) == 0;
#else
    Q_UNUSED(folder)
    Q_UNUSED(a)
    Q_UNUSED(b)
    errno = ENOSYS;
    return false;
#endif
}

} // namespace

struct ListedFolder::Impl
{
    int fd = -1;
    QString path;
    ~Impl()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

ListedFolder::ListedFolder() : impl(new Impl) {}

ListedFolder::~ListedFolder() = default;

std::shared_ptr<const ListedFolder> ListedFolder::open(const QString& path, EFileRefusal* refusal)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QByteArray encoded = QFile::encodeName(clean);
    const int fd = retryOnInterrupt([&] { return ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) {
        if (refusal)
            *refusal = errno == EMFILE || errno == ENFILE ? EFileRefusal::NoHandles : EFileRefusal::CannotOpen;
        return nullptr;
    }
    std::shared_ptr<ListedFolder> folder(new ListedFolder);
    folder->impl->fd = fd;
    folder->impl->path = clean;
    if (refusal)
        *refusal = EFileRefusal::None;
    atFolderOpened(clean);
    return folder;
}

QString ListedFolder::path() const
{
    return impl->path;
}

QByteArray ListedFolder::identity() const
{
    struct stat seen = {};
    if (fstat(impl->fd, &seen) != 0)
        return {};
    return QByteArray::number(quint64(seen.st_dev)) + ':' + QByteArray::number(quint64(seen.st_ino));
}

struct OpenedFile::Impl
{
    int folder = -1;
    int file = -1;
    OpenedFile::Purpose purpose = OpenedFile::Purpose::Read;
    QByteArray name;
    // How the folder is found again at the replacement: from `root` (opened once), the way
    // `folderWay`, links not followed; an empty way is the root itself.
    std::shared_ptr<const ListedFolder> root;
    QByteArray folderWay;
    bool ownFolder = false;
    QString path;
    struct stat seen = {};
    struct stat folderSeen = {};
    // The replacement being written beside the file, and its name.
    int target = -1;
    QByteArray temporary;
    bool writeFailed = false;
    // Where the old file is kept by a link once replaced (see finishReplacement).
    PrivateFolder* keepFolder = nullptr;
    QByteArray keepName;
    // The folder whose record waits for the sync before the replacement, which goes through
    // its opening.
    const PrivateFolder* keepUnsynced = nullptr;

    ~Impl()
    {
        dropReplacement();
        if (file >= 0)
            ::close(file);
        if (folder >= 0)
            ::close(folder);
    }

    void dropReplacement()
    {
        if (target < 0)
            return;
        ::close(target);
        target = -1;
        unlinkat(folder, temporary.constData(), 0);
    }

    // The folder the listed path leads to now, opened; -1 with errno when it cannot be reached.
    int openFolder() const { return openFolderBeneath(root->impl->fd, folderWay); }

    // The new file gets the old one's identity: owner and group first, as a change of owner
    // clears the set-id bits, then the attributes (ACLs among them), the mode last. A new file
    // may take its folder's group (a set-group-id folder): it is compared, not assumed.
    bool takeIdentity(int target)
    {
        struct stat made = {};
        if (fstat(target, &made) != 0)
            return false;
        if ((made.st_uid != seen.st_uid || made.st_gid != seen.st_gid) &&
            fchown(target, seen.st_uid, seen.st_gid) != 0)
            return false;
        if (!copyExtendedAttributes(file, target))
            return false;
        if (fchmod(target, seen.st_mode & 07777) != 0)
            return false;
        struct stat now = {};
        return fstat(target, &now) == 0 && now.st_uid == seen.st_uid && now.st_gid == seen.st_gid &&
               (now.st_mode & 07777) == (seen.st_mode & 07777);
    }

    bool writeAll(const char* bytes, qint64 count)
    {
        qint64 done = 0;
        while (done < count) {
            const ssize_t wrote = ::write(target, bytes + done, static_cast<size_t>(count - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return false;
            done += wrote;
        }
        return true;
    }

    // Taken before the last check: a writer that came before shows in that check, and one that
    // comes after is held back, which the lease tells.
    EFileRefusal takeLease(bool& leased)
    {
#ifdef F_SETLEASE
        ignoreLeaseSignal();
        if (fcntl(file, F_SETLEASE, F_WRLCK) == 0)
            leased = true;
        else if (errno == EAGAIN || errno == EBUSY)
            return EFileRefusal::InUse;
            // Other errors (no lease on this file system, another user's file without the right to
            // take one) leave the comparisons as the only check.
#else
        Q_UNUSED(leased)
#endif
        return EFileRefusal::None;
    }

    // Right before the rename: the file is as it was read, its name still leads to it, and its
    // folder is still the one the listed path leads to.
    EFileRefusal checkUnchanged()
    {
        struct stat now = {};
        if (fstat(file, &now) != 0 || !sameFile(now, seen))
            return EFileRefusal::Changed;
        struct stat named = {};
        if (fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameNode(named, seen))
            return EFileRefusal::Changed;
        // A file's own folder, named by its path alone, must still be where that path leads.
        Descriptor listed(ownFolder ? retryOnInterrupt([&] {
            return ::open(QFile::encodeName(root->path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        })
                                    : openFolder());
        if (listed.get() < 0)
            return errno == EMFILE || errno == ENFILE ? EFileRefusal::NoHandles : EFileRefusal::Moved;
        struct stat there = {};
        if (fstat(listed.get(), &there) != 0 || !sameNode(there, folderSeen))
            return EFileRefusal::Moved;
        return EFileRefusal::None;
    }

    // Only a regular file within the size limit is worked on; FIFOs and devices are never read.
    EFileRefusal checkOpened(qint64 sizeLimit)
    {
        return checkOpenedFile(file, seen, sizeLimit);
    }

    void releaseLease(bool leased)
    {
#ifdef F_SETLEASE
        if (leased)
            fcntl(file, F_SETLEASE, F_UNLCK);
#else
        Q_UNUSED(leased)
#endif
    }

    bool leaseHeld(bool leased)
    {
#ifdef F_GETLEASE
        // A lease being broken reports the type it is being broken to: someone opened the file.
        return !leased || fcntl(file, F_GETLEASE) == F_WRLCK;
#else
        Q_UNUSED(leased)
        return true;
#endif
    }

    EFileRefusal openBelowRoot(OpenedFile::Purpose given, qint64 sizeLimit, bool listed);

    // The old file's bytes, read again through its descriptor, kept as a copy where it cannot
    // be linked; synced.
    bool copyOldToKeep()
    {
        if (seen.st_size > std::numeric_limits<int>::max() - 1)
            return false;
        QByteArray bytes(static_cast<int>(seen.st_size), Qt::Uninitialized);
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::pread(file, bytes.data() + done, static_cast<size_t>(bytes.size() - done), done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += got;
        }
        return keepFolder->write(QFile::decodeName(keepName), bytes, true);
    }

    // The old file, under the temporary name after the exchange, moved into the keeping folder:
    // one rename, so that it has one name at every moment and needs no sync of its own (a power
    // loss leaves it under either name, both named by its record). False where it cannot be
    // moved or the temporary name no longer holds the old file (a link swapped in at the last
    // moment was exchanged instead); what was moved then goes back.
    bool moveOld(const QByteArray& temporaryName)
    {
        struct stat there = {};
        if (fstatat(folder, temporaryName.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameNode(there, seen))
            return false;
        const int into = keepFolder->descriptor();
        // A name left by an earlier attempt is replaced.
        if (renameat(folder, temporaryName.constData(), into, keepName.constData()) != 0)
            return false;
        struct stat moved = {};
        if (fstatat(into, keepName.constData(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && sameNode(moved, seen))
            return true;
        if (renameat2(into, keepName.constData(), folder, temporaryName.constData(), RENAME_NOREPLACE) != 0)
            unlinkat(into, keepName.constData(), 0);
        return false;
    }

    // The steps of finishTogether, each for one file; see finishReplacement for the order.
    void prepareFinish(Finishing& f);
    void replaceFinish(Finishing& f, bool synced);
    void moveFinish(Finishing& f, bool folderSynced);
    void keepFinish(Finishing& f);

    EFileRefusal readWhole(QByteArray& bytes)
    {
        return readWholeFile(file, seen, bytes);
    }

    EFileRefusal openToRead(const QString& given)
    {
        file = openFileToRead(given);
        if (file < 0)
            return refusalOfOpenToRead();
        return checkOpened(-1);
    }
};

OpenedFile::OpenedFile() : impl(new Impl) {}

OpenedFile::~OpenedFile() = default;

EFileRefusal OpenedFile::open(const QString& given, Purpose purpose, qint64 sizeLimit, const QString& root)
{
    // Reading needs neither the folder nor the real path: nothing is written, and the scan
    // reaches every file through its real path already. Fewer calls per file keep the listing
    // near the cost of reading.
    if (purpose == Purpose::Read)
        return impl->openToRead(given);
    if (!root.isEmpty()) {
        EFileRefusal refusal = EFileRefusal::None;
        const std::shared_ptr<const ListedFolder> top = ListedFolder::open(root, &refusal);
        return top ? open(given, purpose, sizeLimit, top) : refusal;
    }
    // A link given by name is worked on through its real path; one swapped in later is refused.
    const QString path = QFileInfo(given).isSymLink() ? QFileInfo(given).canonicalFilePath() : given;
    if (path.isEmpty())
        return EFileRefusal::CannotOpen;
    const QFileInfo info(path);
    EFileRefusal refusal = EFileRefusal::None;
    impl->root = ListedFolder::open(info.path(), &refusal);
    if (!impl->root)
        return refusal;
    impl->path = path;
    impl->name = QFile::encodeName(info.fileName());
    impl->ownFolder = true;
    return impl->openBelowRoot(purpose, sizeLimit, false);
}

EFileRefusal OpenedFile::open(const QString& given, Purpose purpose, qint64 sizeLimit,
                              const std::shared_ptr<const ListedFolder>& root)
{
    if (purpose == Purpose::Read)
        return impl->openToRead(given);
    if (!root)
        return EFileRefusal::CannotOpen;
    const QString path = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
    const QString top = root->path();
    const QString prefix = top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/');
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return EFileRefusal::CannotOpen;
    const QString relative = path.mid(prefix.size());
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    impl->path = given;
    impl->root = root;
    impl->folderWay = slash < 0 ? QByteArray() : QFile::encodeName(relative.left(slash));
    impl->name = QFile::encodeName(relative.mid(slash + 1));
    return impl->openBelowRoot(purpose, sizeLimit, true);
}

QString OpenedFile::rootPath() const
{
    return impl->root ? impl->root->path() : QString();
}

QString OpenedFile::temporaryName() const
{
    if (impl->temporary.isEmpty() && !impl->name.isEmpty())
        impl->temporary = QFile::encodeName(replacementName(QFile::decodeName(impl->name)));
    return QFile::decodeName(impl->temporary);
}

namespace {

// The folder a leftover of `name` lies in, opened below the listed folder without following a
// link; the name must be one name, no way.
EFileRefusal openLeftoverFolder(const std::shared_ptr<const ListedFolder>& root, const QString& folderWay,
                                const QString& name, Descriptor& folder)
{
    if (!root || name.isEmpty() || name.contains(QLatin1Char('/')))
        return EFileRefusal::CannotOpen;
    folder.reset(openFolderBeneath(root->impl->fd, QFile::encodeName(folderWay)));
    return folder.get() < 0 ? refusalOfWayError(errno) : EFileRefusal::None;
}

} // namespace

EFileRefusal removeLeftover(const std::shared_ptr<const ListedFolder>& root, const QString& folderWay,
                            const QString& name)
{
    Descriptor folder;
    if (const EFileRefusal refusal = openLeftoverFolder(root, folderWay, name, folder);
        refusal != EFileRefusal::None)
        return refusal;
    const QByteArray encoded = QFile::encodeName(name);
    struct stat own = {};
    if (fstatat(folder.get(), encoded.constData(), &own, AT_SYMLINK_NOFOLLOW) != 0)
        return EFileRefusal::CannotOpen;
    if (!S_ISREG(own.st_mode))
        return EFileRefusal::NotRegular;
    return unlinkat(folder.get(), encoded.constData(), 0) == 0 ? EFileRefusal::None : EFileRefusal::WriteFailed;
}

// The link is made after the exchange: the user's name never has a second one.
bool isKeptUnreplaced(const std::shared_ptr<const ListedFolder>&, const QString&, const QString&,
                      const PrivateFolder&, const QString&)
{
    return false;
}

QByteArray OpenedFile::rootIdentity() const
{
    return impl->root ? impl->root->identity() : QByteArray();
}

QString OpenedFile::relativePath() const
{
    const QString name = QFile::decodeName(impl->name);
    return impl->folderWay.isEmpty() ? name : QFile::decodeName(impl->folderWay) + QLatin1Char('/') + name;
}

EFileRefusal OpenedFile::Impl::openBelowRoot(Purpose given, qint64 sizeLimit, bool listed)
{
    Impl* impl = this;
    purpose = given;
    if (impl->name.isEmpty() || impl->name == "." || impl->name == "..")
        return EFileRefusal::CannotOpen;
    impl->folder = impl->openFolder();
    if (impl->folder < 0)
        return refusalOfWayError(errno);
    if (fstat(impl->folder, &impl->folderSeen) != 0)
        return EFileRefusal::CannotOpen;
    // Without O_NONBLOCK opening a FIFO waits for a writer, for ever.
    const auto openFile = [&] {
        return retryOnInterrupt([&] {
            return ::openat(impl->folder, impl->name.constData(),
                            O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        });
    };
    impl->file = openWaitingForLease(openFile);
    if (impl->file < 0) {
        if (errno == EMFILE || errno == ENFILE)
            return EFileRefusal::NoHandles;
        if (errno == ELOOP)
            return listed ? EFileRefusal::Moved : EFileRefusal::SymbolicLink;
        struct stat named = {};
        if (fstatat(impl->folder, impl->name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(named.st_mode)) {
            if (S_ISLNK(named.st_mode))
                return listed ? EFileRefusal::Moved : EFileRefusal::SymbolicLink;
            return EFileRefusal::NotRegular;
        }
        return EFileRefusal::CannotOpen;
    }
    const EFileRefusal refusal = impl->checkOpened(sizeLimit);
    if (refusal == EFileRefusal::None)
        atReplaceStep(EReplaceStep::Opened, impl->path);
    return refusal;
}

FileStamp OpenedFile::stamp() const
{
    return stampOf(impl->seen);
}

qint64 OpenedFile::size() const
{
    return impl->seen.st_size;
}

EFileRefusal OpenedFile::readHead(qint64 count, QByteArray& bytes)
{
    return readFileHead(impl->file, impl->seen, count, bytes);
}

EFileRefusal OpenedFile::readAll(QByteArray& bytes)
{
    if (impl->seen.st_size > std::numeric_limits<int>::max() - 1)
        return EFileRefusal::TooLarge;
    if (impl->purpose == Purpose::Read)
        return impl->readWhole(bytes);
    const EFileRefusal refusal = readHead(impl->seen.st_size, bytes);
    if (refusal != EFileRefusal::None)
        return refusal;
    // One more byte shows growth; fewer bytes a file that shrank.
    char extra = 0;
    const ssize_t more = retryOnInterrupt([&] { return static_cast<int>(::read(impl->file, &extra, 1)); });
    if (bytes.size() != impl->seen.st_size || more != 0) {
        bytes.clear();
        // A file whose size moved while it was read is being written to; a pseudo-file whose
        // size says nothing of its contents cannot be read whole.
        struct stat now = {};
        const bool moved = fstat(impl->file, &now) == 0 && now.st_size != impl->seen.st_size;
        return impl->purpose == Purpose::Replace && moved ? EFileRefusal::Changed : EFileRefusal::ReadFailed;
    }
    return EFileRefusal::None;
}

EFileRefusal readForGuess(const QString& path, qint64 wholeLimit, qint64 headSize, QByteArray& bytes,
                          FileStamp* stamp)
{
    bytes.truncate(0);
    // Opened, checked and read as OpenedFile reads a file, without the object: a listing reads
    // every file so.
    const Descriptor file(openFileToRead(path));
    if (file.get() < 0)
        return refusalOfOpenToRead();
    struct stat seen = {};
    if (const EFileRefusal refusal = checkOpenedFile(file.get(), seen, -1); refusal != EFileRefusal::None)
        return refusal;
    if (stamp)
        *stamp = stampOf(seen);
    // The size limit is checked here, not at open: a large file is still guessed from its head.
    if (seen.st_size > wholeLimit)
        return readFileHead(file.get(), seen, headSize, bytes);
    if (seen.st_size > std::numeric_limits<int>::max() - 1)
        return EFileRefusal::TooLarge;
    return readWholeFile(file.get(), seen, bytes);
}

EFileRefusal OpenedFile::checkReplaceable() const
{
    if (impl->file < 0 || impl->folder < 0 || impl->target >= 0)
        return EFileRefusal::CannotOpen;
    if (impl->seen.st_nlink > 1)
        return EFileRefusal::HardLinked;
    // Root may write anything: a file nobody may write is still left as it is.
    if ((impl->seen.st_mode & 0222) == 0 ||
        faccessat(impl->folder, impl->name.constData(), W_OK, AT_EACCESS) != 0)
        return EFileRefusal::ReadOnly;
    return EFileRefusal::None;
}

EFileRefusal OpenedFile::beginReplacement()
{
    const EFileRefusal refusal = checkReplaceable();
    if (refusal != EFileRefusal::None)
        return refusal;
    // The hidden name chosen at open, which the run's record may name already.
    if (impl->temporary.isEmpty())
        impl->temporary = QFile::encodeName(replacementName(QFile::decodeName(impl->name)));
    impl->writeFailed = false;
    impl->target = retryOnInterrupt([&] {
        return ::openat(impl->folder, impl->temporary.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (impl->target < 0)
        return errno == EMFILE || errno == ENFILE ? EFileRefusal::NoHandles : EFileRefusal::WriteFailed;
    return EFileRefusal::None;
}

EFileRefusal OpenedFile::write(const char* bytes, qint64 count)
{
    if (impl->target < 0)
        return EFileRefusal::CannotOpen;
    if (impl->writeFailed)
        return EFileRefusal::WriteFailed;
    if (!impl->writeAll(bytes, count)) {
        impl->writeFailed = true;
        return EFileRefusal::WriteFailed;
    }
    return EFileRefusal::None;
}

bool OpenedFile::canKeepOldIn(const PrivateFolder& folder) const
{
    return impl->file >= 0 && folder.device() == quint64(impl->seen.st_dev);
}

void OpenedFile::keepOldIn(PrivateFolder& folder, const QString& name, const PrivateFolder* unsyncedIn)
{
    impl->keepFolder = &folder;
    impl->keepName = QFile::encodeName(name);
    impl->keepUnsynced = unsyncedIn;
}

bool OpenedFile::syncCoversKeeping(const PrivateFolder& folder) const
{
    return canKeepOldIn(folder) && wholeSyncSound(folder.descriptor());
}

// Keeping the old file's own node (recorded as kept by a link), the order is (a kill between
// any two steps leaves the file either old or new, never with a second name, and its old bytes
// reachable):
//  1. the new contents are written and synced under the temporary name; the caller has made the
//     record durable, naming the temporary name and the original as linked (or it is synced
//     with the new contents, by one sync of their file system);
//  2. lease and last check: the old file still has one name and one link, so the comparison of
//     its link count and change time is the same as without keeping;
//  3. the names are exchanged: the user's name holds the new file, the temporary name the old
//     one (a late open exchanges them back); the folder is synced, so after a power loss the
//     user's name never holds the old file once it is in the area;
//  4. the old file is moved from the temporary name into the area (a kill or power loss before:
//     the next run finds it under the temporary name its record names and keeps it then, see
//     keepLeftover); the run's end makes the area durable.
// Where the names cannot be exchanged, the old bytes are copied into the area, synced, before a
// plain rename. Finished together, files take each step in turn, and each sync is shared.
EFileRefusal OpenedFile::finishReplacement()
{
    return finishTogether({this}).first();
}

void OpenedFile::Impl::prepareFinish(Finishing& f)
{
    f.keeping = keepFolder != nullptr;
    if (target < 0) {
        f.refusal = EFileRefusal::CannotOpen;
        f.finished = true;
    } else if (writeFailed) {
        f.refusal = EFileRefusal::WriteFailed;
    } else if (!takeIdentity(target)) {
        f.refusal = EFileRefusal::Attributes;
    }
}

void OpenedFile::Impl::replaceFinish(Finishing& f, bool synced)
{
    if (f.finished)
        return;
    if (f.refusal == EFileRefusal::None && !synced)
        f.refusal = EFileRefusal::WriteFailed;
    const int written = target;
    target = -1;
    if (::close(written) != 0 && f.refusal == EFileRefusal::None)
        f.refusal = EFileRefusal::WriteFailed;
    if (f.refusal == EFileRefusal::None)
        atReplaceStep(EReplaceStep::Written, path);
    if (f.refusal == EFileRefusal::None)
        f.refusal = takeLease(f.leased);
    if (f.refusal == EFileRefusal::None)
        atReplaceStep(EReplaceStep::Leased, path);
    if (f.refusal == EFileRefusal::None)
        f.refusal = checkUnchanged();
    if (f.refusal == EFileRefusal::None && !leaseHeld(f.leased))
        f.refusal = EFileRefusal::InUse;
    if (f.refusal == EFileRefusal::None)
        atReplaceStep(EReplaceStep::Checked, path);
    if (f.refusal == EFileRefusal::None) {
        // Exchanged, the old file keeps a name until the lease tells that nobody opened it in
        // the meantime; a writer that did is then let into it, back under its own name. Kept by
        // its node, it keeps that name until it is moved into the area.
        f.exchanged =
            (f.leased || f.keeping) && exchangeNames(folder, temporary.constData(), name.constData());
        if (!f.exchanged && f.keeping && !copyOldToKeep())
            f.refusal = EFileRefusal::WriteFailed;
        else if (!f.exchanged && renameat(folder, temporary.constData(), folder, name.constData()) != 0)
            f.refusal = EFileRefusal::WriteFailed;
    }
    if (f.refusal == EFileRefusal::None) {
        atReplaceStep(EReplaceStep::Replaced, path);
        if (f.exchanged && !leaseHeld(f.leased)) {
            if (exchangeNames(folder, temporary.constData(), name.constData()))
                f.refusal = EFileRefusal::InUse;
            else
                qWarning().noquote() << "cannot put back" << path << "after a late open";
        }
    }
    releaseLease(f.leased);
    // The temporary name holds the new file after a refusal, the old one after an exchange; one
    // not kept goes before the folder's sync, which then holds its removal too.
    if (f.refusal != EFileRefusal::None || (f.exchanged && !f.keeping))
        unlinkat(folder, temporary.constData(), 0);
    // Renamed, it is done once the folder is synced.
    f.finished = f.refusal != EFileRefusal::None || !(f.exchanged && f.keeping);
}

// The exchange reached the disk (the folder synced) before the old file leaves the temporary
// name: a power loss never leaves the user's name on the old file with the area holding it.
void OpenedFile::Impl::moveFinish(Finishing& f, bool folderSynced)
{
    if (!f.finished)
        f.moved = folderSynced && moveOld(temporary);
}

void OpenedFile::Impl::keepFinish(Finishing& f)
{
    if (f.finished)
        return;
    f.finished = true;
    // Another file system after all, or the move refused: copied.
    if (f.moved || copyOldToKeep()) {
        atReplaceStep(EReplaceStep::Kept, path);
    } else if (exchangeNames(folder, temporary.constData(), name.constData())) {
        // Neither moved nor copied: the old file goes back under its name.
        syncToDisk(folder);
        f.refusal = EFileRefusal::WriteFailed;
        unlinkat(folder, temporary.constData(), 0);
        return;
    } else {
        // The old file stays under the temporary name its record names: kept there.
        qWarning().noquote() << "cannot keep the original of" << path << "but under"
                             << QFile::decodeName(temporary);
        return;
    }
    if (!f.moved)
        unlinkat(folder, temporary.constData(), 0);
}

QVector<EFileRefusal> OpenedFile::finishTogether(const QVector<OpenedFile*>& files)
{
    QVector<Finishing> states(files.size());
    // One file alone is synced node by node, unless its record waits for the sync.
    bool whole = files.size() > 1;
    for (const OpenedFile* file : files)
        whole = whole || file->impl->keepUnsynced != nullptr;
    // Each step for every file, then one sync of what that step wrote; `of` names the file of
    // each descriptor.
    QVector<int> fds;
    QVector<int> of;
    const auto syncFor = [&](std::function<void(int i)> add) {
        fds.clear();
        of.clear();
        for (int i = 0; i < files.size(); ++i)
            add(i);
        const QVector<bool> durable = syncNodes(fds, whole);
        QVector<bool> synced(files.size(), true);
        for (int k = 0; k < fds.size(); ++k)
            synced[of.at(k)] = synced.at(of.at(k)) && durable.at(k);
        return synced;
    };
    // A folder synced through first, once: the files of one file system share its sync.
    const auto syncFirst = [&](int fd, int i) {
        if (!fds.isEmpty() && fds.first() == fd)
            return;
        fds.prepend(fd);
        of.prepend(i);
    };
    for (int i = 0; i < files.size(); ++i)
        files.at(i)->impl->prepareFinish(states[i]);
    // The new contents and the records waiting for them; the keeping folders, opened before any
    // record, first: syncfs tells of write errors since the opening it is given.
    QVector<bool> synced = syncFor([&](int i) {
        const Impl& impl = *files.at(i)->impl;
        if (states.at(i).finished || states.at(i).refusal != EFileRefusal::None)
            return;
        if (impl.keepUnsynced)
            syncFirst(impl.keepUnsynced->descriptor(), i);
        fds.append(impl.target);
        of.append(i);
    });
    for (int i = 0; i < files.size(); ++i)
        files.at(i)->impl->replaceFinish(states[i], synced.at(i));
    // The rename is made whether the folder's sync holds; but the old node is moved into the
    // area only once it does, so that a lost exchange never leaves the user's name on the old
    // file while the area holds it: unsynced, the original is copied instead.
    const QVector<bool> foldersSynced = syncFor([&](int i) {
        if (states.at(i).refusal != EFileRefusal::None)
            return;
        // Through the keeping folder's opening, as every sync of a run that shares them.
        if (files.at(i)->impl->keepUnsynced)
            syncFirst(files.at(i)->impl->keepUnsynced->descriptor(), i);
        fds.append(files.at(i)->impl->folder);
        of.append(i);
    });
    QVector<EFileRefusal> refusals;
    for (int i = 0; i < files.size(); ++i) {
        files.at(i)->impl->moveFinish(states[i], foldersSynced.at(i));
        files.at(i)->impl->keepFinish(states[i]);
        refusals.append(states.at(i).refusal);
    }
    return refusals;
}

EFileRefusal keepLeftover(const std::shared_ptr<const ListedFolder>& root, const QString& folderWay,
                          const QString& name, PrivateFolder& into, const QString& keptName,
                          const std::function<bool(const QByteArray&)>& wanted)
{
    Descriptor folder;
    if (const EFileRefusal refusal = openLeftoverFolder(root, folderWay, name, folder);
        refusal != EFileRefusal::None)
        return refusal;
    const QByteArray encoded = QFile::encodeName(name);
    Descriptor file(retryOnInterrupt([&] {
        return ::openat(folder.get(), encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    }));
    if (file.get() < 0)
        return errno == ELOOP ? EFileRefusal::Moved : EFileRefusal::CannotOpen;
    struct stat seen = {};
    if (fstat(file.get(), &seen) != 0 || !S_ISREG(seen.st_mode))
        return EFileRefusal::NotRegular;
    if (seen.st_size > std::numeric_limits<int>::max() - 1)
        return EFileRefusal::TooLarge;
    QByteArray bytes(static_cast<int>(seen.st_size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(file.get(), bytes.data() + done, static_cast<size_t>(bytes.size() - done), done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return EFileRefusal::ReadFailed;
        done += got;
    }
    if (!wanted(bytes))
        return EFileRefusal::Changed;
    const QByteArray kept = QFile::encodeName(keptName);
    const int area = into.descriptor();
    unlinkat(area, kept.constData(), 0);
    struct stat linked = {};
    if (linkat(folder.get(), encoded.constData(), area, kept.constData(), 0) == 0 &&
        fstatat(area, kept.constData(), &linked, AT_SYMLINK_NOFOLLOW) == 0 && sameNode(linked, seen))
        return syncToDisk(area) == 0 ? EFileRefusal::None : EFileRefusal::WriteFailed;
    unlinkat(area, kept.constData(), 0);
    return into.write(keptName, bytes, true) ? EFileRefusal::None : EFileRefusal::WriteFailed;
}

bool readFolderEntries(const QString& folder, QVector<FolderEntry>& entries, int& error, bool& incomplete)
{
    using Kind = FolderEntry::Kind;
    entries.clear();
    incomplete = false;
    const QByteArray encodedFolder = QFile::encodeName(folder);
    DIR* dir = opendir(encodedFolder.constData());
    if (!dir) {
        error = errno;
        return false;
    }
    // The entry's type as the folder tells it: most file systems do, which saves a stat per entry.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const char* n = entry->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0)
            continue;
        FolderEntry e;
        e.name = QByteArray(n);
        if (encodedFolder.size() + 1 + e.name.size() >= PATH_MAX) {
            e.kind = Kind::TooLong;
        } else if (entry->d_type == DT_REG) {
            e.kind = Kind::File;
        } else if (entry->d_type == DT_DIR) {
            e.kind = Kind::Folder;
        } else {
            struct stat own = {};
            if (fstatat(dirfd(dir), n, &own, AT_SYMLINK_NOFOLLOW) != 0) {
                e.kind = Kind::Unreadable;
            } else if (S_ISREG(own.st_mode)) {
                e.kind = Kind::File;
            } else if (S_ISDIR(own.st_mode)) {
                e.kind = Kind::Folder;
            } else if (S_ISLNK(own.st_mode)) {
                struct stat target = {};
                const bool read = fstatat(dirfd(dir), n, &target, 0) == 0;
                e.kind = read && S_ISDIR(target.st_mode)   ? Kind::LinkToFolder
                         : read && S_ISREG(target.st_mode) ? Kind::LinkToFile
                                                           : Kind::LinkToOther;
            }
        }
        entries.append(std::move(e));
        errno = 0;
    }
    incomplete = errno != 0;
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
