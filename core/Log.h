#pragma once

#include <QString>
#include <QtGlobal>

extern const char* const logMessagePattern;

// Writes every message, of any type and thread, as one line on standard error.
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
