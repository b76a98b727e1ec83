#pragma once

#include <QStringList>

// `runs` and `restore [RUN]`: the kept runs and their undo. Gives the exit code.
int runRunsCommand(const QStringList& arguments);
