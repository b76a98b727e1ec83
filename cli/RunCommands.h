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

// The journal of a convert run (a killed run's leftovers removed first) over `jobs`; null, with the reason told on stderr, when the
// restore area cannot keep their originals.
std::unique_ptr<RunJournal> beginConvertJournal(const QVector<ConvertJob>& jobs);
