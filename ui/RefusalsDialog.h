#pragma once

#include <QPair>
#include <QString>
#include <QVector>

class QWidget;

// A path and why it was not listed or converted, in the window's words.
using ShownProblem = QPair<QString, QString>;

// A small window titled `title` listing each path and its reason, one "path<TAB>reason" line
// each, the reasons lined up after the longest path, as text the user can select and copy.
// Deletes itself when closed.
void showRefusals(QWidget* parent, const QString& title, const QVector<ShownProblem>& problems);
