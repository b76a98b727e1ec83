#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Where a Shift_JIS character whose second byte is 0x5C stands: a compiler that reads the file
// as bytes takes that byte for a backslash.
enum class EHazardPlace {
    EndsCommentLine, // at the end of a // comment: the next line becomes comment too
    EndsLine,        // at the end of a line: the next line is joined to it
    InLiteral,       // inside a string or character literal: it escapes the next byte
};

struct BackslashHazard
{
    int line = 0; // counted from 1
    QString character;
    EHazardPlace place = EHazardPlace::EndsLine;
};

// The hazards in Shift_JIS bytes. Literals and // comments are told apart only with
// `sourceSyntax` (C, C++, C# and their headers); line ends are looked at in every file.
QVector<BackslashHazard> backslashHazards(const QByteArray& shiftJis, bool sourceSyntax);

// Whether any byte 0x5C follows a byte that may open a Shift_JIS pair: without one there is no
// hazard, and the scan of a listing skips the full reading.
bool mayHoldBackslashHazards(const QByteArray& shiftJis);

// The file's suffix is one of C, C++, C# or a header's.
bool hasSourceSyntax(const QString& path);

// "0x5C after 表 ends a // comment line", "... inside a literal", "... ends a line".
QString hazardText(const BackslashHazard& hazard);
