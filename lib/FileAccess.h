#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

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
    Attributes,
    WriteFailed,
};

// The short English reason shown in logs and on ruvex-cli's stderr.
QString refusalText(EFileRefusal refusal);

// Size and last modification (milliseconds since the epoch) of a file as it was opened.
struct FileStamp
{
    qint64 size = 0;
    qint64 modified = 0;
};

// One regular file, opened without blocking (a FIFO or a device is refused, never read) and
// checked on the opened descriptor. To replace it, it is opened by its real path without
// following a link in its last component, and the folder holding it is opened too: the
// replacement is written relative to it, so a folder or link swapped in meanwhile cannot
// redirect the write. To read it, a link is simply followed.
class OpenedFile
{
public:
    enum class Purpose { Read, Replace };

    OpenedFile();
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // A file over `sizeLimit` bytes is refused as too large.
    EFileRefusal open(const QString& path, Purpose purpose, qint64 sizeLimit);
    qint64 size() const;
    FileStamp stamp() const;
    // The whole file, exactly the size seen at open: growth or a short read is refused.
    EFileRefusal readAll(QByteArray& bytes);
    // At most `count` bytes from the start.
    EFileRefusal readHead(qint64 count, QByteArray& bytes);
    // Puts `bytes` in the file's place atomically, keeping owner, group, mode and extended
    // attributes. Refused, and the file left as it is, when it has more than one hard link, nobody
    // may write it, it changed since open, another
    // program holds it open, or its name no longer leads to it.
    EFileRefusal replace(const QByteArray& bytes);

private:
    EFileRefusal openToRead(const QString& path);

    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The bytes a code guess needs: the whole file up to `wholeLimit`, else its first `headSize`;
// `stamp`, when given, gets the file's size and time as it was read.
EFileRefusal readForGuess(const QString& path, qint64 wholeLimit, qint64 headSize, QByteArray& bytes,
                          FileStamp* stamp = nullptr);
