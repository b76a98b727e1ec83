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

// The hazards of one file listed, at most; the rest are only counted, so that a file dense with
// them costs no more memory than a constant beside its bytes.
constexpr int listedHazardsLimit = 1000;

// The hazards in Shift_JIS bytes, the first listedHazardsLimit of them; `notListed`, when given,
// gets how many more there are. Literals and // comments are told apart only with
// `sourceSyntax` (C, C++, C# and their headers); line ends are looked at in every file.
QVector<BackslashHazard> backslashHazards(const QByteArray& shiftJis, bool sourceSyntax, int* notListed = nullptr);

// Whether any byte 0x5C follows a byte that may open a Shift_JIS pair, at a line's end (but blanks)
// or after a quote on its line: without one there is no hazard, and the scan of a listing skips
// the full reading.
bool mayHoldBackslashHazards(const QByteArray& shiftJis);

// The same for bytes that come piece by piece, as a conversion makes them: only the line not yet
// ended is held.
class HazardScanner
{
public:
    explicit HazardScanner(bool sourceSyntax) : sourceSyntax(sourceSyntax) {}
    void feed(const char* bytes, int count);
    QVector<BackslashHazard> finish();
    // Hazards found beyond the listed ones.
    int notListed() const { return uncounted; }

    // Scans `bytes` on from where the last call ended; `bytes` ends at a line end, or the text.
    void scan(const QByteArray& bytes);

private:
    enum class State { Code, LineComment, BlockComment, String, Char };

    const bool sourceSyntax;
    State state = State::Code;
    int line = 1;
    QByteArray unfinished;
    QVector<BackslashHazard> found;
    int uncounted = 0;
};

// The file's suffix is one of C, C++, C# or a header's.
bool hasSourceSyntax(const QString& path);
