#include "engine/Encoding.h"

#include "engine/Hazards.h"
#include "engine/Preview.h"
#include "kanjifilter/kf.h"
#include "lib/FileAccess.h"
#include "lib/Sha256.h"

#include <QDateTime>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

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

ECharacterCode codeOf(kf::Code code)
{
    return static_cast<ECharacterCode>(static_cast<int>(code));
}

// The filter's typed guess as a detection; a refused conversion's reason stays in the guess.
Detection detectionOf(const kf::Guess& g)
{
    Detection d;
    if (g.unknown)
        d.code = ECharacterCode::UNKNOWN;
    else if (g.code == kf::Code::Jis && g.sevenBit && !g.escape)
        d.code = ECharacterCode::ASCII; // seven-bit text without an ISO-2022 designation
    else
        d.code = codeOf(g.code);
    if (!g.unknown && !g.certain) {
        d.certain = false;
        for (int k = 0; k <= static_cast<int>(kf::Code::Utf16Be); ++k) {
            if (g.others & (1u << k))
                d.alternatives << static_cast<ECharacterCode>(k);
        }
        if (g.otherUnknown)
            d.alternatives << ECharacterCode::UNKNOWN;
    }
    d.lineFeeds = LineFeedCounts{g.lineFeeds.lf, g.lineFeeds.crlf, g.lineFeeds.cr};
    d.bom = g.bom;
    return d;
}

ERefusal refusalOf(const kf::Guess& g)
{
    switch (g.refusal) {
    case kf::Refusal::Unknown:
        return ERefusal::UnknownCode;
    case kf::Refusal::Uncertain:
        return ERefusal::Uncertain;
    case kf::Refusal::Unholdable:
        return ERefusal::CannotHold;
    default:
        return ERefusal::Invalid;
    }
}

kf::Code filterCode(ECharacterCode code)
{
    // ISO-2022-JP, and ASCII as its seven-bit part.
    const int value = static_cast<int>(code);
    return value >= 0 && value <= 5 ? static_cast<kf::Code>(value) : kf::Code::Jis;
}

kf::Options filterOptions(const ConversionRequest& request, bool bom)
{
    kf::Options o;
    o.target = filterCode(request.code);
    // Only the Unicode codes write a BOM.
    o.bom = bom && o.target != kf::Code::ShiftJis && o.target != kf::Code::EucJp && o.target != kf::Code::Jis;
    switch (request.lineFeed) {
    case ELineFeedCode::LF:
        o.lineFeed = kf::LineFeed::Lf;
        break;
    case ELineFeedCode::CRLF:
        o.lineFeed = kf::LineFeed::CrLf;
        break;
    case ELineFeedCode::CR:
        o.lineFeed = kf::LineFeed::Cr;
        break;
    case ELineFeedCode::KEEP:
        o.lineFeed = kf::LineFeed::Keep;
        break;
    }
    if (request.from) {
        o.hasSource = true;
        o.source = filterCode(*request.from);
    }
    return o;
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

// What refuses bytes before the filter sees them; a result that is ok when nothing does.
ConversionResult checkInput(const QByteArray& input, const ConversionRequest& request)
{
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
    return {};
}

// How the filter read the input.
ConversionResult readingOf(const kf::Guess& guessed, const ConversionRequest& request)
{
    ConversionResult r;
    r.source = detectionOf(guessed);
    if (request.from == ECharacterCode::ASCII && r.source.code == ECharacterCode::JIS)
        r.source.code = ECharacterCode::ASCII;
    return r;
}

// The filter's refusal, with the first characters the target cannot hold.
ConversionResult refusedByFilter(ConversionResult r, const kf::Guess& guessed, const QByteArray& input,
                                 const ConversionRequest& request)
{
    r.refusal = refusalOf(guessed);
    r.offset = guessed.refusal == kf::Refusal::None ? -1 : guessed.refusalOffset;
    if (r.refusal == ERefusal::CannotHold)
        r.unholdable = unholdableOf(input, request);
    return r;
}

ConversionResult refusedByFile(EFileRefusal why)
{
    ConversionResult r = refused(why == EFileRefusal::TooLarge ? ERefusal::TooLarge : ERefusal::File);
    r.file = why;
    return r;
}

} // namespace

namespace {
Detection detectFileUnguarded(const QString& path, FileStamp* stamp);
ConversionResult convertOrCheck(const QString& path, const ConversionRequest& request,
                                const ConversionWatch* watch);
} // namespace

