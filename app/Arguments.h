#pragma once

#include <QString>
#include <QStringList>

// Checks ruvex's command line before the application object exists: every option must be one of
// ours (--help, --version) or one the toolkit takes (-platform, -style, ...). Empty when it is
// fine, else the one-line usage error.
QString argumentError(const QStringList& arguments);
