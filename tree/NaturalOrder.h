#pragma once

#include <QString>

// A key under which names compare in natural order: letter case folded and every run of
// digits compared by its number, so "file2" comes before "file10".
QString naturalSortKey(const QString& name);
