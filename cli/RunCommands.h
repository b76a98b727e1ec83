#pragma once

#include "jobs/ConvertRun.h"
#include "jobs/RunJournal.h"

#include <QStringList>
#include <QVector>

#include <memory>

// `runs` and `restore [RUN]`: the kept runs and their undo. Gives the exit code.
int runRunsCommand(const QStringList& arguments);

// Names on stderr each temporary file of a killed run removed, or found and left.
void tellLeftoversRemoved(const LeftoversRemoved& leftovers);
