/*
 * Copies the scan's part of the global configuration into a value, so a request keeps the settings
 * of the moment it was made, and matches suffixes against that copy.
 */
#include "RequestData.h"

#include "Config.h"
#include "DirWalk.h"
#include "FileUtil.h"
#include "PathUtil.h"

ScanSettings ScanSettings::current()
{
    ScanSettings settings;
    settings.suffixes = gConfig.suffixes;
    settings.target = gConfig.characterCodeValue();
    settings.ignoreFlag = gConfig.ignoreFlag;
    settings.ignoreAsciiFlag = gConfig.ignoreAsciiFlag;
    return settings;
}

bool ScanSettings::hasTargetSuffix(const QString& path) const
{
    return suffixes.contains(completeSuffixOfPath(path));
}

QString ScanSettings::nameFilter() const
{
    return nameFilterOfSuffixes(suffixes);
}
