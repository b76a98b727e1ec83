/*
 * Does the folder's work through Qt's path-based classes, building each full path from the one
 * stored at opening. open() checks for links and makes the folder if asked, and child() goes back
 * through it, so each level gets the same checks. No handle to the folder itself is kept. The lock
 * is a file inside the folder, which the listings and the size leave out and removeChild() deletes
 * separately. Only appended files stay open between calls, until the object goes.
 */
#include "lib/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <map>
#include <mutex>
#include <set>

#include <io.h>
#include <windows.h>

// By path: the area lies in the user's own profile, whose access list keeps others out.
// Links and junctions are refused; owners are not compared (untested on Windows).

namespace {

// The name is taken: a caller's file called this would be missing from fileNames() and filesSize()
// and would collide with lock().
const char lockName[] = "lock";

bool isLinkLike(const QFileInfo& info)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 4, 0)
    return info.isSymLink() || info.isJunction();
#else
    return info.isSymLink();
#endif
}

} // namespace

struct PrivateFolder::Impl
{
    QString path;
    // Null until lock() succeeds, so it also tells whether this object holds the lock. Destroying
    // the QLockFile releases it.
    std::unique_ptr<QLockFile> lock;
    qint64 volume = -1;
    // The files appended to, each opened once; one append at a time, so lines never mix.
    std::mutex appending;
    std::map<QString, std::unique_ptr<QFile>> appended;
    // A failed append may have left part of its bytes: nothing more goes after them.
    std::set<QString> cut;
};

PrivateFolder::PrivateFolder(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

PrivateFolder::~PrivateFolder() = default;

std::unique_ptr<PrivateFolder> PrivateFolder::open(const QString& path, bool make, EPrivateFolderProblem* why)
{
    EPrivateFolderProblem problem = EPrivateFolderProblem::None;
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QFileInfo info(clean);
    std::unique_ptr<PrivateFolder> opened;
    // Tested first because exists() and isDir() look through a symbolic link: one to a folder
    // would pass as a folder, and a broken one would seem missing.
    if (isLinkLike(info))
        problem = EPrivateFolderProblem::Link;
    else if (info.exists() && !info.isDir())
        problem = EPrivateFolderProblem::NotFolder;
    else if (!info.exists() && !(make && QDir().mkpath(clean)))
        problem = make ? EPrivateFolderProblem::CannotMake : EPrivateFolderProblem::CannotOpen;
    if (problem == EPrivateFolderProblem::None) {
        auto impl = std::make_unique<Impl>();
        impl->path = clean;
        // Once, not for each file kept in it.
        const HANDLE folder =
            CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(clean).utf16()),
                        FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        // Windows opens a directory this way only with FILE_FLAG_BACKUP_SEMANTICS. If the opening
        // or the query fails, `volume` stays -1 and the folder is still returned, as the number is
        // not needed to use it.
        BY_HANDLE_FILE_INFORMATION info = {};
        if (folder != INVALID_HANDLE_VALUE) {
            if (GetFileInformationByHandle(folder, &info))
                impl->volume = info.dwVolumeSerialNumber;
            CloseHandle(folder);
        }
        opened.reset(new PrivateFolder(std::move(impl)));
    }
    if (why)
        *why = problem;
    return opened;
}

std::unique_ptr<PrivateFolder> PrivateFolder::child(const QString& name, bool make, EPrivateFolderProblem* why) const
{
    // Both separators are refused, since Windows accepts either: "a\b" would otherwise reach two
    // levels down with only the last one checked.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String(".") || name == QLatin1String("..")) {
        if (why)
            *why = EPrivateFolderProblem::CannotOpen;
        return nullptr;
    }
    return open(impl->path + QLatin1Char('/') + name, make, why);
}

std::unique_ptr<PrivateFolder> PrivateFolder::makeChild(const QString& name) const
{
    if (!QDir(impl->path).mkdir(name))
        return nullptr;
    return child(name, false, nullptr);
}

QString PrivateFolder::path() const
{
    return impl->path;
}

qint64 PrivateFolder::volume() const
{
    return impl->volume;
}

