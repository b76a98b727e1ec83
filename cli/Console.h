#pragma once

#include <QByteArray>
#include <QString>

// What ruvex-cli prints for a name or a message: the name's own bytes on Linux; UTF-8 on
// Windows, where the ANSI code page cannot hold every name.
QByteArray consoleBytes(const QString& text);
// A path as printed: with the system's own separators (".\\vsproj\\main.cpp" on Windows).
QByteArray pathBytes(const QString& path);
// On Windows, has the console show UTF-8; elsewhere nothing to do.
void useUtf8Console();
