// The file layer on Windows: wide-character calls only, every path in its
// \\?\ form so that paths beyond 260 characters and any Unicode name work as
// they are.
#include "lib/FileAccess.h"
#include "lib/FileAccessPlatform.h"
#include "lib/PrivateFolder.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <limits>
#include <string>
#include <vector>

#include <windows.h>

#include <aclapi.h>

namespace {

// "C:\a\b" becomes "\\?\C:\a\b", "\\server\share\a" becomes
// "\\?\UNC\server\share\a": the prefix lifts the length limit and turns off the
// rewriting of names such as "nul" or "a.".
std::wstring longPath(const QString& path)
{
    if (path.startsWith(QLatin1String("\\\\?\\")) || path.startsWith(QLatin1String("//?/")))
        return QDir::toNativeSeparators(path).toStdWString();
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.startsWith(QLatin1String("\\\\")))
        return (QStringLiteral("\\\\?\\UNC\\") + native.mid(2)).toStdWString();
    return (QStringLiteral("\\\\?\\") + native).toStdWString();
}

class Handle
{
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(HANDLE other)
    {
        close();
        h = other;
        return *this;
    }
    bool valid() const { return h != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h; }
    void close()
    {
        if (valid())
            CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h = INVALID_HANDLE_VALUE;
};

HANDLE openFile(const std::wstring& path, DWORD access, DWORD share, DWORD flags)
{
    return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

qint64 fileTimeToMsecs(const FILETIME& time)
{
    const qint64 ticks = (qint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // 100-nanosecond ticks since 1601.
    return (ticks - 116444736000000000LL) / 10000;
}

// The path the system reached the opened file or folder by, every link on the
// way resolved.
QString finalPath(HANDLE handle)
{
    std::wstring buffer(1024, L'\0');
    DWORD length =
        GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    }
    return length == 0 || length >= buffer.size() ? QString()
                                                  : QString::fromWCharArray(buffer.data(), int(length));
}

// The opened file's path below its volume's root (\src\a.cpp). Wine's
// GetFinalPathNameByHandleW fails beyond 260 characters; this does not.
QString pathOnVolume(HANDLE handle)
{
    std::vector<char> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(WCHAR));
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, info, DWORD(buffer.size())))
        return {};
    return QString::fromWCharArray(info->FileName, int(info->FileNameLength / sizeof(WCHAR)));
}

DWORD volumeOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    return GetFileInformationByHandle(handle, &info) ? info.dwVolumeSerialNumber : 0;
}

bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// What must not differ between the file read and the file replaced.
bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return sameIdentity(a, b) && a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
           a.nNumberOfLinks == b.nNumberOfLinks &&
           CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
}

// Symbolic links, junctions and mount points lead elsewhere; other reparse
// points (cloud placeholders, deduplicated files) are the file itself.
bool isLink(HANDLE file)
{
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag))
        return false;
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag);
}

// The attributes a replaced file keeps; read-only is refused before, the rest
// belong to the new contents (compression, encryption and sparseness are the
// file system's to set).
constexpr DWORD keptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                 FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

} // namespace

// The folder stays open, so it cannot be removed or renamed meanwhile; where it lies is taken once.
struct ListedFolder::Impl
{
    Handle folder;
    QString path;
    QString reached; // its final path, as the system resolved it when it was opened
    QString volume;  // the part of that path before the path on its volume (\\?\C:)
};

ListedFolder::ListedFolder() : impl(new Impl) {}

ListedFolder::~ListedFolder() = default;

