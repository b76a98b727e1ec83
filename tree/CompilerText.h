#pragma once

#include "projects/CompilerReading.h"

#include <QString>

// The window's words for how MSVC would read a file, naming the project that decides, shown in
// a row's tooltip and in the preview: "Visual Studio は CP932 で読みます (app.vcxproj に /utf-8
// なし)"; empty when it reads the file as meant. The target that keeps the build is the same for
// every file: UTF-8 with BOM. A project below the folder `listed` is named from there.
QString windowText(const CompilerReading& reading, const QString& listed = {});
