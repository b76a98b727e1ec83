#pragma once

#include "projects/SourceReading.h"

#include <QString>

// What a plain reading of one CMakeLists.txt says about MSVC's reading of its sources: the
// options of add_compile_options, target_compile_options, add_definitions, the COMPILE_OPTIONS
// and COMPILE_FLAGS properties, and CMAKE_CXX_FLAGS and CMAKE_C_FLAGS (set, string, list),
// conditions and generator expressions left unevaluated.
struct CMakeOptions
{
    // A /utf-8 or /source-charset: in those options; the last one read wins.
    bool named = false;
    SourceReading reading;
    // MSVC named at all (if(MSVC), $<CXX_COMPILER_ID:MSVC>, ...): MSVC builds the project.
    bool namesMsvc = false;
    // Options passed through variables other than the flags themselves.
    bool throughVariables = false;
};

CMakeOptions readCMakeLists(const QString& path);

// A file MSVC compiles or includes, by its suffix.
bool isCSource(const QString& path);
