#pragma once

#include "core/Codes.h"
#include "engine/Encoding.h"

#include <QString>

#include <optional>

// What a file's .editorconfig files ask of its bytes; a property they do not set asks nothing.
struct WantedForm
{
    std::optional<ECharacterCode> code; // charset: utf-8, utf-8-bom, utf-16le, utf-16be
    std::optional<bool> bom;            // set with the charset
    // A charset ruvex does not handle (latin1, or a value it does not know), as it was written.
    QString otherCharset;
    std::optional<ELineFeedCode> lineFeed; // end_of_line: lf, crlf, cr

    bool asksAnything() const { return code || lineFeed || !otherCharset.isEmpty(); }
};

// What one file is to be converted to: its own code, line feeds or BOM where nothing is asked.
struct FileTarget
{
    ECharacterCode code = ECharacterCode::UTF8;
    ELineFeedCode lineFeed = ELineFeedCode::KEEP;
    bool bom = false;
};

// Whether this build reads .editorconfig files (it needs libeditorconfig).
bool editorConfigSupported();

// The form the .editorconfig files above `path` ask for it; `path` may be relative.
WantedForm editorConfigOf(const QString& path);

// The target for a file read as `source` (or in `from`, when the user named its code). None
// when the file is in a code ruvex does not handle and the .editorconfig asks only line feeds,
// or when it asks for a charset ruvex does not handle.
std::optional<FileTarget> targetOf(const WantedForm& wanted, const Detection& source,
                                   std::optional<ECharacterCode> from = std::nullopt);

// Whether the file's bytes are not what its .editorconfig asks: another code (an ASCII file is
// in UTF-8 without a BOM), BOM or line feeds, or a code that is not known for sure.
bool differsFrom(const WantedForm& wanted, const Detection& source);
