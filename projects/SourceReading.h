#pragma once

#include <QString>
#include <QStringList>

// How a C or C++ compiler reads a source file that has no BOM; a BOM (UTF-8 or UTF-16) always
// wins over it.
enum class ESourceReading {
    CodePage,      // the system code page: CP932 on a Japanese Windows
    Utf8,          // /utf-8, /source-charset:utf-8 or .65001
    NamedCodePage, // /source-charset: naming another code page
    NotDetermined, // a plain reading of the project cannot tell
};

// Why a plain reading cannot tell.
enum class EUndetermined {
    None,
    Variables,     // the options come through variables or properties
    NoMsvcOptions, // a CMake project that names neither MSVC nor /utf-8
};

struct SourceReading
{
    ESourceReading reading = ESourceReading::CodePage;
    QString charset; // as written after /source-charset:, for NamedCodePage
    EUndetermined why = EUndetermined::None;
};

// The reading MSVC options give: the last of /utf-8 and /source-charset: wins. Both dashes and
// slashes start an option. /execution-charset: changes only the bytes of literals in the program,
// not how the source is read, so it is not looked at.
SourceReading readingOfOptions(const QString& options);
