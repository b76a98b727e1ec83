#pragma once

#include <QByteArray>

#include <cstdio>

// Writes bytes to stdout or stderr. On Windows, where the bytes are UTF-8, a console gets them
// as wide characters, which it shows whatever its code page; a redirected stream gets the bytes.
void writeStream(std::FILE* stream, const QByteArray& bytes);

// A Windows GUI program has no console: has stdout and stderr reach the one it was started
// from, unless they are redirected already. Nothing to do elsewhere.
void attachParentConsole();
