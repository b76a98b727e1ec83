#pragma once

#include "lib/FileAccess.h"

// What the platform files of FileAccess share with its common part.

// Calls the test hook, when one is set, at a step of a replacement.
void atReplaceStep(EReplaceStep step, const QString& path);
// Calls the test hook, when one is set, once a listed folder is open.
void atFolderOpened(const QString& path);
// A test asked for paths resolved one folder at a time.
bool componentWalkForced();
