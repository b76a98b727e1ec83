// Any bytes as a file converted in place with any target: a refused file keeps every byte, a
// converted one holds exactly what the conversion in memory gives, and no stray file is left.
#include "engine/Encoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
QTemporaryDir* workDir = nullptr;

QByteArray readBack(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    workDir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the target code (7 and 8 are out of range), line feed and BOM.
    const uint8_t pick = data[0];
    const auto code = static_cast<ECharacterCode>(pick % 9);
    const auto lineFeed = static_cast<ELineFeedCode>((pick / 9) % 5 - 1);
    const bool bom = pick & 0x80;
    const QByteArray original(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    const QString path = workDir->filePath(QStringLiteral("file.h"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(original) != original.size())
            std::abort();
    }
    const int detected = detectCharacterCode(path);
    if (detected < 0 || detected > static_cast<int>(ECharacterCode::ASCII))
        std::abort();
    ConversionResult result;
    const bool converted = convertFile(path, code, lineFeed, bom, &result);
    const QByteArray after = readBack(path);
    // An empty file has nothing to convert: it is left as it is, while empty bytes are refused.
    if (original.isEmpty()) {
        if (!converted || !after.isEmpty())
            std::abort();
        return 0;
    }
    QByteArray expected;
    const bool inMemory = convertBytes(original, code, lineFeed, bom, expected);
    if (converted != inMemory)
        std::abort();
    if (converted ? (after != expected || after.isEmpty())
                  : (after != original || result.refusal == ERefusal::None))
        std::abort();
    if (QDir(workDir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size() != 1)
        std::abort();
    return 0;
}
