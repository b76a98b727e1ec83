#include "cli/Console.h"

#include <QDir>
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

QByteArray pathBytes(const QString& path)
{
    return consoleBytes(QDir::toNativeSeparators(path));
}

void useUtf8Console()
{
#ifdef Q_OS_WIN
    SetConsoleOutputCP(CP_UTF8);
#endif
}
