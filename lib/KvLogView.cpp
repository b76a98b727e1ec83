/*
 * Passes the parent on; everything else is QTreeWidget's default behaviour.
 */
#include "lib/KvLogView.h"

KvLogView::KvLogView(QWidget* parent) : QTreeWidget(parent) {}
