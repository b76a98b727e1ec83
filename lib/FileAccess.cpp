#include "lib/FileAccess.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <chrono>
#include <functional>
#include <limits>
#include <thread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif
#endif

QString refusalText(EFileRefusal refusal)
{
    switch (refusal) {
    case EFileRefusal::None:
        return {};
    case EFileRefusal::CannotOpen:
        return QStringLiteral("cannot read the file");
    case EFileRefusal::SymbolicLink:
        return QStringLiteral("a symbolic link");
    case EFileRefusal::NotRegular:
        return QStringLiteral("not a regular file");
    case EFileRefusal::TooLarge:
        return QStringLiteral("too large");
    case EFileRefusal::ReadFailed:
        return QStringLiteral("cannot read the file");
    case EFileRefusal::HardLinked:
        return QStringLiteral("hard-linked");
    case EFileRefusal::ReadOnly:
        return QStringLiteral("read-only");
    case EFileRefusal::InUse:
        return QStringLiteral("open in another program");
    case EFileRefusal::Changed:
        return QStringLiteral("changed during the conversion");
    case EFileRefusal::Attributes:
        return QStringLiteral("cannot keep its owner, mode or attributes");
    case EFileRefusal::WriteFailed:
        return QStringLiteral("write failed");
    }
    return {};
}

EFileRefusal readForGuess(const QString& path, qint64 wholeLimit, qint64 headSize, QByteArray& bytes,
                          FileStamp* stamp)
{
    bytes.clear();
    OpenedFile file;
    // The size limit is checked here, not at open: a large file is still guessed from its head.
    const EFileRefusal opened = file.open(path, OpenedFile::Purpose::Read, -1);
    if (opened != EFileRefusal::None)
        return opened;
    if (stamp)
        *stamp = file.stamp();
    return file.size() <= wholeLimit ? file.readAll(bytes) : file.readHead(headSize, bytes);
}

// The Windows side is in FileAccessWin.cpp.
#ifdef Q_OS_UNIX

namespace {

int retryOnInterrupt(const std::function<int()>& call)
{
    int result = 0;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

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
int openWaitingForLease(const std::function<int()>& openFile)
{
    int file = openFile();
    for (int tries = 0; file < 0 && errno == EWOULDBLOCK && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        file = openFile();
    }
    return file;
}

} // namespace

struct OpenedFile::Impl
{
    int folder = -1;
    int file = -1;
    OpenedFile::Purpose purpose = OpenedFile::Purpose::Read;
    QByteArray name;
    struct stat seen = {};

    ~Impl()
    {
        if (file >= 0)
            ::close(file);
        if (folder >= 0)
            ::close(folder);
    }

