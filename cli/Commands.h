#pragma once

#include <QStringList>

// Runs `detect`, `check` or `convert` with their arguments and gives the exit code:
// 0 success, 1 files not in the code or refused, 2 a usage error or a missing path.
int runCommand(const QStringList& arguments);
