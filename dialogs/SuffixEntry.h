#pragma once

#include <QString>
#include <QStringList>

// The suffixes a typed entry names: split at ';', ',' and blanks, a leading dot stripped, each
// once whatever its letter case; entries that are no plain suffix ("*", "a/b") are left out.
QStringList suffixesOfEntry(const QString& typed);
// Those of them not yet in `registered`, compared without regard to letter case.
QStringList unregisteredSuffixes(const QString& typed, const QStringList& registered);
