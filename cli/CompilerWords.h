#pragma once

#include "projects/CompilerReading.h"

#include <QString>

// ruvex-cli's English words for how MSVC reads a file: "Visual Studio reads it as CP932
// (proj/app.vcxproj has no /utf-8); UTF-8 with BOM keeps the build". The project is named as
// the file is: relative to the working directory when the file's path is. Empty for Fine.
QString compilerReadingText(const CompilerReading& reading, const QString& file);
