#include "lib/ConsoleOut.h"

#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#ifdef Q_OS_WIN
namespace {

HANDLE streamHandle(std::FILE* stream)
{
    return GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

bool isRedirected(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    // A console handle passed down from the parent is no redirection; a file or a pipe is.
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

} // namespace
#endif

void writeStream(std::FILE* stream, const QByteArray& bytes)
{
#ifdef Q_OS_WIN
    const HANDLE handle = streamHandle(stream);
    if (isConsole(handle)) {
        // What stdio holds must come first.
        std::fflush(stream);
        const std::wstring wide = QString::fromUtf8(bytes).toStdWString();
        DWORD done = 0;
        for (size_t at = 0; at < wide.size(); at += done) {
            // Large writes fail on older consoles; a few thousand characters at a time do not.
            const DWORD count = DWORD(qMin<size_t>(wide.size() - at, 8192));
            if (!WriteConsoleW(handle, wide.data() + at, count, &done, nullptr) || done == 0)
                return;
        }
        return;
    }
#endif
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

void attachParentConsole()
{
#ifdef Q_OS_WIN
    const bool outRedirected = isRedirected(STD_OUTPUT_HANDLE);
    const bool errRedirected = isRedirected(STD_ERROR_HANDLE);
    if ((outRedirected && errRedirected) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // The console's own handles for the streams not redirected, so stdio and writeStream see them.
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    if (!outRedirected) {
        SetStdHandle(STD_OUTPUT_HANDLE, console);
        std::freopen("CONOUT$", "w", stdout);
    }
    if (!errRedirected) {
        SetStdHandle(STD_ERROR_HANDLE, console);
        std::freopen("CONOUT$", "w", stderr);
    }
#endif
}
