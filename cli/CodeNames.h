#pragma once

#include "core/Codes.h"
#include "engine/Encoding.h"

#include <QByteArray>

#include <QString>

#include <optional>

// A code or line feed as a user types it: our names and the usual aliases (utf-8, shift_jis,
// cp932, euc-jp, iso-2022-jp, crlf, ...), whatever their letter case. UNKNOWN is none.
std::optional<ECharacterCode> codeFromArgument(const QString& word);
std::optional<ELineFeedCode> lineFeedFromArgument(const QString& word);

// The line feeds a file uses, as "LF", "CRLF", "CR" joined by '+', in that order.
QByteArray lineFeedsOf(const LineFeedCounts& counts);