Detection detectBytes(const QByteArray& bytes)
{
    // A guess shares nothing, so the scan's threads guess side by side.
    return detectionOf(
        kf::guess(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())));
}

Detection detectFile(const QString& path, FileStamp* stamp)
{
    // Memory running out for one file refuses that file; the others go on.
    try {
        return detectFileUnguarded(path, stamp);
    } catch (const std::bad_alloc&) {
        Detection unread;
        unread.unreadable = EFileRefusal::NoMemory;
        return unread;
    }
}

namespace {

// The detecting threads read files into buffers taken from here and given back, so that most
// files need no memory of their own; a large one's is dropped after it. Not thread-local: with
// MinGW, a thread-local object's destructor may crash a thread's or the program's exit.
constexpr int keptReadBuffer = 256 * 1024;

class ReadBuffers
{
public:
    QByteArray take()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!free.empty()) {
                QByteArray buffer = std::move(free.back());
                free.pop_back();
                return buffer;
            }
        }
        QByteArray buffer;
        buffer.reserve(64 * 1024);
        return buffer;
    }

    void give(QByteArray buffer)
    {
        if (buffer.capacity() > keptReadBuffer)
            return;
        buffer.truncate(0);
        std::lock_guard<std::mutex> lock(mutex);
        free.push_back(std::move(buffer));
    }

private:
    std::mutex mutex;
    std::vector<QByteArray> free;
};

// Never destroyed: a thread of the pool may still detect while the program ends.
ReadBuffers& readBuffers()
{
    static ReadBuffers* const buffers = new ReadBuffers;
    return *buffers;
}

Detection detectFileUnguarded(const QString& path, FileStamp* stamp)
{
    // A file beyond what can be converted is still guessed, from its first megabyte: the scan
    // must not hold hundreds of megabytes for a file it can only show.
    QByteArray bytes = readBuffers().take();
    const EFileRefusal refusal = readForGuess(path, largestConvertibleFile, 1024 * 1024, bytes, stamp);
    Detection detection;
    if (refusal != EFileRefusal::None) {
        detection.unreadable = refusal;
    } else {
        detection = detectBytes(bytes);
        if (detection.code == ECharacterCode::SJIS && mayHoldBackslashHazards(bytes))
            detection.hazards = backslashHazards(bytes, hasSourceSyntax(path), &detection.hazardsNotListed);
    }
    readBuffers().give(std::move(bytes));
    return detection;
}

} // namespace

Detection detectWithStamp(const QString& path, FileStamp& stamp)
{
    // Size and time come from the read itself, taken before the bytes: a change after them shows
    // as a change at conversion. Memory running out leaves the file unread, as detectFile does.
    try {
        Detection detection = detectFile(path, &stamp);
        if (detection.unreadable != EFileRefusal::None) {
            const QFileInfo info(path);
            stamp = {info.size(), info.lastModified().toMSecsSinceEpoch()};
        }
        return detection;
    } catch (const std::bad_alloc&) {
        Detection unread;
        unread.unreadable = EFileRefusal::NoMemory;
        return unread;
    }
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
    const ConversionResult inputCheck = checkInput(input, request);
    if (!inputCheck.ok())
        return inputCheck;
    const bool bom = bomAfter(request.bom, startsWithBom(input));
    const kf::Options options = filterOptions(request, bom);
    const auto* in = reinterpret_cast<const uint8_t*>(input.constData());
    const auto inSize = static_cast<size_t>(input.size());

    // Straight into the buffer: only the input and the output are held, never a copy of either.
    QByteArray buffer(static_cast<int>(outputBound(input.size())), Qt::Uninitialized);
    kf::Guess guessed;
    kf::Output out;
    out.data = buffer.data();
    out.capacity = static_cast<size_t>(buffer.size());
    kf::Status status = kf::convert(in, inSize, options, guessed, out);
    if (status == kf::Status::Ok && out.size > out.capacity &&
        out.size <= static_cast<size_t>(outputBound(largestConvertibleFile))) {
        // The filter told the size it needs: one more try with that much room.
        buffer = QByteArray(static_cast<int>(out.size), Qt::Uninitialized);
        out = kf::Output{};
        out.data = buffer.data();
        out.capacity = static_cast<size_t>(buffer.size());
        status = kf::convert(in, inSize, options, guessed, out);
    }
    ConversionResult r = readingOf(guessed, request);
    if (status != kf::Status::Ok)
        return refusedByFilter(r, guessed, input, request);
    if (out.size > out.capacity) {
        r.refusal = ERefusal::NoRoom;
        return r;
    }
    const auto written = static_cast<int>(out.size);
    if (written == 0) {
        r.refusal = ERefusal::EmptyFile;
        return r;
    }
    buffer.truncate(written);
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
                  QByteArray& output, ConversionResult* result)
{
    const ConversionResult r = convertBytes(
        input,
        ConversionRequest{code, lineFeed, bom ? EBomChoice::Add : EBomChoice::Remove, std::nullopt, {}},
        output);
    if (result)
        *result = r;
    return r.ok();
}

