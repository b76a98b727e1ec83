/*
 * Reads a file and replaces its contents through Qt. A successful open must come first: it records
 * the resolved path and the size it saw, and later calls rely on both. A replacement is written to
 * a temporary file that takes the old one's place only on commit.
 */
#include "lib/FileAccessPlatform.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Other systems: Qt's own calls, without the descriptor-level checks.
struct OpenedFile::Impl
{
    QString path;
    QFile file;
    qint64 size = 0;
};

OpenedFile::OpenedFile() : impl(new Impl) {}

OpenedFile::~OpenedFile() = default;

EFileRefusal OpenedFile::open(const QString& given, Purpose purpose, qint64 sizeLimit, const QString&)
{
    // A link is resolved here, so replace swaps its target and leaves the link in place. A
    // dangling link resolves to an empty path and is refused below.
    const QString path = QFileInfo(given).isSymLink() ? QFileInfo(given).canonicalFilePath() : given;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return EFileRefusal::CannotOpen;
    if (!info.isFile())
        return EFileRefusal::NotRegular;
    // A negative limit means no limit.
    if (sizeLimit >= 0 && info.size() > sizeLimit)
        return EFileRefusal::TooLarge;
    if (purpose == Purpose::Replace && !info.isWritable())
        return EFileRefusal::ReadOnly;
    impl->path = path;
    impl->size = info.size();
    impl->file.setFileName(path);
    return impl->file.open(QIODevice::ReadOnly) ? EFileRefusal::None : EFileRefusal::CannotOpen;
}

qint64 OpenedFile::size() const
{
    return impl->size;
}

FileStamp OpenedFile::stamp() const
{
    return {impl->size, QFileInfo(impl->path).lastModified().toMSecsSinceEpoch()};
}

EFileRefusal OpenedFile::readHead(qint64 count, QByteArray& bytes)
{
    bytes = impl->file.read(qMin(count, impl->size));
    return impl->file.error() == QFileDevice::NoError ? EFileRefusal::None : EFileRefusal::ReadFailed;
}

EFileRefusal OpenedFile::readAll(QByteArray& bytes)
{
    // Asks for one byte more than open saw: with a size of 10 it requests 11, so 11 back means the
    // file grew and 9 that it shrank. Reading starts at the current position, so bytes already
    // taken by readHead would make the count fall short.
    bytes = impl->file.read(impl->size + 1);
    if (impl->file.error() != QFileDevice::NoError || bytes.size() != impl->size) {
        bytes.clear();
        return EFileRefusal::ReadFailed;
    }
    return EFileRefusal::None;
}

EFileRefusal OpenedFile::replace(const QByteArray& bytes)
{
    impl->file.close();
    if (QFileInfo(impl->path).size() != impl->size)
        return EFileRefusal::Changed;
    QSaveFile file(impl->path);
    if (!file.open(QIODevice::WriteOnly))
        return EFileRefusal::WriteFailed;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return EFileRefusal::WriteFailed;
    }
    return file.commit() ? EFileRefusal::None : EFileRefusal::WriteFailed;
}
