/*
 * Copies the global configuration into values that a scan or the rows carry with them, so a later
 * change of the settings does not alter a request already made. Suffix checks, the name filter and
 * the comparison then use those copies alone.
 */
#include "jobs/RequestData.h"

#include "core/Config.h"
#include "lib/DirWalk.h"
#include "lib/FileUtil.h"

ScanSettings ScanSettings::current()
{
    // allFiles is not taken from the configuration and stays false here.
    ScanSettings settings;
    settings.suffixes = gConfig.suffixes;
    settings.ignorePaths = gConfig.ignorePaths;
    settings.gitIgnore = gConfig.gitIgnoreFlag;
    return settings;
}

RowTargetSettings RowTargetSettings::current()
{
    RowTargetSettings settings;
    settings.target = gConfig.characterCodeValue();
    settings.lineFeed = gConfig.lineFeedCodeValue();
    settings.bom = gConfig.bomChoice();
    settings.editorConfig = gConfig.editorConfigFlag;
    settings.ignoreFlag = gConfig.ignoreFlag;
    settings.ignoreAsciiFlag = gConfig.ignoreAsciiFlag;
    return settings;
}

bool ScanSettings::hasTargetSuffix(const QString& path) const
{
    return allFiles || suffixes.contains(completeSuffixOfPath(path));
}

QString ScanSettings::nameFilter() const
{
    return nameFilterOfSuffixes(suffixes);
}

bool RowTargetSettings::operator==(const RowTargetSettings& other) const
{
    // A field added to the struct must be compared here too, or a change in it alone passes as
    // equal.
    return target == other.target && lineFeed == other.lineFeed && bom == other.bom &&
           editorConfig == other.editorConfig && ignoreFlag == other.ignoreFlag &&
           ignoreAsciiFlag == other.ignoreAsciiFlag;
}
