#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// Why a folder was not trusted as the user's own.
enum class EPrivateFolderProblem {
    None,
    CannotMake,
    CannotOpen,
    Link,         // a link stands where the folder should be
    NotFolder,    // something else than a folder
    NotOwned,     // owned by another user (root trusts only its own too)
    OpenToOthers, // other users may write in it
};

// A folder of the user's own, opened once and used only through that opening: names in it are
// reached without following a link, and only its regular files are ever opened (a FIFO or a
// device is never waited on). It is trusted only when it is a folder, not a link, owned by the
// user running the program and writable by nobody else; one readable by others is made private
// (an earlier version made such folders). Folders made here get mode 0700, files 0600.
// On Windows the folder and its files are used by path, a link refused, owners not compared:
// the user's profile is private already (untested there).
class PrivateFolder
{
public:
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // With `make`, the missing folders of `path` are made, private.
    static std::unique_ptr<PrivateFolder> open(const QString& path, bool make, EPrivateFolderProblem* why);
    // A folder in this one, trusted the same way.
    std::unique_ptr<PrivateFolder> child(const QString& name, bool make, EPrivateFolderProblem* why) const;
    // A new folder in this one; false when the name is taken.
    std::unique_ptr<PrivateFolder> makeChild(const QString& name) const;

    QString path() const;
    // The names of its folders (with the links among its entries, which child() refuses) and of
    // its regular files, sorted; anything else is left out.
    QStringList folderNames() const;
    QStringList fileNames() const;
    bool hasFile(const QString& name) const;
    // A regular file of the user's own, up to `limit` bytes; false for anything else.
    // `anyOwner`: a regular file of any owner, for a file kept by a hard link (it keeps its
    // owner), whose bytes the caller checks; the folder being the user's own, only the user
    // (or the file's links elsewhere) put it there.
    bool read(const QString& name, QByteArray& bytes, qint64 limit = 1 << 20, bool anyOwner = false) const;
    // Written beside and renamed into place, mode 0600: a kill leaves the old file or the new.
    // `durable`: synced, the folder too, before it returns.
    bool write(const QString& name, const QByteArray& bytes, bool durable);
    // Adds `bytes` at the end of the regular file `name` (made, 0600, when missing), kept open
    // for the next: a kill leaves every earlier append whole and this one whole, cut or absent.
    // Once one fails, no other goes after its cut bytes. `durable`: synced before it returns.
    bool append(const QString& name, const QByteArray& bytes, bool durable);
    bool remove(const QString& name);
    // Makes the names in it durable (on Windows, where its files are written durable, nothing).
    bool sync() const;
    // The sum of its regular files' sizes and those of its folders', whoever owns them (a kept
    // link holds the old file).
    qint64 filesSize() const;
    // Removes the folder `name` with its regular files and folders, only when it is trusted itself.
    bool removeChild(const QString& name);
    // An exclusive lock on the folder, held while this object lives; false when another holds it.
    bool lock();
    // Whether another opening holds its lock (a run still going on).
    bool lockedElsewhere() const;

#ifndef Q_OS_WIN
    // The opened folder, for the file layer to link a file into.
    int descriptor() const;
    // The file system it lies on, as it was opened.
    quint64 device() const;
#else
    // The serial number of its volume as it was opened, for the file layer to tell whether a
    // file can be linked into it; -1 when unknown.
    qint64 volume() const;
#endif

    struct Impl;

private:
    explicit PrivateFolder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};