std::shared_ptr<const ListedFolder> ListedFolder::open(const QString& path, EFileRefusal* refusal)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    std::shared_ptr<ListedFolder> folder(new ListedFolder);
    folder->impl->folder = openFile(longPath(clean), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_BACKUP_SEMANTICS);
    folder->impl->path = clean;
    folder->impl->reached = folder->impl->folder.valid() ? finalPath(folder->impl->folder.get()) : QString();
    if (folder->impl->reached.isEmpty()) {
        if (refusal)
            *refusal = EFileRefusal::CannotOpen;
        return nullptr;
    }
    const QString onVolume = pathOnVolume(folder->impl->folder.get());
    if (!onVolume.isEmpty() && folder->impl->reached.endsWith(onVolume, Qt::CaseInsensitive))
        folder->impl->volume = folder->impl->reached.left(folder->impl->reached.size() - onVolume.size());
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
    BY_HANDLE_FILE_INFORMATION seen = {};
    if (!GetFileInformationByHandle(impl->folder.get(), &seen))
        return {};
    return QByteArray::number(quint64(seen.dwVolumeSerialNumber)) + ':' +
           QByteArray::number((quint64(seen.nFileIndexHigh) << 32) | seen.nFileIndexLow);
}

struct OpenedFile::Impl
{
    Handle file;
    std::wstring path;
    QString shown; // the path as given, for the test hooks and the log
    OpenedFile::Purpose purpose = OpenedFile::Purpose::Read;
    // With a listed folder: the path the file must be reached by, no link on the
    // way.
    QString wayThere;
    std::shared_ptr<const ListedFolder> root;
    QString relative;
    bool writable = false;
    BY_HANDLE_FILE_INFORMATION seen = {};
    // The replacement being written beside the file, and its name.
    Handle target;
    std::wstring temporary;
    QString temporaryName;
    bool writeFailed = false;
    // Where the old file is kept once replaced (see finishReplacement).
    PrivateFolder* keepFolder = nullptr;
    QString keepName;

    ~Impl() { dropReplacement(); }

    void dropReplacement()
    {
        if (!target.valid())
            return;
        target.close();
        DeleteFileW(temporary.c_str());
    }

