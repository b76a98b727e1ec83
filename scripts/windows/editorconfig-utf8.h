/* Forced into every source of libeditorconfig built for Windows (scripts/windows/editorconfig.sh).
 * ruvex hands the library UTF-8 paths: the ANSI code page cannot name every file, and in
 * Shift_JIS a kanji's second byte can be a backslash, which the library turns into a slash.
 * Windows' fopen reads its name in the ANSI code page, so the library's one fopen goes through
 * _wfopen here. */
#ifndef RUVEX_EDITORCONFIG_UTF8_H
#define RUVEX_EDITORCONFIG_UTF8_H

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

__declspec(dllimport) int __stdcall MultiByteToWideChar(unsigned int codePage, unsigned long flags,
                                                        const char* text, int bytes, wchar_t* wide,
                                                        int chars);

static FILE* ruvex_fopen_utf8(const char* path, const char* mode)
{
    enum { utf8 = 65001, invalidIsError = 8 };
    wchar_t wideMode[8];
    FILE* file = NULL;
    const int chars = MultiByteToWideChar(utf8, invalidIsError, path, -1, NULL, 0);
    wchar_t* widePath;
    if (chars <= 0 || !MultiByteToWideChar(utf8, 0, mode, -1, wideMode, 8))
        return NULL;
    widePath = (wchar_t*)malloc(sizeof(wchar_t) * (size_t)chars);
    if (!widePath)
        return NULL;
    if (MultiByteToWideChar(utf8, invalidIsError, path, -1, widePath, chars) == chars)
        file = _wfopen(widePath, wideMode);
    free(widePath);
    return file;
}
#define fopen ruvex_fopen_utf8

#endif
