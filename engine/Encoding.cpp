#include "Encoding.h"

#include "FileUtil.h"

// Placeholder until the kanji filter lands: tells ASCII from UTF-8 only.
int detectCharacterCode(const QString& path)
{
    const QByteArray bytes = readAllBytes(path);
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return static_cast<int>(ECharacterCode::UTF8);
    }
    return static_cast<int>(ECharacterCode::ASCII);
}

bool convertFile(const QString&, ECharacterCode, ELineFeedCode, bool, QString* reason)
{
    if (reason)
        *reason = QStringLiteral("not built yet");
    return false;
}