    EFileRefusal checkOpened(qint64 sizeLimit)
    {
        // A pipe, a console or a device named like a file is never read.
        if (GetFileType(file.get()) != FILE_TYPE_DISK)
            return EFileRefusal::NotRegular;
        if (!GetFileInformationByHandle(file.get(), &seen) ||
            (seen.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return EFileRefusal::CannotOpen;
        if (sizeLimit >= 0 && size() > sizeLimit)
            return EFileRefusal::TooLarge;
        return EFileRefusal::None;
    }

    qint64 size() const { return (qint64(seen.nFileSizeHigh) << 32) | seen.nFileSizeLow; }

    EFileRefusal openToRead(const QString& given)
    {
        path = longPath(given);
        file = openFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        FILE_FLAG_SEQUENTIAL_SCAN);
        if (!file.valid())
            return GetLastError() == ERROR_SHARING_VIOLATION ? EFileRefusal::InUse : EFileRefusal::CannotOpen;
        return checkOpened(-1);
    }

    // The file must lie where its listed folder and the path below it say, with
    // no junction or link on the way: the folder is resolved as the system
    // resolves it, the rest not.
    EFileRefusal checkWay(const QString& given, const std::shared_ptr<const ListedFolder>& top)
    {
        const QString full = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
        const QString prefix = top->path().endsWith(QLatin1Char('/')) ? top->path() : top->path() + QLatin1Char('/');
        if (!full.startsWith(prefix, Qt::CaseInsensitive) || full.size() == prefix.size())
            return EFileRefusal::CannotOpen;
        root = top;
        relative = full.mid(prefix.size());
        wayThere = QDir::toNativeSeparators(top->impl->reached + QLatin1Char('/') + relative);
        return sameWay(file.get()) ? EFileRefusal::None : EFileRefusal::Moved;
    }

    bool sameWay(HANDLE opened) const
    {
        if (wayThere.isEmpty())
            return true;
        QString reached = finalPath(opened);
        // Where the system cannot name the handle (Wine beyond 260 characters): its path on the
        // listed folder's volume.
        if (reached.isEmpty() && root && !root->impl->volume.isEmpty() &&
            volumeOf(opened) == volumeOf(root->impl->folder.get())) {
            const QString onVolume = pathOnVolume(opened);
            if (!onVolume.isEmpty())
                reached = root->impl->volume + onVolume;
        }
        return !reached.isEmpty() && reached.compare(wayThere, Qt::CaseInsensitive) == 0;
    }

    // Without write sharing: a program that has the file open for writing makes
    // the open fail with a sharing violation, and while it is held no program can
    // open it for writing.
    EFileRefusal openToReplace()
    {
        const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
        file = openFile(path, GENERIC_READ | GENERIC_WRITE, share, FILE_FLAG_OPEN_REPARSE_POINT);
        writable = file.valid();
        if (!writable && GetLastError() == ERROR_ACCESS_DENIED)
            file = openFile(path, GENERIC_READ, share, FILE_FLAG_OPEN_REPARSE_POINT);
        if (!file.valid())
            return GetLastError() == ERROR_SHARING_VIOLATION ? EFileRefusal::InUse : EFileRefusal::CannotOpen;
        return EFileRefusal::None;
    }

    // The new file gets the old one's owner, access list (inherited or not, as it
    // was), attributes and creation time.
    bool takeIdentity(HANDLE target, const std::wstring& targetPath)
    {
        PSID owner = nullptr;
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (GetSecurityInfo(file.get(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                            nullptr, &descriptor) != ERROR_SUCCESS)
            return false;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        GetSecurityDescriptorControl(descriptor, &control, &revision);
        SECURITY_INFORMATION which = DACL_SECURITY_INFORMATION |
                                     ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                    : UNPROTECTED_DACL_SECURITY_INFORMATION);
        bool kept =
            SetSecurityInfo(target, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
        if (kept) {
            PSID newOwner = nullptr;
            PSECURITY_DESCRIPTOR newDescriptor = nullptr;
            kept = GetSecurityInfo(target, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &newOwner, nullptr,
                                   nullptr, nullptr, &newDescriptor) == ERROR_SUCCESS;
            // Another owner can be given only with the privilege to restore files.
            if (kept && !EqualSid(owner, newOwner))
                kept = SetNamedSecurityInfoW(const_cast<wchar_t*>(targetPath.c_str()), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr,
                                             nullptr) == ERROR_SUCCESS;
            LocalFree(newDescriptor);
        }
        LocalFree(descriptor);
        if (!kept)
            return false;
        FILE_BASIC_INFO basic = {};
        basic.CreationTime.LowPart = seen.ftCreationTime.dwLowDateTime;
        basic.CreationTime.HighPart = LONG(seen.ftCreationTime.dwHighDateTime);
        const DWORD attributes = seen.dwFileAttributes & keptAttributes;
        basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
        return SetFileInformationByHandle(target, FileBasicInfo, &basic, sizeof basic);
    }

    static bool writeAll(HANDLE target, const char* bytes, qint64 count)
    {
        qint64 done = 0;
        while (done < count) {
            const DWORD chunk = DWORD(qMin<qint64>(count - done, 64 * 1024 * 1024));
            DWORD wrote = 0;
            if (!WriteFile(target, bytes + done, chunk, &wrote, nullptr) || wrote == 0)
                return false;
            done += wrote;
        }
        return true;
    }

    std::wstring keptPath() const { return longPath(keepFolder->path() + QLatin1Char('/') + keepName); }

    // The old file as a second name in the keeping folder: one more link of the node held
    // open, nothing else. The held handle flushes it, so that the link is on disk before the
    // swap takes the user's name away from the old file.
    bool linkOld()
    {
        const std::wstring kept = keptPath();
        bool linked = CreateHardLinkW(kept.c_str(), path.c_str(), nullptr);
        // A name left by an earlier attempt is replaced.
        if (!linked && GetLastError() == ERROR_ALREADY_EXISTS && DeleteFileW(kept.c_str()))
            linked = CreateHardLinkW(kept.c_str(), path.c_str(), nullptr);
        if (!linked)
            return false;
        // The name may have led elsewhere since the check: the node held has the new name only
        // when it has one link more, and no third one.
        FILE_STANDARD_INFO standard = {};
        if (GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard) &&
            standard.NumberOfLinks == seen.nNumberOfLinks + 1 && FlushFileBuffers(file.get()))
            return true;
        DeleteFileW(kept.c_str());
        return false;
    }

    // The old bytes, read through the held handle, written into the keeping folder.
    bool copyOld()
    {
        if (size() > std::numeric_limits<int>::max() - 1)
            return false;
        QByteArray bytes(static_cast<int>(size()), Qt::Uninitialized);
        LARGE_INTEGER start = {};
        if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN))
            return false;
        qint64 done = 0;
        while (done < bytes.size()) {
            DWORD got = 0;
            const DWORD chunk = DWORD(qMin<qint64>(bytes.size() - done, 64 * 1024 * 1024));
            if (!ReadFile(file.get(), bytes.data() + done, chunk, &got, nullptr) || got == 0)
                return false;
            done += got;
        }
        return keepFolder->write(keepName, bytes, true);
    }

    // Another volume after all, a file system without hard links, or a link refused: copied.
    // A program holding the file without sharing its removal would make the swap fail, and the
    // area's name could not be taken back then (sharing is the file's, whatever its name):
    // refused before the link; `deleter` keeps others from opening it so until the swap.
    EFileRefusal keepOld(Handle& deleter)
    {
        deleter = openFile(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           FILE_FLAG_OPEN_REPARSE_POINT);
        if (!deleter.valid() && GetLastError() == ERROR_SHARING_VIOLATION)
            return EFileRefusal::InUse;
        return (deleter.valid() && linkOld()) || copyOld() ? EFileRefusal::None : EFileRefusal::WriteFailed;
    }

    // Whether the user's name still leads to the old file, after a swap that failed.
    bool stillOld() const
    {
        Handle named(openFile(path, FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              FILE_FLAG_OPEN_REPARSE_POINT));
        BY_HANDLE_FILE_INFORMATION byName = {};
        return named.valid() && GetFileInformationByHandle(named.get(), &byName) &&
               sameIdentity(byName, seen);
    }

    // Right before the swap: the file is as it was read and its name still leads
    // to it.
    EFileRefusal checkUnchanged()
    {
        BY_HANDLE_FILE_INFORMATION now = {};
        if (!GetFileInformationByHandle(file.get(), &now) || !sameFile(now, seen))
            return EFileRefusal::Changed;
        Handle named(openFile(path, FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              FILE_FLAG_OPEN_REPARSE_POINT));
        BY_HANDLE_FILE_INFORMATION byName = {};
        if (!named.valid() || !GetFileInformationByHandle(named.get(), &byName) ||
            !sameIdentity(byName, seen))
            return EFileRefusal::Changed;
        if (!sameWay(named.get()))
            return EFileRefusal::Moved;
        return EFileRefusal::None;
    }
};