    // The new file gets the old one's identity: owner and group first, as a change of owner
    // clears the set-id bits, then the attributes (ACLs among them), the mode last.
    bool takeIdentity(int target)
    {
        if ((seen.st_uid != geteuid() || seen.st_gid != getegid()) &&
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

    bool writeAll(int target, const QByteArray& bytes)
    {
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote =
                ::write(target, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return false;
            done += wrote;
        }
        return fsync(target) == 0;
    }

    // Right before the rename: the file is as it was read, its name still leads to it, and no
    // other program has it open (on Linux a write lease is granted only then).
    EFileRefusal checkUnchanged(bool& leased)
    {
        struct stat now = {};
        if (fstat(file, &now) != 0 || !sameFile(now, seen))
            return EFileRefusal::Changed;
        struct stat named = {};
        if (fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_dev != seen.st_dev || named.st_ino != seen.st_ino)
            return EFileRefusal::Changed;
#ifdef F_SETLEASE
        ignoreLeaseSignal();
        if (fcntl(file, F_SETLEASE, F_WRLCK) == 0) {
            leased = true;
        } else if (errno == EAGAIN || errno == EBUSY) {
            return EFileRefusal::InUse;
        }
        // Other errors (no lease on this file system, another user's file without the right to
        // take one) leave the comparison above as the only check.
#else
        Q_UNUSED(leased)
#endif
        return EFileRefusal::None;
    }

    // Only a regular file within the size limit is worked on; FIFOs and devices are never read.
    EFileRefusal checkOpened(qint64 sizeLimit)
    {
        if (fstat(file, &seen) != 0 || S_ISDIR(seen.st_mode))
            return EFileRefusal::CannotOpen;
        if (!S_ISREG(seen.st_mode))
            return EFileRefusal::NotRegular;
        if (sizeLimit >= 0 && seen.st_size > sizeLimit)
            return EFileRefusal::TooLarge;
        return EFileRefusal::None;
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
};

OpenedFile::OpenedFile() : impl(new Impl) {}

OpenedFile::~OpenedFile() = default;

EFileRefusal OpenedFile::open(const QString& given, Purpose purpose, qint64 sizeLimit)
{
    if (purpose == Purpose::Read)
        return openToRead(given);
    // A link given by name is worked on through its real path; one swapped in later is refused.
    const QString path = QFileInfo(given).isSymLink() ? QFileInfo(given).canonicalFilePath() : given;
    if (path.isEmpty())
        return EFileRefusal::CannotOpen;
    const QFileInfo info(path);
    impl->name = QFile::encodeName(info.fileName());
    if (impl->name.isEmpty())
        return EFileRefusal::CannotOpen;
    impl->folder = retryOnInterrupt([&] {
        return ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (impl->folder < 0)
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
        if (errno == ELOOP)
            return EFileRefusal::SymbolicLink;
        struct stat named = {};
        if (fstatat(impl->folder, impl->name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(named.st_mode))
            return S_ISLNK(named.st_mode) ? EFileRefusal::SymbolicLink : EFileRefusal::NotRegular;
        return EFileRefusal::CannotOpen;
    }
    impl->purpose = purpose;
    return impl->checkOpened(sizeLimit);
}

// Reading needs neither the folder nor the real path: nothing is written, and the scan reaches
// every file through its real path already. Fewer calls per file keep the listing near the cost
// of reading.
EFileRefusal OpenedFile::openToRead(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    impl->file = openWaitingForLease([&] {
        return retryOnInterrupt(
            [&] { return ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    });
    if (impl->file < 0)
        return EFileRefusal::CannotOpen;
    return impl->checkOpened(-1);
}

FileStamp OpenedFile::stamp() const
{
    const timespec& m = impl->seen.st_mtim;
    return {impl->seen.st_size, qint64(m.tv_sec) * 1000 + m.tv_nsec / 1000000};
}

qint64 OpenedFile::size() const
{
    return impl->seen.st_size;
}

EFileRefusal OpenedFile::readHead(qint64 count, QByteArray& bytes)
{
    bytes = QByteArray(static_cast<int>(qMin<qint64>(count, impl->seen.st_size)), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(impl->file, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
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

EFileRefusal OpenedFile::readAll(QByteArray& bytes)
{
    if (impl->seen.st_size > std::numeric_limits<int>::max() - 1)
        return EFileRefusal::TooLarge;
    const EFileRefusal refusal = readHead(impl->seen.st_size, bytes);
    if (refusal != EFileRefusal::None)
        return refusal;
    // One more byte shows growth; fewer bytes a file that shrank.
    char extra = 0;
    const ssize_t more = retryOnInterrupt([&] { return static_cast<int>(::read(impl->file, &extra, 1)); });
    if (bytes.size() != impl->seen.st_size || more != 0) {
        bytes.clear();
        return EFileRefusal::ReadFailed;
    }
    return EFileRefusal::None;
}

EFileRefusal OpenedFile::replace(const QByteArray& bytes)
{
    if (impl->file < 0)
        return EFileRefusal::CannotOpen;
    if (impl->seen.st_nlink > 1)
        return EFileRefusal::HardLinked;
    // Root may write anything: a file nobody may write is still left as it is.
    if ((impl->seen.st_mode & 0222) == 0 ||
        faccessat(impl->folder, impl->name.constData(), W_OK, AT_EACCESS) != 0)
        return EFileRefusal::ReadOnly;
    // Named like the temporary files of earlier versions: the name and six more characters.
    const QByteArray temporary =
        impl->name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36).right(6);
    const int target = retryOnInterrupt([&] {
        return ::openat(impl->folder, temporary.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (target < 0)
        return EFileRefusal::WriteFailed;
    EFileRefusal refusal = EFileRefusal::None;
    if (!impl->writeAll(target, bytes))
        refusal = EFileRefusal::WriteFailed;
    else if (!impl->takeIdentity(target))
        refusal = EFileRefusal::Attributes;
    if (::close(target) != 0 && refusal == EFileRefusal::None)
        refusal = EFileRefusal::WriteFailed;
    bool leased = false;
    if (refusal == EFileRefusal::None)
        refusal = impl->checkUnchanged(leased);
    if (refusal == EFileRefusal::None && !impl->leaseHeld(leased))
        refusal = EFileRefusal::InUse;
    if (refusal == EFileRefusal::None &&
        renameat(impl->folder, temporary.constData(), impl->folder, impl->name.constData()) != 0)
        refusal = EFileRefusal::WriteFailed;
    impl->releaseLease(leased);
    if (refusal != EFileRefusal::None) {
        unlinkat(impl->folder, temporary.constData(), 0);
        qDebug().noquote() << "write failed:" << QFile::decodeName(impl->name) << refusalText(refusal);
        return refusal;
    }
    // The rename itself must reach the disk before the old content is gone for good.
    fsync(impl->folder);
    return EFileRefusal::None;
}

#endif
