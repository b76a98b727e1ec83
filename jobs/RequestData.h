#pragma once

#include "core/Codes.h"

#include <QString>
#include <QStringList>

// The settings a listing reads, copied on the GUI thread when a request is posted, so the
// worker never reads a field while the GUI thread writes it.
struct ScanSettings
{
    QStringList suffixes;
    ECharacterCode target = ECharacterCode::SJIS;
    bool ignoreFlag = false;
    bool ignoreAsciiFlag = false;
    // Every file whatever the suffixes (ruvex-cli --all); hidden files and folders stay out.
    bool allFiles = false;
    // What a conversion would write besides the code, for telling which files it would change.
    ELineFeedCode lineFeed = ELineFeedCode::LF;
    bool bom = false;
    // Each file's own .editorconfig says what it is converted to, instead of the three above.
    bool editorConfig = false;
    bool keepBom = false;

    // From the global settings; GUI thread only.
    static ScanSettings current();

    // A single file: its complete suffix must be in the list, letter case significant.
    bool hasTargetSuffix(const QString& path) const;
    // "*.cpp;*.h" from the suffix list, for listing a folder.
    QString nameFilter() const;
};

// One dropped path, a file or a folder, with the settings of the moment it was dropped.
struct RequestData
{
    QString path;
    ScanSettings settings;
    // The listing the request belongs to; a newer drop supersedes it.
    quint64 listing = 0;
    // Folders a linked file must lie in to be listed; the path itself when empty.
    QStringList roots;
};