OpenedFile::OpenedFile() : impl(new Impl) {}

OpenedFile::~OpenedFile() = default;

EFileRefusal OpenedFile::open(const QString& given, Purpose purpose, qint64 sizeLimit, const QString& root)
{
    if (purpose == Purpose::Replace && !root.isEmpty()) {
        EFileRefusal refusal = EFileRefusal::None;
        const std::shared_ptr<const ListedFolder> top = ListedFolder::open(root, &refusal);
        return top ? open(given, purpose, sizeLimit, top) : refusal;
    }
    return open(given, purpose, sizeLimit, std::shared_ptr<const ListedFolder>());
}

QString OpenedFile::rootPath() const
{
    return impl->root ? impl->root->path() : QFileInfo(impl->shown).absolutePath();
}

QString OpenedFile::temporaryName() const
{
    if (impl->temporaryName.isEmpty())
        impl->temporaryName = replacementName(QFileInfo(QString::fromStdWString(impl->path)).fileName());
    return impl->temporaryName;
}

namespace {

// By path below the folder's final path: no link or junction is allowed on the way (untested).
EFileRefusal leftoverPath(const std::shared_ptr<const ListedFolder>& root, const QString& folderWay,
                          const QString& name, QFileInfo& file)
{
    if (!root || name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return EFileRefusal::CannotOpen;
    QString path = root->impl->reached;
    for (const QString& step : folderWay.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("..") || step == QLatin1String("."))
            return EFileRefusal::Moved;
        path += QLatin1Char('/') + step;
        if (QFileInfo(path).isSymLink() || !QFileInfo(path).isDir())
            return EFileRefusal::Moved;
    }
    file = QFileInfo(path + QLatin1Char('/') + name);
    if (!file.exists())
        return EFileRefusal::CannotOpen;
    if (file.isSymLink() || !file.isFile())
        return EFileRefusal::NotRegular;
    return EFileRefusal::None;
}

bool identityOf(const QString& path, BY_HANDLE_FILE_INFORMATION& info)
{
    Handle opened(openFile(longPath(path), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           FILE_FLAG_OPEN_REPARSE_POINT));
    return opened.valid() && !isLink(opened.get()) && GetFileInformationByHandle(opened.get(), &info);
}

} // namespace

