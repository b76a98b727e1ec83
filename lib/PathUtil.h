#pragma once

#include <QString>

// The directory holding the entry (for a directory, its parent); '/' separators.
QString directoryOfPath(const QString& path);
QString fileNameOfPath(const QString& path);
QString toNativePath(const QString& path);
