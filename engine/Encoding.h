#pragma once

#include "Codes.h"

#include <QString>

// The character code of the file, as an ECharacterCode value.
int detectCharacterCode(const QString& path);

// Rewrites the file in place; false leaves it exactly as it was, and then `reason` tells why.
bool convertFile(const QString& path, ECharacterCode code, ELineFeedCode lineFeed, bool bom,
                 QString* reason = nullptr);