EFileRefusal removeLeftover(const std::shared_ptr<const ListedFolder>& root, const QString& folderWay,
                            const QString& name)
{
    QFileInfo file;
    if (const EFileRefusal refusal = leftoverPath(root, folderWay, name, file); refusal != EFileRefusal::None)
        return refusal;
    return DeleteFileW(longPath(file.filePath()).c_str()) ? EFileRefusal::None : EFileRefusal::WriteFailed;
}

bool isKeptUnreplaced(const std::shared_ptr<const ListedFolder>& root, const QString& folderWay,
                      const QString& name, const PrivateFolder& in, const QString& keptName)
{
    QFileInfo file;
    BY_HANDLE_FILE_INFORMATION own = {};
    BY_HANDLE_FILE_INFORMATION kept = {};
    return leftoverPath(root, folderWay, name, file) == EFileRefusal::None && in.hasFile(keptName) &&
           identityOf(file.filePath(), own) && identityOf(in.path() + QLatin1Char('/') + keptName, kept) &&
           sameIdentity(own, kept);
}

QByteArray OpenedFile::rootIdentity() const
{
    if (impl->root)
        return impl->root->identity();
    const std::shared_ptr<const ListedFolder> own = ListedFolder::open(rootPath());
    return own ? own->identity() : QByteArray();
}

QString OpenedFile::relativePath() const
{
    return impl->root ? impl->relative : QFileInfo(impl->shown).fileName();
}

EFileRefusal OpenedFile::open(const QString& given, Purpose purpose, qint64 sizeLimit,
                              const std::shared_ptr<const ListedFolder>& root)
{
    impl->purpose = purpose;
    impl->shown = given;
    if (purpose == Purpose::Read)
        return impl->openToRead(given);
    impl->path = longPath(given);
    EFileRefusal refusal = impl->openToReplace();
    if (refusal != EFileRefusal::None)
        return refusal;
    if (root) {
        if (isLink(impl->file.get()))
            return EFileRefusal::Moved;
        refusal = impl->checkWay(given, root);
        if (refusal != EFileRefusal::None)
            return refusal;
    } else if (isLink(impl->file.get())) {
        // A link given by name is worked on through its real path; one swapped in
        // later is refused.
        impl->file.close();
        const QString real = QFileInfo(given).canonicalFilePath();
        if (real.isEmpty())
            return EFileRefusal::SymbolicLink;
        impl->path = longPath(real);
        refusal = impl->openToReplace();
        if (refusal != EFileRefusal::None)
            return refusal;
        if (isLink(impl->file.get()))
            return EFileRefusal::SymbolicLink;
    }
    refusal = impl->checkOpened(sizeLimit);
    if (refusal == EFileRefusal::None)
        atReplaceStep(EReplaceStep::Opened, impl->shown);
    return refusal;
}

