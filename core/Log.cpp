/*
 * Formats each Qt log message and writes it to standard error, flushing at once so that no line
 * waits in a buffer.
 */
#include "core/Log.h"

#include <QIODevice>
#include <QTextStream>

#include <cstdio>

const char* const logMessagePattern =
    "[%{time yyyy-MM-dd hh:mm:ss}] [%{category}] [%{threadid}] %{file}:%{line} => %{message} ";

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QTextStream stream(stderr, QIODevice::ReadWrite);
    stream << qFormatLogMessage(type, context, message) << '\n';
    stream.flush();
}
