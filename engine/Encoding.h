#pragma once

#include "core/Codes.h"
#include "engine/Hazards.h"
#include "lib/FileAccess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

struct LineFeedCounts
{
    quint64 lf = 0;   // lone LF
    quint64 crlf = 0; // CR LF pairs
    quint64 cr = 0;   // lone CR
};

// What detection found out about a file.
struct Detection
{
    ECharacterCode code = ECharacterCode::UNKNOWN;
    // Uncertain when another code also reads the whole file as plausible text; those codes are in
    // `alternatives`. Such a file is converted only when the caller names its code.
    bool certain = true;
    QList<ECharacterCode> alternatives;
    LineFeedCounts lineFeeds; // counted in `code`
    bool bom = false;
    // Why the file could not be read; such a file gets no code (UNKNOWN).
    EFileRefusal unreadable = EFileRefusal::None;
    // For a file read as Shift_JIS by detectFile: bytes 0x5C a compiler may take for a backslash.
    QVector<BackslashHazard> hazards;
    int hazardsNotListed = 0; // beyond those listed
};

enum class ERefusal {
    None,
    CannotRead,
    EmptyFile,
    TooLarge,
    UnknownCode, // not text in any supported code
    Uncertain,   // reads as more than one code
    Invalid,     // bytes invalid in the file's code
    CannotHold,  // a character the target code cannot hold
    NoRoom,
    WriteFailed,
    File,        // the file itself: not regular, hard-linked, read-only, changed, in use (see `file`)
    NotKept,     // its original could not be kept for undo
    NotAsListed, // its size or time are no longer those it was listed with
};

struct ConversionRequest
{
    ECharacterCode code = ECharacterCode::UTF8;
    ELineFeedCode lineFeed = ELineFeedCode::KEEP;
    EBomChoice bom = EBomChoice::Remove;
    // The file's code as the caller knows it; the file is then read in it (strictly) instead of
    // the guess, and neither an unknown nor an uncertain guess refuses.
    std::optional<ECharacterCode> from = std::nullopt;
    // The folder the file was listed in: the file is reached from it without following a link.
    // Empty: the file's own folder. `listedFolder`, when set, is that folder opened already.
    QString root = {};
    std::shared_ptr<const ListedFolder> listedFolder = nullptr;
    // The size and time the file was listed with: a file opened with others is refused
    // (NotAsListed) instead of converted from contents nobody looked at.
    std::optional<FileStamp> listed = std::nullopt;
    // Called by convertFile with the folder the file was reached from (and which it is), the way
    // below it, the
    // file's bytes and the SHA-256 (hex) of their converted form just before the file is
    // replaced, to keep the original for undo; false refuses the file (NotKept). The converted
    // form is never held whole, only its hash. `file` is the opened file, which may be asked to
    // keep its old node by a link instead (OpenedFile::keepOldIn).
    std::function<bool(const QString& root, const QByteArray& rootIdentity, const QString& relative,
                       const QByteArray& before, const QByteArray& afterHash, OpenedFile& file)>
        keepOriginal = nullptr;
    // Called by convertFile with the same place and the name the replacement is about to be
    // written under, before it is made, to record it so a killed run's leftover can be removed;
    // false refuses the file (NotKept).
    std::function<bool(const QString& root, const QByteArray& rootIdentity, const QString& relative,
                       const QString& temporary)>
        announceTemporary = nullptr;
    // When set, called instead of finishing the replacement: the file, written and its original
    // kept, is finished by the caller with others (OpenedFile::finishTogether). The result then
    // does not tell that last step.
    std::function<void(std::unique_ptr<OpenedFile> file)> finishLater = nullptr;
};

// A character the target cannot hold, where it stands in the file (line and column from 1).
struct UnholdableCharacter
{
    int line = 0;
    int column = 0;
    QString character;
    ECharacterCode target = ECharacterCode::SJIS;
};

struct ConversionResult
{
    ERefusal refusal = ERefusal::None;
    EFileRefusal file = EFileRefusal::None; // the file layer's reason, for File and TooLarge
    qint64 offset = -1;                     // first invalid byte for Invalid, when known
    Detection source; // how the input was read (or guessed, when refused before reading)
    // Converted bytes equal to the file's (an empty file too): the file was not written.
    bool unchanged = false;
    // For CannotHold, the first such characters.
    QVector<UnholdableCharacter> unholdable;
    bool ok() const { return refusal == ERefusal::None; }
};

// `stamp`, when given, gets the size and time of the file as it was read.
Detection detectFile(const QString& path, FileStamp* stamp = nullptr);
// As detectFile; the size and time of an unreadable file come from the file system instead.
Detection detectWithStamp(const QString& path, FileStamp& stamp);
Detection detectBytes(const QByteArray& bytes);
// A file whose converted bytes equal its bytes is left untouched and reported `unchanged`.
// Beyond a constant, converting a file holds only the file's bytes: the converted form goes to
// disk piece by piece as it is made.
ConversionResult convertFile(const QString& path, const ConversionRequest& request);
// What a preview sees on the way: the file's bytes once read, each piece of the converted form.
struct ConversionWatch
{
    std::function<void(const QByteArray& input)> read = nullptr;
    std::function<void(const char* bytes, int count)> converted = nullptr;
};
// convertFile without its last step: the file is opened, checked and converted as convertFile
// does (a hard link, a read-only file, a change since listing refused alike), and nothing is
// written. Only what the replacement itself meets (another program holding the file, a full
// disk) can still refuse the file when it is converted.
ConversionResult checkConversion(const QString& path, const ConversionRequest& request,
                                 const ConversionWatch& watch = {});
ConversionResult convertBytes(const QByteArray& input, const ConversionRequest& request, QByteArray& output);
// As convertBytes, but the output goes to `sink` in pieces of a few ten kilobytes as it is made,
// and is never held whole. The sink may have taken a part of it when the conversion is refused.
// `sink` answering false stops the conversion, which then answers WriteFailed.
using ConversionSink = std::function<bool(const char* bytes, int count)>;
ConversionResult convertToSink(const QByteArray& input, const ConversionRequest& request,
                               const ConversionSink& sink);

// The character code of the file, as an ECharacterCode value.
int detectCharacterCode(const QString& path);

// Rewrites the file in place; false leaves it exactly as it was, and then `result` tells why.
bool convertFile(const QString& path, ECharacterCode code, ELineFeedCode lineFeed, bool bom,
                 ConversionResult* result = nullptr);

// The same two operations on bytes in memory, for callers that already hold the file.
int detectCharacterCodeOfBytes(const QByteArray& bytes);
bool convertBytes(const QByteArray& input, ECharacterCode code, ELineFeedCode lineFeed, bool bom,
                  QByteArray& output, ConversionResult* result = nullptr);

// Files above this size are not converted: the filter takes 32-bit sizes and the output may
// grow to four times the input, which must stay within one byte array.
constexpr qint64 largestConvertibleFile = 500LL * 1024 * 1024;
