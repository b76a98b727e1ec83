#include "engine/Encoding.h"

#include "engine/Hazards.h"
#include "engine/Preview.h"
#include "kanjifilter/kanjifilter.h"
#include "lib/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

// The filter keeps its options and its last guess for the whole process: every operation holds
// this lock from setting the options to its last filter call, so no other call slips between.
QMutex& filterLock()
{
    static QMutex lock;
    return lock;
}

// Every valid conversion fits: one input byte becomes at most three (half-width katakana to
// UTF-8) or two code units of UTF-16, and a lone LF or CR may double; escape sequences of
// ISO-2022-JP add at most six bytes around a two-byte character. The rest covers a BOM.
qint64 outputBound(qint64 inputSize)
{
    return 4 * inputSize + 16;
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

ECharacterCode codeFromFilterName(std::string_view name)
{
    static const std::pair<std::string_view, ECharacterCode> names[] = {
        {"Shift_JIS", ECharacterCode::SJIS},   {"EUC-JP", ECharacterCode::EUC},
        {"ISO-2022-JP", ECharacterCode::JIS},  {"UTF-8", ECharacterCode::UTF8},
        {"UTF-16LE", ECharacterCode::UTF16LE}, {"UTF-16BE", ECharacterCode::UTF16BE},
        {"ASCII", ECharacterCode::ASCII}};
    for (const auto& n : names) {
        if (n.first == name)
            return n.second;
    }
    return ECharacterCode::UNKNOWN;
}

// The filter's guess text: "EUC-JP (Shift_JIS) lf=3 crlf=0 cr=0 bom=0 refused=invalid@12".
struct FilterGuess
{
    Detection detection;
    QString refusal;
    qint64 offset = -1;
};

// Pieces of `text` between `separator`s, empty ones included.
template <typename F> void forEachPiece(std::string_view text, char separator, F&& f)
{
    for (;;) {
        const size_t end = text.find(separator);
        f(text.substr(0, end));
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

qint64 toNumber(std::string_view text)
{
    qint64 value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Parsed without building strings: it runs once for every file a listing guesses.
FilterGuess parseGuess(const wchar_t* text, uint32_t length)
{
    std::string ascii(length, '\0');
    for (uint32_t i = 0; i < length; ++i)
        ascii[i] = static_cast<char>(text[i]);
    FilterGuess g;
    bool first = true;
    forEachPiece(ascii, ' ', [&](std::string_view w) {
        if (first) {
            g.detection.code = codeFromFilterName(w);
            first = false;
            return;
        }
        if (w.size() >= 2 && w.front() == '(') {
            g.detection.certain = false;
            forEachPiece(w.substr(1, w.size() - 2), ',', [&](std::string_view name) {
                g.detection.alternatives << codeFromFilterName(name);
            });
            return;
        }
        const size_t equals = w.find('=');
        if (equals == std::string_view::npos)
            return;
        const std::string_view key = w.substr(0, equals);
        const std::string_view value = w.substr(equals + 1);
        if (key == "lf")
            g.detection.lineFeeds.lf = toNumber(value);
        else if (key == "crlf")
            g.detection.lineFeeds.crlf = toNumber(value);
        else if (key == "cr")
            g.detection.lineFeeds.cr = toNumber(value);
        else if (key == "bom")
            g.detection.bom = value == "1";
        else if (key == "refused") {
            const size_t at = value.find('@');
            g.refusal = QString::fromLatin1(value.data(), static_cast<int>(value.substr(0, at).size()));
            g.offset = at == std::string_view::npos ? -1 : toNumber(value.substr(at + 1));
        }
    });
    return g;
}

// Must be called with the filter lock held, right after the filter call.
FilterGuess lastGuess()
{
    wchar_t text[256];
    uint32_t length = 0;
    GetNkfGuessW(text, 255, &length);
    return parseGuess(text, length);
}

ERefusal refusalFromFilter(int result, const QString& why)
{
    if (result == NKF_NO_ROOM)
        return ERefusal::NoRoom;
    if (why == QLatin1String("unknown"))
        return ERefusal::UnknownCode;
    if (why == QLatin1String("uncertain"))
        return ERefusal::Uncertain;
    if (why == QLatin1String("unholdable"))
        return ERefusal::CannotHold;
    return ERefusal::Invalid;
}

QByteArray sourceOption(ECharacterCode code)
{
    switch (code) {
    case ECharacterCode::SJIS:
        return "-S";
    case ECharacterCode::EUC:
        return "-E";
    case ECharacterCode::UTF8:
        return "-W";
    case ECharacterCode::UTF16LE:
        return "-W16L";
    case ECharacterCode::UTF16BE:
        return "-W16B";
    default:
        // ISO-2022-JP, and ASCII as its seven-bit part.
        return "-J";
    }
}

bool startsWithBom(const QByteArray& bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

// Naming them converts single characters, which must not name theirs again.
QVector<UnholdableCharacter> unholdableOf(const QByteArray& input, const ConversionRequest& request)
{
    thread_local bool naming = false;
    if (naming)
        return {};
    naming = true;
    QVector<UnholdableCharacter> found = findUnholdable(input, request);
    naming = false;
    return found;
}

ConversionResult refused(ERefusal why, const Detection& source = {})
{
    ConversionResult r;
    r.refusal = why;
    r.source = source;
    return r;
}

ConversionResult refusedByFile(EFileRefusal why)
{
    if (why == EFileRefusal::TooLarge)
        return refused(ERefusal::TooLarge);
    ConversionResult r = refused(ERefusal::File);
    r.file = why;
    return r;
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

QString refusalText(ERefusal refusal)
{
    switch (refusal) {
    case ERefusal::None:
        return {};
    case ERefusal::CannotRead:
        return QStringLiteral("cannot read the file");
    case ERefusal::EmptyFile:
        return QStringLiteral("empty file");
    case ERefusal::TooLarge:
        return QStringLiteral("too large");
    case ERefusal::UnknownCode:
        return QStringLiteral("not text in a supported character code");
    case ERefusal::Uncertain:
        return QStringLiteral("uncertain");
    case ERefusal::Invalid:
        return QStringLiteral("invalid in its character code");
    case ERefusal::CannotHold:
        return QStringLiteral("a character the target code cannot hold");
    case ERefusal::NoRoom:
        return QStringLiteral("the output does not fit");
    case ERefusal::WriteFailed:
        return QStringLiteral("write failed");
    case ERefusal::File:
        return QStringLiteral("file refused");
    case ERefusal::NotKept:
        return QStringLiteral("its original could not be kept for undo");
    }
    return {};
}

QString filterCodeName(ECharacterCode code)
{
    static const char* const names[] = {"Shift_JIS", "EUC-JP",   "ISO-2022-JP",
                                        "UTF-8",     "UTF-16LE", "UTF-16BE"};
    const int value = static_cast<int>(code);
    if (value >= 0 && value <= 5)
        return QString::fromLatin1(names[value]);
    return code == ECharacterCode::ASCII ? QStringLiteral("ASCII") : QStringLiteral("UNKNOWN");
}

QString ConversionResult::reason() const
{
    if (refusal == ERefusal::File)
        return refusalText(file);
    if (refusal == ERefusal::CannotHold && !unholdable.isEmpty()) {
        QStringList where;
        for (const UnholdableCharacter& c : unholdable)
            where << QStringLiteral("%1:%2 '%3' has no %4 form")
                         .arg(c.line)
                         .arg(c.column)
                         .arg(c.character, filterCodeName(c.target));
        return refusalText(refusal) + QStringLiteral(": ") + where.join(QStringLiteral(", "));
    }
    if (refusal != ERefusal::Uncertain)
        return refusalText(refusal);
    QStringList readings{filterCodeName(source.code)};
    // Chinese or Korean text may read as Japanese: their codes are not among ours.
    for (ECharacterCode code : source.alternatives)
        readings << (code == ECharacterCode::UNKNOWN ? QStringLiteral("a code ruvex does not handle")
                                                     : filterCodeName(code));
    const QString last = readings.takeLast();
    return QStringLiteral("uncertain: reads as ") + readings.join(QStringLiteral(", ")) +
           QStringLiteral(" or ") + last;
}

Detection detectBytes(const QByteArray& bytes)
{
    // No lock: a guess shares nothing, so the scan's threads guess side by side.
    wchar_t text[256];
    uint32_t length = 0;
    NkfGuess(bytes.constData(), static_cast<uint32_t>(bytes.size()), text, 255, &length);
    return parseGuess(text, length).detection;
}

Detection detectFile(const QString& path, FileStamp* stamp)
{
    // A file beyond what can be converted is still guessed, from its first megabyte: the scan
    // must not hold hundreds of megabytes for a file it can only show.
    QByteArray bytes;
    const EFileRefusal refusal = readForGuess(path, largestConvertibleFile, 1024 * 1024, bytes, stamp);
    if (refusal != EFileRefusal::None) {
        Detection unread;
        unread.unreadable = refusal;
        return unread;
    }
    Detection detection = detectBytes(bytes);
    if (detection.code == ECharacterCode::SJIS)
        detection.hazards = backslashHazards(bytes, hasSourceSyntax(path));
    return detection;
}

int detectCharacterCodeOfBytes(const QByteArray& bytes)
{
    return static_cast<int>(detectBytes(bytes).code);
}

int detectCharacterCode(const QString& path)
{
    return static_cast<int>(detectFile(path).code);
}

ConversionResult convertBytes(const QByteArray& input, const ConversionRequest& request, QByteArray& output)
{
    output.clear();
    if (input.isEmpty())
        return refused(ERefusal::EmptyFile);
    if (input.size() > largestConvertibleFile)
        return refused(ERefusal::TooLarge);
    // ASCII named as the source holds no escape sequence: ISO-2022-JP would switch to kanji.
    if (request.from == ECharacterCode::ASCII && !isPlainAscii(input)) {
        ConversionResult r = refused(ERefusal::Invalid);
        r.source.code = ECharacterCode::ASCII;
        return r;
    }
    char options[256] = {};
    const bool bom = request.keepBom ? startsWithBom(input) : request.bom;
    QByteArray optionText = conversionOptionText(request.code, request.lineFeed, bom);
    if (request.from)
        optionText += ' ' + sourceOption(*request.from);
    std::memcpy(options, optionText.constData(), static_cast<size_t>(optionText.size()));

    QByteArray buffer(static_cast<int>(outputBound(input.size())), Qt::Uninitialized);
    int result = 0;
    uint32_t written = 0;
    FilterGuess guess;
    {
        QMutexLocker locker(&filterLock());
        SetNkfOption(options);
        // Straight into the buffer: only the input and the output are held, never a copy of either.
        result = NkfConvertInto(buffer.data(), static_cast<uint32_t>(buffer.size()), &written,
                                input.constData(), static_cast<uint32_t>(input.size()));
        if (result == NKF_NO_ROOM && written > static_cast<uint32_t>(buffer.size()) &&
            written <= static_cast<uint32_t>(outputBound(largestConvertibleFile))) {
            // The filter told the size it needs: one more try with that much room.
            buffer = QByteArray(static_cast<int>(written), Qt::Uninitialized);
            written = 0;
            result = NkfConvertInto(buffer.data(), static_cast<uint32_t>(buffer.size()), &written,
                                    input.constData(), static_cast<uint32_t>(input.size()));
        }
        // The guess text carries the refusal's reason: no second conversion to learn it.
        guess = lastGuess();
    }
    ConversionResult r;
    r.source = guess.detection;
    if (request.from == ECharacterCode::ASCII && r.source.code == ECharacterCode::JIS)
        r.source.code = ECharacterCode::ASCII;
    if (result != NKF_OK) {
        r.refusal = result == NKF_REFUSED || result == NKF_NO_ROOM ? refusalFromFilter(result, guess.refusal)
                                                                   : ERefusal::Invalid;
        r.offset = guess.offset;
        if (r.refusal == ERefusal::CannotHold)
            r.unholdable = unholdableOf(input, request);
        return r;
    }
    if (written > static_cast<uint32_t>(buffer.size())) {
        r.refusal = ERefusal::NoRoom;
        return r;
    }
    if (written == 0) {
        r.refusal = ERefusal::EmptyFile;
        return r;
    }
    buffer.truncate(static_cast<int>(written));
    // Without an output-code option the filter writes ISO-2022-JP; ASCII holds only its 7-bit part.
    if (request.code == ECharacterCode::ASCII && !isPlainAscii(buffer)) {
        r.refusal = ERefusal::CannotHold;
        r.unholdable = unholdableOf(input, request);
        return r;
    }
    output = buffer;
    return r;
}

bool convertBytes(const QByteArray& input, ECharacterCode code, ELineFeedCode lineFeed, bool bom,
                  QByteArray& output, QString* reason)
{
    const ConversionResult r =
        convertBytes(input, ConversionRequest{code, lineFeed, bom, std::nullopt, {}}, output);
    if (reason && !r.ok())
        *reason = r.reason();
    return r.ok();
}

ConversionResult convertFile(const QString& path, const ConversionRequest& request)
{
    // Only a regular file, read whole through the descriptor that the replacement checks again.
    OpenedFile file;
    QByteArray input;
    EFileRefusal refusal =
        file.open(path, OpenedFile::Purpose::Replace, largestConvertibleFile, request.root);
    if (refusal == EFileRefusal::None)
        refusal = file.readAll(input);
    if (refusal != EFileRefusal::None)
        return refusedByFile(refusal);
    if (input.isEmpty()) {
        ConversionResult empty;
        empty.unchanged = true;
        return empty;
    }
    QByteArray output;
    ConversionResult r = convertBytes(input, request, output);
    if (!r.ok())
        return r;
    // Rewriting the same bytes would only give the file a new identity and time.
    if (output == input) {
        r.unchanged = true;
        return r;
    }
    if (request.keepOriginal && !request.keepOriginal(input, output)) {
        r.refusal = ERefusal::NotKept;
        return r;
    }
    input = QByteArray();
    refusal = file.replace(output);
    if (refusal != EFileRefusal::None) {
        r.refusal = ERefusal::File;
        r.file = refusal;
    }
    return r;
}

bool convertFile(const QString& path, ECharacterCode code, ELineFeedCode lineFeed, bool bom, QString* reason)
{
    const ConversionResult r = convertFile(path, ConversionRequest{code, lineFeed, bom, std::nullopt, {}});
    if (reason && !r.ok())
        *reason = r.reason();
    return r.ok();
}
