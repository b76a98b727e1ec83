#include "engine/Hazards.h"

#include "engine/Encoding.h"

#include <QFileInfo>
#include <QSet>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isLead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isTrail(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Bytes that change nothing the scan keeps: neither a line end, nor a first byte of a pair, nor
// (in source syntax) a byte that opens or closes a comment or literal. Bytes above 7F that open
// no pair (half-width katakana) are as quiet as letters.
struct QuietBytes
{
    bool plain[256] = {};
    bool source[256] = {};
    bool lead[256] = {};
    constexpr QuietBytes()
    {
        for (int b = 0; b < 256; ++b) {
            lead[b] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            plain[b] = b != '\n' && b != '\r' && !lead[b];
            source[b] = plain[b] && b != '/' && b != '*' && b != '"' && b != '\'' && b != '\\';
        }
    }
};
constexpr QuietBytes quietBytes;

// The first of `a`, `b` and `c` from `i` on, or `size`: sixteen bytes at a time where the processor
// has the instructions.
int findAny(const unsigned char* data, int i, int size, unsigned char a, unsigned char b, unsigned char c)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(char(a)), vb = _mm_set1_epi8(char(b)), vc = _mm_set1_epi8(char(c));
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const unsigned hit = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc))));
        if (hit)
            return i + __builtin_ctz(hit);
    }
#endif
    while (i < size && data[i] != a && data[i] != b && data[i] != c)
        ++i;
    return i;
}

// Bits set in a 16-bit mask, without the instruction that baseline x86-64 lacks (GCC calls a
// library function for it).
int bitsOf(unsigned m)
{
    m = m - ((m >> 1) & 0x5555u);
    m = (m & 0x3333u) + ((m >> 2) & 0x3333u);
    m = (m + (m >> 4)) & 0x0F0Fu;
    return int((m + (m >> 8)) & 0x1Fu);
}

// Steps over code up to a byte above 7F or one that opens a comment or literal, `size` if none;
// line ends, which leave code as it is, are counted on the way: LF, and CR but before LF.
int skipCode(const unsigned char* data, int i, int size, int& line)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), slash = _mm_set1_epi8('/'),
                  quote = _mm_set1_epi8('"'), apostrophe = _mm_set1_epi8('\'');
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i opens = _mm_or_si128(
            _mm_cmpeq_epi8(v, slash), _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, apostrophe)));
        const unsigned stop = unsigned(_mm_movemask_epi8(_mm_or_si128(opens, v)));
        const unsigned lfs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        unsigned crs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        if (crs) {
            const bool lfAfter = i + 16 < size && data[i + 16] == '\n';
            crs &= ~((lfs >> 1) | (lfAfter ? 0x8000u : 0u));
        }
        if (stop) {
            const int at = __builtin_ctz(stop);
            const unsigned before = (1u << at) - 1;
            line += bitsOf(lfs & before) + bitsOf(crs & before);
            return i + at;
        }
        line += bitsOf(lfs) + bitsOf(crs);
    }
#endif
    for (; i < size && data[i] < 0x80 && data[i] != '/' && data[i] != '"' && data[i] != '\''; ++i)
        line += data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n'));
    return i;
}

// GCC joins a line whose backslash is followed by blanks only; so do we, to warn for both.
bool endsLineAt(const QByteArray& bytes, int i)
{
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    return i < bytes.size() && (bytes[i] == '\n' || bytes[i] == '\r');
}

QString characterOf(const QByteArray& pair)
{
    QByteArray utf8;
    ConversionRequest request{ECharacterCode::UTF8, ELineFeedCode::KEEP, EBomChoice::Remove,
                              ECharacterCode::SJIS};
    if (!convertBytes(pair, request, utf8).ok())
        return QStringLiteral("0x%1").arg(QString::fromLatin1(pair.toHex().toUpper()));
    return QString::fromUtf8(utf8);
}

} // namespace

QVector<BackslashHazard> backslashHazards(const QByteArray& bytes, bool sourceSyntax, int* notListed)
{
    HazardScanner scanner(sourceSyntax);
    scanner.scan(bytes);
    QVector<BackslashHazard> found = scanner.finish();
    if (notListed)
        *notListed = scanner.notListed();
    return found;
}

void HazardScanner::feed(const char* bytes, int count)
{
    unfinished.append(bytes, count);
    // Whole lines go on; a CR at the end may still be the first half of a CR LF.
    int end = unfinished.size();
    while (end > 0 && unfinished[end - 1] != '\n' && unfinished[end - 1] != '\r')
        --end;
    if (end == unfinished.size() && end > 0 && unfinished[end - 1] == '\r')
        for (--end; end > 0 && unfinished[end - 1] != '\n' && unfinished[end - 1] != '\r';)
            --end;
    if (end == 0)
        return;
    scan(unfinished.left(end));
    unfinished.remove(0, end);
}

QVector<BackslashHazard> HazardScanner::finish()
{
    scan(unfinished);
    unfinished.clear();
    return found;
}

