// Runs ruvex-cli.exe and ruvex.exe on a console of its own, as from cmd.exe, and reads back
// what the console shows: Japanese names must arrive as characters, whatever the code page,
// and the window program's --version and usage errors must reach its parent's console.
// Usage: console_probe RUVEX_CLI.exe RUVEX.exe
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HANDLE console;

std::wstring screen()
{
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(console, &info);
    std::wstring text(size_t(info.dwSize.X) * size_t(info.dwSize.Y), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, text.data(), DWORD(text.size()), COORD{0, 0}, &read);
    text.resize(read);
    // Blank cells at the end tell nothing.
    text.erase(text.find_last_not_of(L' ') + 1);
    return text;
}

void clearScreen()
{
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(console, &info);
    DWORD done = 0;
    FillConsoleOutputCharacterW(console, L' ', DWORD(info.dwSize.X) * DWORD(info.dwSize.Y), COORD{0, 0},
                                &done);
    SetConsoleCursorPosition(console, COORD{0, 0});
}

// withHandles: the console's handles given as the child's standard ones, as cmd.exe gives them
// to a console program; without, the child has neither handles nor console, as a window program
// started from cmd.exe.
DWORD run(const std::wstring& commandLine, bool withHandles)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (withHandles) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = console;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION process = {};
    std::wstring line = commandLine;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, withHandles,
                        withHandles ? 0 : DETACHED_PROCESS, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "cannot start the program: error %lu\n", GetLastError());
        return DWORD(-1);
    }
    // A program that never ends fails the row instead of holding the test until ctest kills it.
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "the program did not end\n");
        TerminateProcess(process.hProcess, 1);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

int failures = 0;

void expect(const wchar_t* what, const std::wstring& text, const std::wstring& shown)
{
    if (shown.find(text) != std::wstring::npos)
        return;
    ++failures;
    std::string utf8(size_t(shown.size()) * 3 + 1, '\0');
    utf8.resize(size_t(WideCharToMultiByte(CP_UTF8, 0, shown.c_str(), int(shown.size()), utf8.data(),
                                           int(utf8.size()), nullptr, nullptr)));
    std::fprintf(stderr, "%ls: not on the console; it shows:\n%s\n", what, utf8.c_str());
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: console_probe RUVEX_CLI.exe RUVEX.exe\n");
        return 2;
    }
    FreeConsole();
    if (!AllocConsole()) {
        std::fprintf(stderr, "no console: error %lu\n", GetLastError());
        return 1;
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherit, OPEN_EXISTING, 0, nullptr);
    // Neither Shift_JIS nor UTF-8: a program that writes bytes shows them wrong here.
    SetConsoleOutputCP(1252);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"ruvex-console-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring named = folder + L"\\日本語";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW(named.c_str(), nullptr);
    const std::wstring file = named + L"\\表示.cpp";
    const HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(out, "int x;\r\n", 8, &written, nullptr);
    CloseHandle(out);

    const std::wstring cli = L"\"" + std::wstring(argv[1]) + L"\"";
    const std::wstring gui = L"\"" + std::wstring(argv[2]) + L"\"";
    run(cli + L" detect \"" + named + L"\"", true);
    expect(L"ruvex-cli detect", L"日本語\\表示.cpp", screen());
    clearScreen();
    run(cli + L" detect \"" + folder + L"\\無い\"", true);
    expect(L"ruvex-cli's error", L"no such file or folder: " + folder + L"\\無い", screen());
    clearScreen();
    run(gui + L" --version", false);
    expect(L"ruvex --version", L"ruvex ", screen());
    clearScreen();
    run(gui + L" --sonota", false);
    expect(L"ruvex's usage error", L"unknown option: --sonota (see ruvex --help)", screen());

    DeleteFileW(file.c_str());
    RemoveDirectoryW(named.c_str());
    RemoveDirectoryW(folder.c_str());
    return failures == 0 ? 0 : 1;
}