FileStamp OpenedFile::stamp() const
{
    return {impl->size(), fileTimeToMsecs(impl->seen.ftLastWriteTime)};
}

qint64 OpenedFile::size() const
{
    return impl->size();
}

EFileRefusal OpenedFile::readHead(qint64 count, QByteArray& bytes)
{
    bytes = QByteArray(static_cast<int>(qMin<qint64>(count, impl->size())), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        const DWORD chunk = DWORD(qMin<qint64>(bytes.size() - done, 64 * 1024 * 1024));
        if (!ReadFile(impl->file.get(), bytes.data() + done, chunk, &got, nullptr))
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
    if (impl->size() > std::numeric_limits<int>::max() - 1)
        return EFileRefusal::TooLarge;
    const EFileRefusal refusal = readHead(impl->size(), bytes);
    if (refusal != EFileRefusal::None)
        return refusal;
    // One more byte shows growth; fewer bytes a file that shrank.
    char extra = 0;
    DWORD more = 0;
    if (!ReadFile(impl->file.get(), &extra, 1, &more, nullptr) || bytes.size() != impl->size() || more != 0) {
        bytes.clear();
        // A file whose size moved while it was read is being written to.
        LARGE_INTEGER now = {};
        const bool moved = GetFileSizeEx(impl->file.get(), &now) && now.QuadPart != impl->size();
        return impl->purpose == Purpose::Replace && moved ? EFileRefusal::Changed : EFileRefusal::ReadFailed;
    }
    return EFileRefusal::None;
}

EFileRefusal OpenedFile::checkReplaceable() const
{
    if (!impl->file.valid() || impl->target.valid())
        return EFileRefusal::CannotOpen;
    if (impl->seen.nNumberOfLinks > 1)
        return EFileRefusal::HardLinked;
    if ((impl->seen.dwFileAttributes & FILE_ATTRIBUTE_READONLY) || !impl->writable)
        return EFileRefusal::ReadOnly;
    return EFileRefusal::None;
}

EFileRefusal OpenedFile::beginReplacement()
{
    const EFileRefusal refusal = checkReplaceable();
    if (refusal != EFileRefusal::None)
        return refusal;
    // Beside the file, under the hidden name chosen at open.
    impl->temporary = (QFileInfo(QString::fromStdWString(impl->path)).path() + QLatin1Char('/') +
                       temporaryName()).toStdWString();
    impl->writeFailed = false;
    impl->target = CreateFileW(impl->temporary.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return impl->target.valid() ? EFileRefusal::None : EFileRefusal::WriteFailed;
}

EFileRefusal OpenedFile::write(const char* bytes, qint64 count)
{
    if (!impl->target.valid())
        return EFileRefusal::CannotOpen;
    if (impl->writeFailed)
        return EFileRefusal::WriteFailed;
    if (!Impl::writeAll(impl->target.get(), bytes, count)) {
        impl->writeFailed = true;
        return EFileRefusal::WriteFailed;
    }
    return EFileRefusal::None;
}

// Keeping the old file, the order is (a kill between any two steps leaves the file either old
// or new, and its old bytes reachable):
//  1. the new contents are written and flushed under the temporary name; the caller has made the
//     record durable, naming the temporary name and the original as linked;
//  2. last check: the old file still has one name and one link;
//  3. the old file is linked into the area, flushed (a kill after: the file is old, with a second
//     name in the area that the next run's removal of leftovers takes away);
//  4. the swap: the user's name holds the new file, the old one only the area's name.
// Not ReplaceFileW's backup name: it renames the old file away before the new one takes its
// name, so a kill between the two leaves the user's name empty. Where no link can be made, the
// old bytes are copied into the area before the swap.
EFileRefusal OpenedFile::finishReplacement()
{
    if (!impl->target.valid())
        return EFileRefusal::CannotOpen;
    const std::wstring temporary = impl->temporary;
    EFileRefusal refusal = EFileRefusal::None;
    if (impl->writeFailed || !FlushFileBuffers(impl->target.get()))
        refusal = EFileRefusal::WriteFailed;
    else if (!impl->takeIdentity(impl->target.get(), temporary))
        refusal = EFileRefusal::Attributes;
    impl->target.close();
    if (refusal == EFileRefusal::None) {
        atReplaceStep(EReplaceStep::Written, impl->shown);
        // The handle held since open, without write sharing, stands for the lease.
        atReplaceStep(EReplaceStep::Leased, impl->shown);
        refusal = impl->checkUnchanged();
    }
    if (refusal == EFileRefusal::None)
        atReplaceStep(EReplaceStep::Checked, impl->shown);
    const bool keeping = impl->keepFolder != nullptr;
    Handle deleter;
    if (refusal == EFileRefusal::None && keeping)
        refusal = impl->keepOld(deleter);
    // The swap opens the old file for writing itself, which the held handle would
    // refuse; from here on a writer is told apart by the swap's own sharing
    // violation.
    deleter.close();
    impl->file.close();
    if (refusal == EFileRefusal::None && !ReplaceFileW(impl->path.c_str(), temporary.c_str(), nullptr,
                                                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        const DWORD error = GetLastError();
        refusal = error == ERROR_SHARING_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED
                      ? EFileRefusal::InUse
                      : EFileRefusal::WriteFailed;
        // What was kept goes with the refusal, unless the swap took the user's name away.
        if (keeping && !impl->stillOld())
            qWarning().noquote() << "the original of" << impl->shown << "is kept only in"
                                 << impl->keepFolder->path();
        else if (keeping && !DeleteFileW(impl->keptPath().c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
            qWarning().noquote() << "the original of" << impl->shown << "keeps a second name in"
                                 << impl->keepFolder->path();
    }
    if (refusal != EFileRefusal::None) {
        DeleteFileW(temporary.c_str());
        return refusal;
    }
    atReplaceStep(EReplaceStep::Replaced, impl->shown);
    // The swapped-in file's name and contents must reach the disk before the old
    // ones are gone.
    Handle swapped(
        openFile(impl->path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
    if (swapped.valid())
        FlushFileBuffers(swapped.get());
    if (keeping)
        atReplaceStep(EReplaceStep::Kept, impl->shown);
    return EFileRefusal::None;
}

// On the file's volume, by the volume's serial number: a link across volumes fails anyway, and
// the original is then copied.
bool OpenedFile::canKeepOldIn(const PrivateFolder& folder) const
{
    return impl->file.valid() && folder.volume() == qint64(impl->seen.dwVolumeSerialNumber);
}

void OpenedFile::keepOldIn(PrivateFolder& folder, const QString& name, const PrivateFolder*)
{
    impl->keepFolder = &folder;
    impl->keepName = name;
}

// The record is written durable on its own: there is no sync of a whole volume to share.
bool OpenedFile::syncCoversKeeping(const PrivateFolder&) const
{
    return false;
}

QVector<EFileRefusal> OpenedFile::finishTogether(const QVector<OpenedFile*>& files)
{
    QVector<EFileRefusal> refusals;
    for (OpenedFile* file : files)
        refusals.append(file->finishReplacement());
    return refusals;
}

EFileRefusal keepLeftover(const std::shared_ptr<const ListedFolder>&, const QString&, const QString&, PrivateFolder&,
                          const QString&, const std::function<bool(const QByteArray&)>&)
{
    return EFileRefusal::CannotOpen;
}

EFileRefusal readForGuess(const QString& path, qint64 wholeLimit, qint64 headSize, QByteArray& bytes,
                          FileStamp* stamp)
{
    bytes.truncate(0);
    OpenedFile file;
    // The size limit is checked here, not at open: a large file is still guessed from its head.
    const EFileRefusal opened = file.open(path, OpenedFile::Purpose::Read, -1);
    if (opened != EFileRefusal::None)
        return opened;
    if (stamp)
        *stamp = file.stamp();
    return file.size() <= wholeLimit ? file.readAll(bytes) : file.readHead(headSize, bytes);
}
