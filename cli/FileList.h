#pragma once

#include <QHash>
#include <QPair>
#include <QStringList>
#include <QVector>

struct LeftOut;

// A path that could not be listed, read or converted, and why.
using Problem = QPair<QString, QString>;

// The files a command works on: a named file whatever its suffix; below a named folder every
// file whose name ends in one of the settings' suffixes (letter case ignored), or every file at
// all with `all`; hidden files and folders are skipped either way, as the GUI lists them. A
// linked file counts by its real path, and below a folder only when that lies inside one of the
// named folders. Sorted per argument, each file once. Paths that do not exist are put in
// `missing`; entries that cannot be read or are not regular files in `problems`. A named link
// to a file stays as named unless `byRealPath` (a conversion writes the real file). `roots`, when
// given, gets for each file below a named folder the folder it is spelt from. A named path in a
// version-control folder (.git, .hg, .svn) is never worked on; it goes to `skipped`. What the
// walks left out (what git ignores, with the settings' switch) is added to `leftOut`.
// `rootIdentities`, when given, gets for each such folder which folder it was as its listing
// began (see ListedFolder::identity).
QStringList listFiles(const QStringList& paths, bool all, QStringList& missing, QVector<Problem>& problems,
                      bool byRealPath = true, QHash<QString, QString>* roots = nullptr,
                      QStringList* skipped = nullptr, LeftOut* leftOut = nullptr,
                      QHash<QString, QByteArray>* rootIdentities = nullptr);
