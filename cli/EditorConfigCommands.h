#pragma once

#include "core/Codes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// check with --editorconfig: each file held to what the .editorconfig files above it ask (convert
// plans each file's own target with the other conversions). The printers are the command's own,
// so the output keeps its layout (-0 included).
using LinePrinter = std::function<void(const QString& path, const QByteArray& rest)>;
using ProblemPrinter = std::function<void(const QString& path, const QString& reason)>;

// Prints each file whose code, BOM or line feeds differ: the path, what it is, what is asked
// ("a.cpp<TAB>SJIS,CRLF<TAB>utf-8-bom,lf"). 1 when it printed any.
int checkByEditorConfig(const QStringList& files, const LinePrinter& line, const ProblemPrinter& problem);
