/*
 * Encodes text and paths for the platform and passes finished bytes to stdout or stderr; callers
 * supply their own line ends.
 */
#include "cli/Console.h"

#include <QDir>
#include <QFile>

#include "lib/ConsoleOut.h"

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

void printOut(const QByteArray& bytes)
{
    writeStream(stdout, bytes);
}

void printErr(const QByteArray& bytes)
{
    writeStream(stderr, bytes);
}
