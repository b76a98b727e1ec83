#pragma once

#include <QtCore/qnamespace.h>

// Where a row carries the listing it was built for: the scan sets it, the batcher drops the rows
// of an earlier listing by it.
constexpr int listingRole = Qt::UserRole + 1;