QStringList PrivateFolder::folderNames() const
{
    QStringList names;
    for (const QFileInfo& info : QDir(impl->path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        if (!isLinkLike(info))
            names << info.fileName();
    }
    return names;
}

QStringList PrivateFolder::fileNames() const
{
    QStringList names;
    for (const QFileInfo& info : QDir(impl->path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!isLinkLike(info) && info.fileName() != QLatin1String(lockName))
            names << info.fileName();
    }
    return names;
}

bool PrivateFolder::hasFile(const QString& name) const
{
    const QFileInfo info(impl->path + QLatin1Char('/') + name);
    return info.isFile() && !isLinkLike(info);
}

// The last parameter is unnamed because owners are not compared here, so a caller's `anyOwner`
// changes nothing.
bool PrivateFolder::read(const QString& name, QByteArray& bytes, qint64 limit, bool) const
{
    bytes.clear();
    if (!hasFile(name))
        return false;
    QFile file(impl->path + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return false;
    bytes = file.readAll();
    return bytes.size() == file.size();
}

bool PrivateFolder::write(const QString& name, const QByteArray& bytes, bool durable)
{
    // The steps below run in order and stop at the first failure. Without a successful commit()
    // QSaveFile drops its temporary file and the old one stays.
    Q_UNUSED(durable) // QSaveFile syncs before its rename
    QSaveFile file(impl->path + QLatin1Char('/') + name);
    // Qt 5's commit() misses a failed flush of the buffered bytes (disk full) and renames a short
    // file into place: flush first.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
           file.commit();
}

bool PrivateFolder::append(const QString& name, const QByteArray& bytes, bool durable)
{
    std::lock_guard<std::mutex> lock(impl->appending);
    if (impl->cut.count(name))
        return false;
    auto file = impl->appended.find(name);
    if (file == impl->appended.end()) {
        const QFileInfo info(impl->path + QLatin1Char('/') + name);
        // Checked only before the first opening of a name; a missing file passes and is made by
        // the open below.
        if (isLinkLike(info) || (info.exists() && !info.isFile()))
            return false;
        auto opened = std::make_unique<QFile>(info.filePath());
        // Unbuffered, so that write() reports what the system took and no bytes wait in QFile.
        // FlushFileBuffers() below would not see bytes still held there.
        if (!opened->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        file = impl->appended.emplace(name, std::move(opened)).first;
    }
    QFile& out = *file->second;
    bool ok = out.write(bytes) == bytes.size();
    if (ok && durable)
        ok = FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(out.handle()))) != 0;
    // Also reached when only the flush failed; the name is then refused until a new object is
    // opened on the folder.
    if (!ok)
        impl->cut.insert(name);
    return ok;
}

bool PrivateFolder::remove(const QString& name)
{
    // hasFile() comes first so that a link or a folder of this name is left alone.
    return hasFile(name) && QFile::remove(impl->path + QLatin1Char('/') + name);
}

bool PrivateFolder::sync() const
{
    // Its files are flushed as they are written, and it is only ever given files that way.
    return true;
}

qint64 PrivateFolder::filesSize() const
{
    // The sizes the listing read, not one more query per file: a run may keep thousands.
    qint64 size = 0;
    for (const QFileInfo& info : QDir(impl->path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isLinkLike(info) && info.fileName() != QLatin1String(lockName))
            size += info.size();
    }
    for (const QString& name : folderNames()) {
        if (const std::unique_ptr<PrivateFolder> folder = child(name, false, nullptr))
            size += folder->filesSize();
    }
    return size;
}

bool PrivateFolder::removeChild(const QString& name)
{
    std::unique_ptr<PrivateFolder> folder = child(name, false, nullptr);
    if (!folder)
        return false;
    for (const QString& inner : folder->folderNames())
        folder->removeChild(inner);
    for (const QString& file : folder->fileNames())
        folder->remove(file);
    // fileNames() hides the lock file, so the loop above has not removed it, and rmdir() takes
    // only an empty folder. Its absence is no error.
    QFile::remove(folder->path() + QLatin1Char('/') + QLatin1String(lockName));
    return QDir(impl->path).rmdir(name);
}

bool PrivateFolder::lock()
{
    if (impl->lock)
        return true;
    auto held = std::make_unique<QLockFile>(impl->path + QLatin1Char('/') + QLatin1String(lockName));
    // A zero timeout means one try without waiting. `held` is stored only on success, so a failed
    // try leaves this object unlocked and free to try again.
    if (!held->tryLock(0))
        return false;
    impl->lock = std::move(held);
    return true;
}

bool PrivateFolder::lockedElsewhere() const
{
    // A second QLockFile on the same path would be refused by this object's own lock and report it
    // as another's.
    if (impl->lock)
        return false;
    QLockFile probe(impl->path + QLatin1Char('/') + QLatin1String(lockName));
    if (!probe.tryLock(0))
        return true;
    probe.unlock();
    return false;
}
