#pragma once

#include <QStringList>

// The files a command works on: a named file whatever its suffix; below a named folder every
// file whose name ends in one of the settings' suffixes (letter case ignored, hidden folders
// skipped, as the GUI lists them), or every file at all with `all`. Sorted per argument.
// Each file once. Paths that do not exist are put in `missing`.
QStringList listFiles(const QStringList& paths, bool all, QStringList& missing);
