/* ruvex-cli on PATH: starts the ruvex-cli.exe one folder up with the same command line and ends
 * with its exit code, so that PATH holds this folder only, not Qt's and MinGW's DLLs. An .exe,
 * not a .cmd: a batch file that ran a .cmd without "call" would end there. */
#include <windows.h>

#include <wchar.h>

int wmain(void)
{
    static wchar_t program[32768];
    const DWORD length = GetModuleFileNameW(NULL, program, 32768 - 16);
    if (length == 0 || length >= 32768 - 16)
        return 125;
    wchar_t* slash = wcsrchr(program, L'\\');
    if (!slash)
        return 125;
    *slash = L'\0';
    slash = wcsrchr(program, L'\\');
    if (!slash)
        return 125;
    wcscpy(slash + 1, L"ruvex-cli.exe");

    static wchar_t line[32768];
    wcsncpy(line, GetCommandLineW(), 32767);
    STARTUPINFOW startup = {0};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {0};
    /* Ctrl+C is ruvex-cli's to act on; this one waits for it to end. */
    SetConsoleCtrlHandler(NULL, TRUE);
    if (!CreateProcessW(program, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process))
        return 125;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 125;
    GetExitCodeProcess(process.hProcess, &code);
    return (int)code;
}
