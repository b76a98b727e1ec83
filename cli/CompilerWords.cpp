/*
 * Builds the message about how MSVC reads a source file from a finished CompilerReading. One
 * helper names the character code and the other names the project setting behind it;
 * compilerReadingText joins them with the project's path and the form that keeps the build
 * working. An undetermined reading gets its own sentence, which claims no character code.
 */
#include "cli/CompilerWords.h"

#include <QDir>

namespace {

QString readingName(const SourceReading& reading)
{
    switch (reading.reading) {
    case ESourceReading::Utf8:
        return QStringLiteral("UTF-8");
    case ESourceReading::NamedCodePage:
        return reading.charset;
    case ESourceReading::CodePage:
    // Without a named charset or UTF-8 the name falls back to CP932.
    case ESourceReading::NotDetermined:
        break;
    }
    return QStringLiteral("CP932");
}

// What in the project makes it read so.
QString cause(const SourceReading& reading)
{
    switch (reading.reading) {
    case ESourceReading::Utf8:
        return QStringLiteral("has /utf-8");
    case ESourceReading::NamedCodePage:
        return QStringLiteral("has /source-charset:") + reading.charset;
    case ESourceReading::CodePage:
        return QStringLiteral("has no /utf-8");
    case ESourceReading::NotDetermined:
        break;
    }
    // The why field is consulted only here, for a reading that could not be determined.
    return reading.why == EUndetermined::Variables ? QStringLiteral("passes its options through variables")
                                                   : QStringLiteral("names neither MSVC nor /utf-8");
}

} // namespace

QString compilerReadingText(const CompilerReading& reading, const QString& file)
{
    if (reading.verdict == ECompilerVerdict::Fine)
        return {};
    // A project path that is relative to the working directory matches how the user spelt the
    // file; an absolute file path leaves the project's path as it is.
    const QString project =
        QDir::isRelativePath(file) ? QDir::current().relativeFilePath(reading.project) : reading.project;
    const QString keep = reading.keepBom == EBomChoice::Add
                             ? QStringLiteral("; UTF-8 with BOM keeps the build")
                             : QStringLiteral("; UTF-8 keeps the build");
    if (reading.verdict == ECompilerVerdict::NotDetermined)
        return QStringLiteral("not determined how MSVC reads it (%1 %2)")
                   .arg(project, cause(reading.reading)) +
               keep;
    const QString who =
        reading.kind == EProjectKind::VisualStudio ? QStringLiteral("Visual Studio") : QStringLiteral("MSVC");
    const QString where = reading.configurations.isEmpty()
                              ? QString()
                              : QStringLiteral(" in ") + reading.configurations.join(QStringLiteral(", "));
    const QString there = reading.configurations.isEmpty() ? QString() : QStringLiteral(" there");
    // Configurations Debug and Release give "Visual Studio reads it as CP932 in Debug, Release
    // (app.vcxproj has no /utf-8 there)"; with none, both inserts vanish.
    return QStringLiteral("%1 reads it as %2%3 (%4 %5%6)")
               .arg(who, readingName(reading.reading), where, project, cause(reading.reading), there) +
           keep;
}
