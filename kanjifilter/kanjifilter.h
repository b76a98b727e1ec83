// Kanji filter: guesses the character code of Japanese text and converts it.
// Stands in for the Windows kanji-filter DLL; the four functions below keep its calling shape.
// The four functions share process-wide state (the options and the last guess) guarded by one lock;
// callers that need option-convert-guess sequences to stay together must serialise them.
// NkfGuess touches no shared state: threads may guess side by side.
#ifndef KANJIFILTER_H
#define KANJIFILTER_H

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

// Results of NkfConvertSafe. Only NKF_OK means success.
// NKF_OK: converted; *outCount = bytes written.
// NKF_REFUSED: input invalid in its guessed code, or a character the target cannot hold; *outCount = 0.
// NKF_NO_ROOM: output does not fit; nothing written; *outCount = bytes the output needs.
// NKF_BAD_ARGS: null buffer with a non-zero size; *outCount = 0.
enum { NKF_OK = 1, NKF_REFUSED = 0, NKF_NO_ROOM = -1, NKF_BAD_ARGS = -2 };

// Code numbers answered by NkfGetKanjiCode. Seven-bit input answers NKF_JIS with or without ESC;
// GetNkfGuessW names it "ISO-2022-JP" only when it holds an ISO-2022 escape sequence (ESC and a
// byte 20-2F, as in ESC $ B), "ASCII" otherwise (terminal colour sequences such as ESC [ 31 m).
enum {
    NKF_SJIS = 0,
    NKF_EUC = 1,
    NKF_JIS = 2,
    NKF_UTF8 = 3,
    NKF_UTF16LE = 4,
    NKF_UTF16BE = 5,
    // Text in none of the codes above: binary, or Latin-1, GBK, Big5, EUC-KR and the like.
    NKF_UNKNOWN = 9,
};

// Options, blank-separated: -s Shift_JIS (CP932), -e EUC-JP, -j or none ISO-2022-JP,
// -w/-w80 UTF-8, -w8 UTF-8 with BOM, -w16L0/-w16B0 UTF-16 without BOM, -w16L/-w16B/-w16 with BOM;
// -Lu/-d LF, -Lw/-c CRLF, -Lm CR, none keeps line feeds; -g, -g1, -g2 or -t only guess (output is a
// copy of the input). The input is read in the guessed code, or in the one named by -S, -E, -J,
// -W/-W8, -W16L or -W16B. Without a named code, input whose guess is unknown or uncertain is refused.
// Unknown options are ignored. A null pointer resets to the defaults.
void SetNkfOption(const char* options);

// Guesses the code of `in` (remembered for the two functions below) and converts it with the
// current options into `out`. Never writes beyond outCapacity bytes; writes nothing unless NKF_OK.
// Empty input succeeds with count 0. outCount may be null.
int NkfConvertSafe(char* out, uint32_t outCapacity, uint32_t* outCount, const char* in, uint32_t inSize);

// As NkfConvertSafe, but the output is written straight into `out`, which holds an unfinished part
// of it when the answer is not NKF_OK. For callers that drop the buffer then: it saves a copy of
// the whole output.
int NkfConvertInto(char* out, uint32_t outCapacity, uint32_t* outCount, const char* in, uint32_t inSize);

// Text of the last guess, NUL-terminated, truncated to size - 1 units; *count = units written
// without the NUL. Its first word is the name ("Shift_JIS", "EUC-JP", "ISO-2022-JP", "UTF-8",
// "UTF-16LE", "UTF-16BE", "ASCII" or "UNKNOWN"); blank-separated fields follow:
//   (EUC-JP,Shift_JIS)    only when uncertain: the other codes that read the input as plausible text
//   lf=N crlf=N cr=N      line feeds counted in the guessed code
//   bom=0|1
//   refused=WHY@OFFSET    after a refused conversion: unknown, uncertain, invalid (OFFSET the first
//                         invalid byte, -1 when not known) or unholdable (a character the target
//                         code cannot hold)
void GetNkfGuessW(wchar_t* buffer, uint32_t size, uint32_t* count);

// Code number (NKF_SJIS..NKF_UTF16BE, or NKF_UNKNOWN) of the input of the last NkfConvertSafe call;
// NKF_JIS before any.
int NkfGetKanjiCode(void);

// Guesses the code of `in` and writes the text GetNkfGuessW would give after converting it, leaving
// the options and the last guess alone. Answers the code number, as NkfGetKanjiCode would.
int NkfGuess(const char* in, uint32_t inSize, wchar_t* buffer, uint32_t size, uint32_t* count);

#ifdef __cplusplus
}
#endif

#endif
