#pragma once

#include <QByteArray>
#include <QString>

// What ruvex-cli prints for a name or a message: the name's own bytes on Linux; UTF-8 on
// Windows, where the ANSI code page cannot hold every name.
QByteArray consoleBytes(const QString& text);
// A path as printed: with the system's own separators (".\\vsproj\\main.cpp" on Windows).
QByteArray pathBytes(const QString& path);
// Everything ruvex-cli prints goes through these: wide characters to a Windows console.
void printOut(const QByteArray& bytes);
void printErr(const QByteArray& bytes);
