#pragma once

#include "core/Codes.h"

#include <QString>
#include <QStringList>

#include <optional>

// The commands that list files, as the bits of the option table's rows.
enum ECommand : unsigned { Detect = 1, Check = 2, Convert = 4 };

// What the command line asked of detect, check or convert.
struct Options
{
    ECommand command = Detect;
    std::optional<ECharacterCode> code;
    std::optional<ECharacterCode> from;
    std::optional<ELineFeedCode> lineFeed;
    // --bom, --bom=keep or --no-bom; none: check asks nothing of the BOM, convert removes it.
    std::optional<EBomChoice> bom;
    bool dryRun = false;
    bool all = false;
    bool null = false;
    bool editorConfig = false;
    bool gitIgnore = false;
    bool longFormat = false;
    QStringList paths;
};

// The command named by `word`; none for a word that names no listing command.
std::optional<ECommand> commandOf(const QString& word);
QString commandName(ECommand command);

// Parses everything after the command word by the one table of options, each declared once
// with the commands it belongs to, whatever else is given (--editorconfig among them); an error
// text on failure, one line.
QString parseOptions(ECommand command, const QStringList& arguments, Options& options);

// The usage lines of detect, check and convert ("  ruvex-cli detect [--long] ... PATH...\n"),
// made from the same table.
QByteArray commandSynopsis();
