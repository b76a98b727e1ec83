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

// One regular file, opened by its real path without following a link in its last component and without
// blocking (a FIFO or a device is refused, never read), checked on the opened descriptor.
// The folder holding it is opened too: the replacement is written relative to it, so a folder
// or link swapped in meanwhile cannot redirect the write.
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
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The bytes a code guess needs: the whole file up to `wholeLimit`, else its first `headSize`.
EFileRefusal readForGuess(const QString& path, qint64 wholeLimit, qint64 headSize, QByteArray& bytes);
