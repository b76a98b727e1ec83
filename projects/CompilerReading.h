#pragma once

#include "core/Codes.h"
#include "projects/CMakeProject.h"
#include "projects/SourceReading.h"
#include "projects/VisualStudioProject.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

// Whether MSVC reads a file in the code and BOM it is given as that code.
enum class ECompilerVerdict {
    Fine,              // as meant, or no project compiles the file
    MisreadAsCodePage, // read in the system code page (CP932) or one /source-charset: names
    MisreadAsUtf8,     // read as UTF-8 by a project with /utf-8
    NotDetermined,     // a plain reading of the project that compiles it cannot tell
};

enum class EProjectKind { VisualStudio, CMake };

struct CompilerReading
{
    ECompilerVerdict verdict = ECompilerVerdict::Fine;
    // The project file that decides (absolute); empty when none compiles the file.
    QString project;
    EProjectKind kind = EProjectKind::VisualStudio;
    // The configurations the verdict holds for where the project's configurations differ;
    // empty: all of them.
    QStringList configurations;
    // How the deciding project reads a file without a BOM.
    SourceReading reading;
    // The target that keeps the build whatever the project's options: UTF-8 with a BOM, which
    // MSVC reads as UTF-8 with or without /utf-8.
    ECharacterCode keepCode = ECharacterCode::UTF8;
    EBomChoice keepBom = EBomChoice::Add;

    bool misread() const
    {
        return verdict == ECompilerVerdict::MisreadAsCodePage || verdict == ECompilerVerdict::MisreadAsUtf8;
    }
};

// How a compiler reading this way takes a file in `code` with or without a BOM. A file whose text
// is ASCII alone reads the same in every code but UTF-16.
ECompilerVerdict verdictOf(const SourceReading& reading, ECharacterCode code, bool bom, bool asciiOnly);

// Finds the projects that compile a file and judges the file as MSVC would read it: .vcxproj
// files in its folder or above, and those a .sln there names, that list it as ClCompile or
// ClInclude; CMakeLists.txt files in its folder and above for a C or C++ file. A .csproj says
// nothing: C# reads BOM-less UTF-8 as UTF-8. The worst verdict of all those projects decides.
// Each project file is read once for the life of the object: make one per batch of files.
// Not thread-safe.
class CompilerReadings
{
public:
    CompilerReading judge(const QString& file, ECharacterCode code, bool bom, bool asciiOnly = false);

private:
    struct Folder
    {
        QStringList visualStudio; // .vcxproj, nearest first
        QStringList cmake;        // CMakeLists.txt, nearest first
        QString props;            // the nearest Directory.Build.props
    };
    Folder folder(const QString& path);
    const VisualStudioProject& project(const QString& path);
    CMakeOptions cmake(const QString& path);
    CompilerReading judgeVisualStudio(const QString& vcxproj, const QString& file, ECharacterCode code,
                                      bool bom, bool asciiOnly, bool& compiles);
    CompilerReading judgeCMake(const Folder& where, ECharacterCode code, bool bom, bool asciiOnly);

    QHash<QString, Folder> folders;
    QHash<QString, std::shared_ptr<VisualStudioProject>> projects;
    QHash<QString, CMakeOptions> cmakeFiles;
    QHash<QString, SourceReading> readings; // by the options read
};
