/*
 * Builds one sentence on how the compiler reads a file from a finished reading. Two lambdas choose
 * the code's name and the cause, the project's path is filled into the cause, and the verdict
 * decides which sentence wraps it, if any.
 */
#include "tree/CompilerText.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// Free functions have no class to give a translation context, so the context is fixed here.
QString tr(const char* text)
{
    return QCoreApplication::translate("CompilerText", text);
}

} // namespace

QString windowText(const CompilerReading& reading, const QString& listed)
{
    const auto readAs = [&]() -> QString {
        switch (reading.reading.reading) {
        case ESourceReading::Utf8:
            return QStringLiteral("UTF-8");
        case ESourceReading::NamedCodePage:
            return reading.reading.charset;
        case ESourceReading::CodePage:
        case ESourceReading::NotDetermined:
            break;
        }
        // A plain code page is named CP932. NotDetermined also ends here, to give every path a
        // value.
        return QStringLiteral("CP932");
    };
    const auto cause = [&]() -> QString {
        switch (reading.reading.reading) {
        case ESourceReading::Utf8:
            return tr("%1 に /utf-8 あり");
        case ESourceReading::NamedCodePage:
            return tr("%1 に /source-charset:%2 あり");
        case ESourceReading::CodePage:
            return tr("%1 に /utf-8 なし");
        case ESourceReading::NotDetermined:
            break;
        }
        return reading.reading.why == EUndetermined::Variables
                   ? tr("%1 はオプションを変数で渡しています")
                   : tr("%1 には MSVC も /utf-8 も書かれていません");
    };
    if (reading.verdict == ECompilerVerdict::Fine)
        return {};
    // With /src listed, /src/app/a.vcxproj becomes app/a.vcxproj. For /other/a.vcxproj the
    // relative path starts with "..", so the full path is kept.
    const QString below = listed.isEmpty() ? QString() : QDir(listed).relativeFilePath(reading.project);
    QString project =
        cause().arg(below.isEmpty() || below.startsWith(QLatin1String("..")) ? reading.project : below);
    // Only this cause has a second placeholder, still open after the path took the first.
    if (reading.reading.reading == ESourceReading::NamedCodePage)
        project = project.arg(reading.reading.charset);
    if (reading.verdict == ECompilerVerdict::NotDetermined)
        return tr("MSVC がどの文字コードとして読むか判断できません (%1)").arg(project);
    const QString who =
        reading.kind == EProjectKind::VisualStudio ? QStringLiteral("Visual Studio") : QStringLiteral("MSVC");
    const QString where = reading.configurations.isEmpty()
                              ? QString()
                              : tr("構成 %1 では").arg(reading.configurations.join(QStringLiteral("・")));
    // The four values go in with a single call, so a percent sign in the project's path is not
    // taken for a placeholder.
    return tr("%1 は%2 %3 で読みます (%4)").arg(who, where, readAs(), project);
}
