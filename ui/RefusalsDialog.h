#pragma once

#include "jobs/ConvertRun.h"

#include <QVector>

class QWidget;

// A small window listing the files a run refused, one "path<TAB>reason" line each, as text
// the user can select and copy. Deletes itself when closed.
void showRefusals(QWidget* parent, const QVector<ConvertResult>& refusals);