namespace {

// Answers whether the sink took the piece; the piece's text is ASCII, as the filter counts.
int passToSink(void* context, const char* bytes, uint32_t count)
{
    return (*static_cast<const ConversionSink*>(context))(bytes, static_cast<int>(count)) ? 1 : 0;
}

} // namespace

ConversionResult convertToSink(const QByteArray& input, const ConversionRequest& request,
                               const ConversionSink& sink)
{
    const ConversionResult inputCheck = checkInput(input, request);
    if (!inputCheck.ok())
        return inputCheck;
    const bool bom = bomAfter(request.bom, startsWithBom(input));
    // Without an output-code option the filter writes ISO-2022-JP; ASCII holds only its 7-bit
    // part, which is told piece by piece (an escape may end one piece and go on in the next).
    bool plain = true;
    bool afterEscape = false;
    qint64 written = 0;
    const ConversionSink checked = [&](const char* bytes, int count) {
        written += count;
        if (request.code == ECharacterCode::ASCII && plain) {
            for (int i = 0; i < count && plain; ++i) {
                const auto b = static_cast<unsigned char>(bytes[i]);
                plain = b < 0x80 && !(afterEscape && b >= 0x20 && b <= 0x2F);
                afterEscape = b == 0x1B;
            }
            // The rest is not worth converting.
            if (!plain)
                return false;
        }
        return sink(bytes, count);
    };
    kf::Guess guessed;
    kf::Output out;
    out.sink = passToSink;
    out.context = const_cast<ConversionSink*>(&checked);
    const kf::Status status =
        kf::convert(reinterpret_cast<const uint8_t*>(input.constData()), static_cast<size_t>(input.size()),
                    filterOptions(request, bom), guessed, out);
    ConversionResult r = readingOf(guessed, request);
    if (!plain) {
        r.refusal = ERefusal::CannotHold;
        r.unholdable = unholdableOf(input, request);
        return r;
    }
    if (status == kf::Status::Stopped) {
        r.refusal = ERefusal::WriteFailed;
        return r;
    }
    if (status != kf::Status::Ok)
        return refusedByFilter(r, guessed, input, request);
    if (written == 0)
        r.refusal = ERefusal::EmptyFile;
    return r;
}

namespace {

// Takes the converted form piece by piece: as long as it equals the file's bytes so far nothing
// is written; from the first difference the replacement is written beside the file (the equal
// part from the input), so that neither the output nor a copy of the input is ever held.
struct ReplacementWriter
{
    const QByteArray& input;
    OpenedFile& file;
    const ConversionRequest& request;
    // Checks what the replacement would, and writes nothing.
    bool dry = false;
    bool notAnnounced = false;
    Sha256 hash;
    qint64 equal = 0; // output bytes so far, all equal to the input's first ones
    bool differs = false;
    EFileRefusal refusal = EFileRefusal::None;

    bool take(const char* bytes, int count)
    {
        if (!differs) {
            if (equal + count <= input.size() &&
                std::memcmp(input.constData() + equal, bytes, size_t(count)) == 0) {
                equal += count;
                return true;
            }
            if (!start())
                return false;
        }
        if (dry)
            return true;
        hash.add(bytes, count);
        refusal = file.write(bytes, count);
        return refusal == EFileRefusal::None;
    }

