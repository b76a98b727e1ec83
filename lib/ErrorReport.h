#pragma once

#include <QString>

// A problem the user did not ask about (an unreadable entry, a vanished file): a warning on
// the log output, which the program writes to standard error.
void reportError(const QString& text);
