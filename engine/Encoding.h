#pragma once

#include "core/Codes.h"

#include <QByteArray>
#include <QString>

// The character code of the file, as an ECharacterCode value.
int detectCharacterCode(const QString& path);

// Rewrites the file in place; false leaves it exactly as it was, and then `reason` tells why.
bool convertFile(const QString& path, ECharacterCode code, ELineFeedCode lineFeed, bool bom,
                 QString* reason = nullptr);

// The same two operations on bytes in memory, for callers that already hold the file.
int detectCharacterCodeOfBytes(const QByteArray& bytes);
bool convertBytes(const QByteArray& input, ECharacterCode code, ELineFeedCode lineFeed, bool bom,
                  QByteArray& output, QString* reason = nullptr);

// The kanji filter's option text for a conversion, e.g. "-w8 -Lu". A line feed outside the
// enumeration adds no line-feed option, so the line feeds stay as they are.
QByteArray conversionOptionText(ECharacterCode code, ELineFeedCode lineFeed, bool bom);

// Files above this size are not converted: the filter takes 32-bit sizes and the output may
// grow to four times the input, which must stay within one byte array.
constexpr qint64 largestConvertibleFile = 500LL * 1024 * 1024;