void HazardScanner::scan(const QByteArray& bytes)
{
    const int size = bytes.size();
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const bool* const quiet = sourceSyntax ? quietBytes.source : quietBytes.plain;
    // Up to here the bytes are read one by one: a line whose last byte but blanks is 0x5C.
    int slowUntil = 0;
    for (int i = 0; i < size; ++i) {
        // Outside code and literals only a line's end tells, and no byte of a pair is a line end
        // or '*': the scan goes from one to the next, and reads a line only when it ends in 0x5C.
        if (i >= slowUntil && (state == State::LineComment || !sourceSyntax)) {
            const int end = findAny(data, i, size, '\n', '\r', '\n');
            if (end == size)
                break;
            int last = end;
            while (last > i && (data[last - 1] == ' ' || data[last - 1] == '\t'))
                --last;
            if (last > i && data[last - 1] == 0x5C)
                slowUntil = end;
            else
                i = end;
        } else if (state == State::BlockComment) {
            i = findAny(data, i, size, '*', '\n', '\r');
            if (i == size)
                break;
        } else if (state == State::Code) {
            i = skipCode(data, i, size, line);
            if (i == size)
                break;
        }
        // Most of a source file is code and pairs without 0x5C, which the scan only steps over.
        for (;;) {
            while (i < size && quiet[data[i]])
                ++i;
            if (i + 1 < size && quietBytes.lead[data[i]] && isTrail(data[i + 1]) && data[i + 1] != 0x5C)
                i += 2;
            else
                break;
        }
        if (i == size)
            break;
        const auto b = data[i];
        const unsigned char next = i + 1 < size ? data[i + 1] : 0;
        if (b == '\n' || (b == '\r' && next != '\n')) {
            ++line;
            // An unterminated literal or a // comment ends with its line.
            if (state != State::BlockComment)
                state = State::Code;
            continue;
        }
        if (isLead(b) && isTrail(next)) {
            if (next == 0x5C) {
                BackslashHazard hazard{line, {}, EHazardPlace::EndsLine};
                const bool literal = state == State::String || state == State::Char;
                if (literal)
                    hazard.place = EHazardPlace::InLiteral;
                else if (state == State::LineComment)
                    hazard.place = EHazardPlace::EndsCommentLine;
                const bool matters = literal || (state != State::BlockComment && endsLineAt(bytes, i + 2));
                if (matters && found.size() >= listedHazardsLimit) {
                    ++uncounted;
                } else if (matters) {
                    hazard.character = characterOf(bytes.mid(i, 2));
                    found.append(hazard);
                }
            }
            ++i;
            continue;
        }
        if (!sourceSyntax)
            continue;
        switch (state) {
        case State::Code:
            if (b == '/' && (next == '/' || next == '*')) {
                state = next == '/' ? State::LineComment : State::BlockComment;
                ++i;
            } else if (b == '"') {
                state = State::String;
            } else if (b == '\'' && !(i > 0 && bytes[i - 1] >= '0' && bytes[i - 1] <= '9')) {
                // After a digit it separates digits (1'000), it starts no literal.
                state = State::Char;
            }
            break;
        case State::BlockComment:
            if (b == '*' && next == '/') {
                state = State::Code;
                ++i;
            }
            break;
        case State::String:
        case State::Char:
            // An escaped character belongs to the literal; a backslash at a line end is left for
            // the line end, which is counted.
            if (b == '\\' && next != '\r' && next != '\n')
                ++i;
            else if ((state == State::String && b == '"') || (state == State::Char && b == '\''))
                state = State::Code;
            break;
        case State::LineComment:
            break;
        }
    }
}

namespace {

// Whether a quote stands on the line before `at`: a literal the 0x5C there may be in opens so,
// as every line ends a literal.
bool quoteBefore(const char* begin, const char* at)
{
    for (const char* p = at; p > begin && p[-1] != '\n' && p[-1] != '\r'; --p) {
        if (p[-1] == '"' || p[-1] == '\'')
            return true;
    }
    return false;
}

} // namespace

bool mayHoldBackslashHazards(const QByteArray& shiftJis)
{
    const char* const begin = shiftJis.constData();
    const char* const end = begin + shiftJis.size();
    for (const char* p = begin; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, 0x5C, size_t(end - p)));
        if (!p)
            return false;
        // Elsewhere than at a line's end or in a literal it escapes nothing.
        if (p > begin && isLead(static_cast<unsigned char>(p[-1])) &&
            (endsLineAt(shiftJis, int(p + 1 - begin)) || quoteBefore(begin, p - 1)))
            return true;
    }
    return false;
}

bool hasSourceSyntax(const QString& path)
{
    static const QSet<QString> suffixes{QStringLiteral("c"),   QStringLiteral("cc"),  QStringLiteral("cpp"),
                                        QStringLiteral("cxx"), QStringLiteral("c++"), QStringLiteral("cp"),
                                        QStringLiteral("h"),   QStringLiteral("hh"),  QStringLiteral("hpp"),
                                        QStringLiteral("hxx"), QStringLiteral("h++"), QStringLiteral("inl"),
                                        QStringLiteral("ipp"), QStringLiteral("tpp"), QStringLiteral("cs")};
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}
