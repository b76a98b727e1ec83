#pragma once

#include "engine/Encoding.h"
#include "jobs/RequestData.h"
#include "lib/DirWalk.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// One listed file and, when the scan detects, what detection found: its code, line feeds and BOM.
struct ScannedFile
{
    QString path;
    Detection detection;
    // The folder of the walk the path is spelt from; empty for a file named alone.
    QString root;
    // Size and time (ms since the epoch) taken before detecting, -1 without detection: a
    // conversion later refuses the file when they changed.
    qint64 size = -1;
    qint64 modified = -1;
    // Which folder the root was when the listing began (see ListedFolder::identity): a run
    // refuses the file when another folder stands there by then. Empty when not known.
    QByteArray rootIdentity = {};
};

// A listed folder with the matching files directly inside it, in the walk's order.
struct ScannedFolder
{
    QString path;
    QVector<ScannedFile> files;
    // The folder of the walk the path is spelt from: the folder itself for a listed folder.
    QString root = {};
};

// What a listing left out that its user may look for: files git ignores, and files of well-known
// source suffixes that are not among the listed ones.
struct LeftOut
{
    int gitIgnoredFiles = 0;   // of a listed suffix
    int gitIgnoredFolders = 0; // not walked into
    QMap<QString, int> otherSuffixes; // lower-case suffix: files

    bool isEmpty() const { return !gitIgnoredFiles && !gitIgnoredFolders && otherSuffixes.isEmpty(); }
    void add(const LeftOut& other);
};
Q_DECLARE_METATYPE(LeftOut)

// The suffixes counted when left out: c, hpp, inl, java and the like, lower case.
const QStringList& wellKnownSourceSuffixes();

// Where a scan hands what it finds: called on the scanning thread, in walk order.
struct ScanSink
{
    // Asked before each folder; false stops the walk (a newer listing replaced this one).
    std::function<bool()> wanted = [] {
        return true;
    };
    // A dropped file whose suffix is listed.
    std::function<void(const ScannedFile&)> file = [](const ScannedFile&) {
    };
    // A folder with its files; false stops the walk.
    std::function<bool(const ScannedFolder&)> folder = [](const ScannedFolder&) {
        return true;
    };
    // The path of each subfolder the walk reaches.
    std::function<void(const QString&)> progress = [](const QString&) {
    };
    // An entry the walk could not read or name, or would not give (a link out of the dropped
    // folder, a FIFO), with why; each path once per scan.
    ProblemCallback problem;
    // What the walk of a folder left out, once at its end (not when it was stopped).
    std::function<void(const LeftOut&)> leftOut = [](const LeftOut&) {
    };
    // Without detection the files carry no code: for callers that only need the list.
    bool detect = true;
};

// Detects the file's code and takes its size and time from the same read.
void detectScanned(ScannedFile& file);

// Lists one folder's matching files and detects their codes side by side on the job pool. A
// linked file counts only when its real path lies inside one of `roots` (the folder itself when
// empty); what cannot be listed goes to `problem`, which words it (none: left unsaid).
ScannedFolder scanFolder(const QString& path, const ScanSettings& settings, bool detect = true,
                         const QStringList& roots = {}, const ProblemCallback& problem = {});

// Walks a dropped path: a file alone, or a folder and every subfolder below it, depth first.
void scanPath(const RequestData& request, const ScanSink& sink);
