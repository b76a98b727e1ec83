/*
 * Turns Qt strings into bytes for the terminal and prepares the Windows console.
 */
#include "cli/Console.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

QByteArray consoleBytes(const QString& text)
{
#ifdef Q_OS_WIN
    return text.toUtf8();
#else
    return QFile::encodeName(text);
#endif
}

void useUtf8Console()
{
#ifdef Q_OS_WIN
    SetConsoleOutputCP(CP_UTF8);
#endif
}
