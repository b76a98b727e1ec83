#pragma once

#include "core/Codes.h"

#include <QString>
#include <QStringList>

// What a listing reads, copied on the GUI thread when a request is posted, so the worker never
// reads a field while the GUI thread writes it.
struct ScanSettings
{
    QStringList suffixes;
    // Every file whatever the suffixes (ruvex-cli --all); hidden files and folders stay out.
    bool allFiles = false;
    // Folders not walked into: the settings' ignored folders.
    QStringList ignorePaths;
    // What git ignores is left out, and counted.
    bool gitIgnore = false;

    // From the global settings; GUI thread only.
    static ScanSettings current();

    // A single file: its complete suffix must be in the list, letter case significant.
    bool hasTargetSuffix(const QString& path) const;
    // "*.cpp;*.h" from the suffix list, for listing a folder.
    QString nameFilter() const;
};

// How rows look: what a conversion would make of each file, which tells the tinted rows, and
// the switches that hide rows.
struct RowTargetSettings
{
    ECharacterCode target = ECharacterCode::SJIS;
    ELineFeedCode lineFeed = ELineFeedCode::LF;
    EBomChoice bom = EBomChoice::Remove;
    // Each file's own .editorconfig says what it is converted to, instead of the three above.
    bool editorConfig = false;
    bool ignoreFlag = false;
    bool ignoreAsciiFlag = false;

    // From the global settings; GUI thread only.
    static RowTargetSettings current();

    bool operator==(const RowTargetSettings& other) const;
    bool operator!=(const RowTargetSettings& other) const { return !(*this == other); }
};

// One dropped path, a file or a folder, with the settings of the moment it was dropped.
struct RequestData
{
    QString path;
    ScanSettings settings;
    // The listing the request belongs to; a newer drop supersedes it.
    quint64 listing = 0;
    // Folders a linked file must lie in to be listed; the path itself when empty.
    QStringList roots = {};
    // For the rows built from what it lists.
    RowTargetSettings view = {};
    // The listing's last path: its end is announced after it.
    bool last = false;
};
