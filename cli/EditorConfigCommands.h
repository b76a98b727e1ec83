#pragma once

#include "core/Codes.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// check and convert with --editorconfig: each file held to, or converted to, what the
// .editorconfig files above it ask. The printers are the command's own, so the output keeps
// its layout (-0 included).
using LinePrinter = std::function<void(const QString& path, const QByteArray& rest)>;
using ProblemPrinter = std::function<void(const QString& path, const QString& reason)>;

// Prints each file whose code, BOM or line feeds differ: the path, what it is, what is asked
// ("a.cpp<TAB>SJIS,CRLF<TAB>utf-8-bom,lf"). 1 when it printed any.
int checkByEditorConfig(const QStringList& files, const LinePrinter& line, const ProblemPrinter& problem);
// Converts each file to what its .editorconfig asks; a file it asks nothing of is skipped.
// `roots`: the folder each file was listed in, from which it is reached without following links.
// 1 when any file was refused.
int convertByEditorConfig(const QStringList& files, const QHash<QString, QString>& roots,
                          std::optional<ECharacterCode> from, const LinePrinter& line,
                          const ProblemPrinter& problem);
