#include "engine/Encoding.h"

#include "kanjifilter/kanjifilter.h"
#include "lib/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cstdint>
#include <cstring>

namespace {

// The filter keeps its options and its last guess for the whole process: every operation holds
// this lock from setting the options to its last filter call, so no other call slips between.
QMutex& filterLock()
{
    static QMutex lock;
    return lock;
}

const char detectionOptions[] = "-g2 -t -d";

// Every valid conversion fits: one input byte becomes at most three (half-width katakana to
// UTF-8) or two code units of UTF-16, and a lone LF or CR may double; escape sequences of
// ISO-2022-JP add at most six bytes around a two-byte character. The rest covers a BOM.
qint64 outputBound(qint64 inputSize)
{
    return 4 * inputSize + 16;
}

QByteArray readForDetection(const QString& path)
{
    // A file beyond what can be converted is still guessed, from its first megabyte: the scan
    // must not hold hundreds of megabytes for a file it can only show.
    QByteArray bytes;
    readForGuess(path, largestConvertibleFile, 1024 * 1024, bytes);
    return bytes;
}

// ISO-2022-JP output stays ASCII unless it switches code: an ESC followed by an intermediate
// byte (0x20-0x2F). An ESC of the text itself, such as a terminal colour sequence, is ASCII.
bool isPlainAscii(const QByteArray& bytes)
{
    for (int i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80)
            return false;
        if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] >= 0x20 && bytes[i + 1] <= 0x2F)
            return false;
    }
    return true;
}

void setReason(QString* reason, const char* text)
{
    if (reason)
        *reason = QString::fromLatin1(text);
}

// The filter refuses both input that is invalid in its code and characters the target cannot
// hold; a conversion to UTF-8, which holds every character, tells the two apart.
const char* refusalText(int result, const QByteArray& input, QByteArray& buffer)
{
    if (result == NKF_NO_ROOM)
        return "the output does not fit";
    if (result != NKF_REFUSED)
        return "refused by the kanji filter";
    SetNkfOption("-w80");
    uint32_t written = 0;
    const int probe = NkfConvertSafe(buffer.data(), static_cast<uint32_t>(buffer.size()), &written,
                                     input.constData(), static_cast<uint32_t>(input.size()));
    return probe == NKF_OK ? "a character the target code cannot hold" : "invalid in its character code";
}

} // namespace

QByteArray conversionOptionText(ECharacterCode code, ELineFeedCode lineFeed, bool bom)
{
    QByteArrayList words;
    switch (code) {
    case ECharacterCode::SJIS:
        words << "-s";
        break;
    case ECharacterCode::EUC:
        words << "-e";
        break;
    case ECharacterCode::UTF8:
        words << (bom ? "-w8" : "-w80");
        break;
    case ECharacterCode::UTF16LE:
        words << (bom ? "-w16L" : "-w16L0");
        break;
    case ECharacterCode::UTF16BE:
        words << (bom ? "-w16B" : "-w16B0");
        break;
    default:
        // JIS, ASCII and unknown values: the filter's default output, ISO-2022-JP.
        break;
    }
    switch (lineFeed) {
    case ELineFeedCode::LF:
        words << "-Lu";
        break;
    case ELineFeedCode::CRLF:
        words << "-Lw";
        break;
    case ELineFeedCode::CR:
        words << "-Lm";
        break;
    default:
        break;
    }
    return words.join(' ');
}

int detectCharacterCodeOfBytes(const QByteArray& bytes)
{
    char scratch[64];
    wchar_t guess[256];
    int code = 0;
    uint32_t guessLength = 0;
    {
        QMutexLocker locker(&filterLock());
        SetNkfOption(detectionOptions);
        uint32_t written = 0;
        NkfConvertSafe(scratch, sizeof scratch, &written, bytes.constData(),
                       static_cast<uint32_t>(bytes.size()));
        GetNkfGuessW(guess, 255, &guessLength);
        code = NkfGetKanjiCode();
    }
    // Seven-bit text is ISO-2022-JP only when it holds an ISO-2022 escape sequence; the filter
    // names other seven-bit text, terminal colour sequences included, "ASCII".
    if (code == static_cast<int>(ECharacterCode::JIS) &&
        QString::fromWCharArray(guess, static_cast<int>(guessLength)) == QLatin1String("ASCII"))
        code = static_cast<int>(ECharacterCode::ASCII);
    return code;
}

int detectCharacterCode(const QString& path)
{
    return detectCharacterCodeOfBytes(readForDetection(path));
}

bool convertBytes(const QByteArray& input, ECharacterCode code, ELineFeedCode lineFeed, bool bom,
                  QByteArray& output, QString* reason)
{
    output.clear();
    if (input.isEmpty()) {
        setReason(reason, "empty file");
        return false;
    }
    if (input.size() > largestConvertibleFile) {
        setReason(reason, "too large");
        return false;
    }
    char options[256] = {};
    const QByteArray optionText = conversionOptionText(code, lineFeed, bom);
    std::memcpy(options, optionText.constData(), static_cast<size_t>(optionText.size()));

    QByteArray buffer(static_cast<int>(outputBound(input.size())), Qt::Uninitialized);
    int result = 0;
    uint32_t written = 0;
    const char* refusal = nullptr;
    {
        QMutexLocker locker(&filterLock());
        SetNkfOption(options);
        result = NkfConvertSafe(buffer.data(), static_cast<uint32_t>(buffer.size()), &written,
                                input.constData(), static_cast<uint32_t>(input.size()));
        if (result == NKF_NO_ROOM && written > static_cast<uint32_t>(buffer.size()) &&
            written <= static_cast<uint32_t>(outputBound(largestConvertibleFile))) {
            // The filter told the size it needs: one more try with that much room.
            buffer = QByteArray(static_cast<int>(written), Qt::Uninitialized);
            written = 0;
            result = NkfConvertSafe(buffer.data(), static_cast<uint32_t>(buffer.size()), &written,
                                    input.constData(), static_cast<uint32_t>(input.size()));
        }
        if (result != NKF_OK)
            refusal = refusalText(result, input, buffer);
    }
    if (refusal || written > static_cast<uint32_t>(buffer.size())) {
        setReason(reason, refusal ? refusal : "the output does not fit");
        return false;
    }
    if (written == 0) {
        setReason(reason, "empty file");
        return false;
    }
    buffer.truncate(static_cast<int>(written));
    // Without an output-code option the filter writes ISO-2022-JP; ASCII holds only its 7-bit part.
    if (code == ECharacterCode::ASCII && !isPlainAscii(buffer)) {
        setReason(reason, "a character the target code cannot hold");
        return false;
    }
    output = buffer;
    return true;
}

bool convertFile(const QString& path, ECharacterCode code, ELineFeedCode lineFeed, bool bom, QString* reason)
{
    // Only a regular file, read whole through the descriptor that the replacement checks again.
    OpenedFile file;
    QByteArray input;
    EFileRefusal refusal = file.open(path, OpenedFile::Purpose::Replace, largestConvertibleFile);
    if (refusal == EFileRefusal::None)
        refusal = file.readAll(input);
    if (refusal != EFileRefusal::None) {
        if (reason)
            *reason = refusalText(refusal);
        return false;
    }
    QByteArray output;
    if (!convertBytes(input, code, lineFeed, bom, output, reason))
        return false;
    refusal = file.replace(output);
    if (refusal != EFileRefusal::None) {
        if (reason)
            *reason = refusalText(refusal);
        return false;
    }
    return true;
}
