#pragma once

#include <QString>

// The directory holding the entry (for a directory, its parent); '/' separators.
QString directoryOfPath(const QString& path);
QString fileNameOfPath(const QString& path);
QString toNativePath(const QString& path);
// A version-control folder's name: .git, .hg, .svn.
bool isVersionControlName(const QString& name);
// The path, made absolute, is or lies in a version-control folder: never the user's sources.
bool isInVersionControlFolder(const QString& path);
// Some entry of `path` below the folder `root` (the file included) is a symbolic link.
bool linkBelow(const QString& root, const QString& path);
