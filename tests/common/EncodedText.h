/*
 * Builds test input as raw bytes: withLineFeeds sets the line ends of a text, encode turns it into
 * a character code, and put writes bytes to disk. Failures come back as an empty array or false,
 * so the calling test has to check the result itself.
 */
#pragma once

#include "core/Codes.h"
#include "lib/FileUtil.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <unicode/ucnv.h>

// Test fixtures made at test time with ICU's converters, independent of the kanji filter.
namespace EncodedText {

inline const char* icuName(ECharacterCode code)
{
    switch (code) {
    case ECharacterCode::SJIS:
        return "windows-31j";
    case ECharacterCode::EUC:
        return "EUC-JP";
    case ECharacterCode::JIS:
        return "ISO-2022-JP";
    case ECharacterCode::UTF8:
        return "UTF-8";
    case ECharacterCode::UTF16LE:
        return "UTF-16LE";
    case ECharacterCode::UTF16BE:
        return "UTF-16BE";
    default:
        return "US-ASCII";
    }
}

// The text in `code`, strictly: an empty array when a character has no place in it.
inline QByteArray encode(const QString& text, ECharacterCode code, bool bom = false)
{
    // ICU functions return at once when handed a failed error code, so the one check after closing
    // covers opening, callback and conversion.
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(icuName(code), &error);
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    // Eight bytes per UTF-16 unit leave room for an ISO-2022-JP escape, a two-byte kanji and the
    // escape back; 10 units get 96 bytes.
    QByteArray out(text.size() * 8 + 16, '\0');
    const int32_t length = ucnv_fromUChars(converter, out.data(), out.size(),
                                           reinterpret_cast<const UChar*>(text.utf16()), text.size(), &error);
    ucnv_close(converter);
    if (U_FAILURE(error))
        return {};
    out.truncate(length);
    if (bom && code == ECharacterCode::UTF8)
        out.prepend("\xEF\xBB\xBF");
    else if (bom && code == ECharacterCode::UTF16LE)
        out.prepend("\xFF\xFE");
    else if (bom && code == ECharacterCode::UTF16BE)
        out.prepend("\xFE\xFF");
    return out;
}

inline QString withLineFeeds(QString text, ELineFeedCode lineFeed)
{
    // Expects bare line feeds: a text already in CRLF would get a second carriage return.
    if (lineFeed == ELineFeedCode::CRLF)
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    else if (lineFeed == ELineFeedCode::CR)
        text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return text;
}

inline bool put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline bool isPlainAscii(const QByteArray& bytes)
{
    for (char c : bytes) {
        // Where char is signed, a byte such as 0x83 is negative and would pass as ASCII without
        // the cast.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace EncodedText
