#pragma once

#include "core/Config.h"

#include <QPoint>
#include <QSize>
#include <QStringList>

namespace TestSettings {

// The settings each test starts from, whatever an earlier test left in them: the fields of a
// first start, listing .cpp and .h files and converting to UTF-8. A test sets what it needs
// on top.
inline void reset()
{
    gConfig.pos = QPoint(0, 0);
    gConfig.size = QSize(-1, -1);
    gConfig.ignoreFlag = false;
    gConfig.ignoreAsciiFlag = false;
    gConfig.BOM = false;
    gConfig.editorConfigFlag = false;
    gConfig.keepBOM = false;
    gConfig.maximized = false;
    gConfig.lastConfigRow = 0;
    gConfig.ignorePaths.clear();
    gConfig.characterCode = QStringLiteral("UTF8");
    gConfig.lineFeedCode.clear();
    gConfig.fileTreeHeader.clear();
    gConfig.suffixes = QStringList{QStringLiteral("cpp"), QStringLiteral("h")};
    gConfig.lastInput.clear();
    gConfig.undoLimitMiB = 1024;
}

} // namespace TestSettings
