#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class PrivateFolder;

// Why a file was not read or not replaced.
enum class EFileRefusal {
    None,
    CannotOpen,
    SymbolicLink,
    NotRegular,
    TooLarge,
    ReadFailed,
    HardLinked,
    ReadOnly,
    InUse,
    Changed,
    Moved, // the file or a folder on its way was moved or replaced by a link since it was listed
    Attributes,
    WriteFailed,
    NoHandles, // the process has no file handle left
    NoMemory,  // not enough memory to hold the file and its work
};

// Size and last modification (milliseconds since the epoch) of a file as it was opened.
struct FileStamp
{
    qint64 size = 0;
    qint64 modified = 0;
};

// The steps of a replacement, in order, where a test may hold it to change the file meanwhile.
enum class EReplaceStep {
    Opened,   // the file and its folder are open and checked
    Written,  // the new contents are complete beside the file
    Leased,   // no other program may open the file without this one knowing
    Checked,  // the file, its name and its folder are still as they were opened
    Replaced, // the new file holds the name; the old one is still at hand
    Kept,     // the old file is in the restore area (on Linux moved there from the temporary
              // name; Windows links it before the swap)
};

// For tests only; not for concurrent use with conversions. `atStep` is called on the
// converting thread at each step; `folderOpened` each time a listed folder is opened (by a
// listing that records it, or a run that reaches files from it), with its clean path;
// `componentWalk` resolves paths one folder at a time even where the system resolves a whole
// path without following links.
struct FileAccessTestHooks
{
    std::function<void(EReplaceStep step, const QString& path)> atStep;
    std::function<void(const QString& path)> folderOpened;
    bool componentWalk = false;
};
void setFileAccessTestHooks(const FileAccessTestHooks& hooks);

// A listed folder, opened once by its path: every file of a run below it is reached from this
// opening, so the folder swapped for a link afterwards changes nothing. Shared by the files.
class ListedFolder
{
public:
    ~ListedFolder();
    ListedFolder(const ListedFolder&) = delete;
    ListedFolder& operator=(const ListedFolder&) = delete;
    // Null, with the reason in `refusal`, when it cannot be opened.
    static std::shared_ptr<const ListedFolder> open(const QString& path, EFileRefusal* refusal = nullptr);
    // Absolute and clean, as given.
    QString path() const;
    // Which folder it is (device and node), to tell it from another put in its place later.
    QByteArray identity() const;

    struct Impl;
    std::unique_ptr<Impl> impl;

private:
    ListedFolder();
};

// One regular file, opened without blocking (a FIFO or a device is refused, never read) and
// checked on the opened descriptor. To replace it, it is reached from the folder it was listed
// in without following a link at any step; the folder holding it is opened, the replacement
// written relative to it, and at the replacement that folder must still be the one the listed
// path leads to. A link or folder swapped in at any moment is refused and never written
// through. To read it, a link is simply followed.
class OpenedFile
{
public:
    enum class Purpose { Read, Replace };