    // Begins the replacement with the part of the output that equalled the input.
    bool start()
    {
        differs = true;
        // The preview reads on, for its hazards, and is refused in the end as the run stops.
        if (dry) {
            refusal = file.checkReplaceable();
            return true;
        }
        if (request.announceTemporary &&
            !request.announceTemporary(file.rootPath(), file.rootIdentity(), file.relativePath(),
                                       file.temporaryName())) {
            notAnnounced = true;
            return false;
        }
        refusal = file.beginReplacement();
        if (refusal == EFileRefusal::None) {
            hash.add(input.constData(), equal);
            refusal = file.write(input.constData(), equal);
        }
        return refusal == EFileRefusal::None;
    }
};

// The run and its preview alike; `watch` only for the preview, which stops before the write.
ConversionResult convertOrCheckUnguarded(const QString& path, const ConversionRequest& request,
                                         const ConversionWatch* watch)
{
    const bool dry = watch != nullptr;
    // Only a regular file, read whole through the descriptor that the replacement checks again.
    auto owned = std::make_unique<OpenedFile>();
    OpenedFile& file = *owned;
    QByteArray input;
    EFileRefusal refusal =
        request.listedFolder
            ? file.open(path, OpenedFile::Purpose::Replace, largestConvertibleFile, request.listedFolder)
            : file.open(path, OpenedFile::Purpose::Replace, largestConvertibleFile, request.root);
    if (refusal != EFileRefusal::None)
        return refusedByFile(refusal);
    // Compared on the descriptor that is read and replaced, so no change slips in between.
    if (request.listed) {
        const FileStamp now = file.stamp();
        if (now.size != request.listed->size || now.modified != request.listed->modified)
            return refused(ERefusal::NotAsListed);
    }
    refusal = file.readAll(input);
    if (refusal != EFileRefusal::None)
        return refusedByFile(refusal);
    // Nothing to convert: left as it is, never refused.
    if (input.isEmpty()) {
        ConversionResult empty;
        empty.unchanged = true;
        return empty;
    }
    if (dry && watch->read)
        watch->read(input);
    ReplacementWriter writer{input, file, request, dry};
    ConversionResult r = convertToSink(input, request, [&](const char* bytes, int count) {
        if (dry && watch->converted)
            watch->converted(bytes, count);
        return writer.take(bytes, count);
    });
    const auto writeRefused = [&] {
        r.refusal = ERefusal::File;
        r.file = writer.refusal;
        return r;
    };
    if (writer.notAnnounced) {
        r.refusal = ERefusal::NotKept;
        return r;
    }
    if ((r.refusal == ERefusal::WriteFailed || dry) && writer.refusal != EFileRefusal::None)
        return writeRefused();
    if (!r.ok())
        return r;
    // Rewriting the same bytes would only give the file a new identity and time.
    if (!writer.differs && writer.equal == input.size()) {
        r.unchanged = true;
        return r;
    }
    // The output is a shorter beginning of the input.
    if (!writer.differs && !writer.start() && writer.notAnnounced) {
        r.refusal = ERefusal::NotKept;
        return r;
    }
    if (writer.refusal != EFileRefusal::None)
        return writeRefused();
    if (dry)
        return r;
    if (request.keepOriginal && !request.keepOriginal(file.rootPath(), file.rootIdentity(),
                                                      file.relativePath(), input, writer.hash.hex(), file)) {
        r.refusal = ERefusal::NotKept;
        return r;
    }
    input = QByteArray();
    if (request.finishLater) {
        request.finishLater(std::move(owned));
        return r;
    }
    refusal = file.finishReplacement();
    if (refusal != EFileRefusal::None) {
        r.refusal = ERefusal::File;
        r.file = refusal;
    }
    return r;
}

ConversionResult convertOrCheck(const QString& path, const ConversionRequest& request,
                                const ConversionWatch* watch)
{
    // Memory running out for one file refuses that file, left as it was (an unfinished
    // replacement goes with its OpenedFile); the others go on.
    try {
        return convertOrCheckUnguarded(path, request, watch);
    } catch (const std::bad_alloc&) {
        return refusedByFile(EFileRefusal::NoMemory);
    }
}

} // namespace

ConversionResult convertFile(const QString& path, const ConversionRequest& request)
{
    return convertOrCheck(path, request, nullptr);
}

ConversionResult checkConversion(const QString& path, const ConversionRequest& request,
                                 const ConversionWatch& watch)
{
    return convertOrCheck(path, request, &watch);
}

bool convertFile(const QString& path, ECharacterCode code, ELineFeedCode lineFeed, bool bom,
                 ConversionResult* result)
{
    const ConversionResult r = convertFile(
        path,
        ConversionRequest{code, lineFeed, bom ? EBomChoice::Add : EBomChoice::Remove, std::nullopt, {}});
    if (result)
        *result = r;
    return r.ok();
}