    OpenedFile();
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // A file over `sizeLimit` bytes is refused as too large. `root`: the listed folder `path`
    // lies below; empty for the file's own folder (a link given as `path` is then taken by its
    // real path).
    EFileRefusal open(const QString& path, Purpose purpose, qint64 sizeLimit, const QString& root = {});
    // The same below a listed folder opened already; `path` must lie below it.
    EFileRefusal open(const QString& path, Purpose purpose, qint64 sizeLimit,
                      const std::shared_ptr<const ListedFolder>& root);
    // Once opened to replace: the folder the file was reached from, which folder that is, and
    // the way below it.
    QString rootPath() const;
    QByteArray rootIdentity() const;
    QString relativePath() const;
    // Once opened to replace: the name, in the file's folder, the replacement is written under
    // (see replacementName), chosen at open so it can be recorded before the file is made.
    QString temporaryName() const;
    qint64 size() const;
    FileStamp stamp() const;
    // The whole file, exactly the size seen at open: growth or a short read is refused (as
    // Changed when opened to replace).
    EFileRefusal readAll(QByteArray& bytes);
    // At most `count` bytes from the start.
    EFileRefusal readHead(qint64 count, QByteArray& bytes);
    // Puts `bytes` in the file's place atomically, keeping owner, group, mode and extended
    // attributes. Refused, and the file left as it is, when it has more than one hard link, nobody
    // may write it, it changed since open, another program holds it open or opens it before the
    // replacement is final, or its listed path no longer leads to it.
    EFileRefusal replace(const QByteArray& bytes);
    // The same replacement written piece by piece, so that the new contents are never held
    // whole: begin (refused as replace would be for hard links and read-only files), write as
    // often as needed, then finish. A replacement not finished is removed with this object.
    EFileRefusal beginReplacement();
    // What beginReplacement refuses before it writes anything (more than one hard link, nobody
    // may write the file), for a preview that stops before the replacement.
    EFileRefusal checkReplaceable() const;
    EFileRefusal write(const char* bytes, qint64 count);
    EFileRefusal finishReplacement();
    // Whether the old file can be kept by its own node in `folder`: it lies on the file's file
    // system (on Windows, its volume).
    bool canKeepOldIn(const PrivateFolder& folder) const;
    // Asks finishReplacement to keep the old file's node as `name` in `folder`, moved there once
    // it no longer has the user's name (Windows links it right before the swap; see
    // finishReplacement for the order); a copy of its bytes, read through the opened file, where
    // that cannot be done. `unsyncedIn`: a folder where what was written for this file is not
    // durable yet; the sync before the replacement makes it so, through that folder's opening
    // (only where syncCoversKeeping said it would).
    void keepOldIn(PrivateFolder& folder, const QString& name, const PrivateFolder* unsyncedIn = nullptr);
    // Whether the sync of the new contents before the replacement can cover `folder` too: one
    // sync of the whole file system that holds both.
    bool syncCoversKeeping(const PrivateFolder& folder) const;
    // Finishes replacements begun and written, their syncs shared, each step taken for all of
    // them before the next: the new contents (and what the keeping folders hold of them) synced,
    // the renames, the folders synced, the old files moved into the keeping folders. Each file's
    // own order is finishReplacement's; each sync is one per file system where a whole file
    // system can be synced soundly, one per folder elsewhere. The refusals in the order of
    // `files`.
    static QVector<EFileRefusal> finishTogether(const QVector<OpenedFile*>& files);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// A hidden name for the replacement of the file `fileName`, recognisable and at most 255 bytes:
// `.NAME.ruvex-` and six characters, or `.ruvex-` and six for a name too long for that.
QString replacementName(const QString& fileName);
// Whether `candidate` is such a name for `fileName`.
bool isReplacementName(const QString& fileName, const QString& candidate);
// For a leftover of a run killed after its replacement: the regular file `name` in `folderWay`
// below `root` (no link followed) is kept as `keptName` in `into` when `wanted` says its bytes are
// the ones to keep, by a link, else by a copy. None when kept.
EFileRefusal keepLeftover(const std::shared_ptr<const ListedFolder>& root, const QString& folderWay,
                          const QString& name, PrivateFolder& into, const QString& keptName,
                          const std::function<bool(const QByteArray& bytes)>& wanted);
// For a leftover of a run killed between keeping a file's original by a link and the swap
// (Windows links before it): whether the regular file `name` in `folderWay` below `root` is the
// very file kept as `keptName` in `in`, the area's name then only a second name of the file.
bool isKeptUnreplaced(const std::shared_ptr<const ListedFolder>& root, const QString& folderWay,
                      const QString& name, const PrivateFolder& in, const QString& keptName);
// Removes the regular file `name` in the folder `folderWay` below `root`, reached without
// following a link; a link, a folder or anything else there is left. None when removed.
EFileRefusal removeLeftover(const std::shared_ptr<const ListedFolder>& root, const QString& folderWay,
                            const QString& name);

// For benchmarks only: with RUVEX_BENCH_NO_UNDO_NO_SYNC=1 in the environment the file layer
// skips its syncs and `ruvex-cli convert` keeps no original, the floor a run is timed against.
// Never for use: a crash may then lose files and nothing can be undone.
bool benchWithoutSafety();

// The bytes a code guess needs: the whole file up to `wholeLimit`, else its first `headSize`;
// `stamp`, when given, gets the file's size and time as it was read.
EFileRefusal readForGuess(const QString& path, qint64 wholeLimit, qint64 headSize, QByteArray& bytes,
                          FileStamp* stamp = nullptr);
