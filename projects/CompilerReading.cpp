/*
 * Judges whether MSVC would read a file in its real encoding, by the project files around it.
 * judge() collects the projects from the file's folder up to the root, gets a verdict from each
 * Visual Studio project that compiles the file and one from the CMake files together, and keeps
 * the worst, save for an undecided CMake verdict. A verdict comes from the options in effect,
 * turned into a SourceReading and compared with the file's code by verdictOf(). Folders, projects
 * and option strings are cached and not refreshed, so the object does not see later changes on
 * disk.
 */
#include "projects/CompilerReading.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The code a /source-charset: name or code page number stands for, where it is one of ours.
std::optional<ECharacterCode> codeOfCharset(const QString& charset)
{
    const QString name = charset.toLower();
    if (name == QLatin1String("shift_jis") || name == QLatin1String("shift-jis") ||
        name == QLatin1String("sjis") || name == QLatin1String("cp932") ||
        name == QLatin1String("windows-31j") || name == QLatin1String(".932"))
        return ECharacterCode::SJIS;
    if (name == QLatin1String("euc-jp") || name == QLatin1String(".20932") || name == QLatin1String(".51932"))
        return ECharacterCode::EUC;
    if (name == QLatin1String("iso-2022-jp") || name == QLatin1String(".50220") ||
        name == QLatin1String(".50221") || name == QLatin1String(".50222"))
        return ECharacterCode::JIS;
    // A name outside the list equals no code in verdictOf(), which then reports a misreading.
    return std::nullopt;
}

// Orders the verdicts from harmless to worst. The two misreadings rank alike, so between them the
// one met first stays, as callers replace only on a higher rank.
int rank(ECompilerVerdict verdict)
{
    switch (verdict) {
    case ECompilerVerdict::Fine:
        return 0;
    case ECompilerVerdict::NotDetermined:
        return 1;
    case ECompilerVerdict::MisreadAsCodePage:
    case ECompilerVerdict::MisreadAsUtf8:
        return 2;
    }
    return 0;
}

} // namespace

ECompilerVerdict verdictOf(const SourceReading& reading, ECharacterCode code, bool bom, bool asciiOnly)
{
    const bool utf16 = code == ECharacterCode::UTF16LE || code == ECharacterCode::UTF16BE;
    // UTF-16 is kept out of the shortcut, because it stores even ASCII characters in two bytes
    // each.
    if (code == ECharacterCode::ASCII || (asciiOnly && !utf16))
        return ECompilerVerdict::Fine;
    // MSVC reads a file by its BOM whatever the options say.
    if (bom && (code == ECharacterCode::UTF8 || utf16))
        return ECompilerVerdict::Fine;
    switch (reading.reading) {
    case ESourceReading::NotDetermined:
        return ECompilerVerdict::NotDetermined;
    case ESourceReading::Utf8:
        return code == ECharacterCode::UTF8 ? ECompilerVerdict::Fine : ECompilerVerdict::MisreadAsUtf8;
    case ESourceReading::CodePage:
        // The users' system code page: a Japanese Windows.
        return code == ECharacterCode::SJIS ? ECompilerVerdict::Fine : ECompilerVerdict::MisreadAsCodePage;
    case ESourceReading::NamedCodePage:
        return codeOfCharset(reading.charset) == code ? ECompilerVerdict::Fine
                                                      : ECompilerVerdict::MisreadAsCodePage;
    }
    return ECompilerVerdict::NotDetermined;
}

// Gathers the project files of a folder and of those above it by calling itself for the parent.
// Every folder on the way is cached, so the next file of the same tree stops at the first one
// known.
CompilerReadings::Folder CompilerReadings::folder(const QString& path)
{
    const auto known = folders.constFind(path);
    if (known != folders.cend())
        return *known;
    Folder here;
    const QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.vcxproj"), QStringLiteral("*.sln"),
                           QStringLiteral("CMakeLists.txt"), QStringLiteral("Directory.Build.props")},
                          QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.endsWith(QLatin1String(".vcxproj"), Qt::CaseInsensitive)) {
            here.visualStudio << entry.absoluteFilePath();
        } else if (name.endsWith(QLatin1String(".sln"), Qt::CaseInsensitive)) {
            // A solution can name projects in any folder, even one listed here already;
            // removeDuplicates() below drops the repeats.
            here.visualStudio << projectsOfSolution(entry.absoluteFilePath());
        } else if (name == QLatin1String("CMakeLists.txt")) {
            here.cmake << entry.absoluteFilePath();
        } else {
            here.props = entry.absoluteFilePath();
        }
    }
    const QString parent = QFileInfo(path).path();
    if (!parent.isEmpty() && parent != path && !dir.isRoot()) {
        // Own entries come before the parents', which gives the order, nearest first, that
        // judgeCMake() walks backwards.
        const Folder above = folder(parent);
        here.visualStudio << above.visualStudio;
        here.cmake << above.cmake;
        if (here.props.isEmpty())
            here.props = above.props;
    }
    here.visualStudio.removeDuplicates();
    folders.insert(path, here);
    return here;
}

const VisualStudioProject& CompilerReadings::project(const QString& path)
{
    // The map holds pointers so that a returned reference outlives later insertions:
    // judgeVisualStudio() keeps one project in hand while it asks for the props file, which may
    // rehash the map.
    std::shared_ptr<VisualStudioProject>& read = projects[path];
    if (!read)
        read = std::make_shared<VisualStudioProject>(VisualStudioProject::read(path));
    return *read;
}

CMakeOptions CompilerReadings::cmake(const QString& path)
{
    const auto known = cmakeFiles.constFind(path);
    if (known != cmakeFiles.cend())
        return *known;
    const CMakeOptions read = readCMakeLists(path);
    cmakeFiles.insert(path, read);
    return read;
}

CompilerReading CompilerReadings::judgeVisualStudio(const QString& vcxproj, const QString& file,
                                                    ECharacterCode code, bool bom, bool asciiOnly,
                                                    bool& compiles)
{
    CompilerReading judged;
    judged.kind = EProjectKind::VisualStudio;
    judged.project = vcxproj;
    const VisualStudioProject& read = project(vcxproj);
    QVector<ConditionalOptions> ofItem;
    // A project that does not list the file has no say: judge() drops the result when compiles is
    // false.
    compiles = read.optionsFor(file, ofItem);
    if (!compiles)
        return judged;
    // MSBuild reads the nearest Directory.Build.props above the project before it.
    const QString props = folder(QFileInfo(vcxproj).absolutePath()).props;
    QVector<ConditionalOptions> definitions =
        props.isEmpty() ? QVector<ConditionalOptions>() : project(props).definitions;
    // After those of the props file, because the last option read wins.
    definitions << read.definitions;
    // Without configurations one empty name stands in, for which only unconditional options hold.
    const QStringList configurations =
        read.configurations.isEmpty() ? QStringList(QString()) : read.configurations;
    QVector<ECompilerVerdict> verdicts;
    QVector<SourceReading> configurationReadings;
    QStringList built;
    for (const QString& configuration : configurations) {
        bool excluded = false;
        for (const ConditionalOptions& own : ofItem)
            excluded = excluded || (own.excludesFromBuild && conditionHolds(own.conditions, configuration));
        if (!excluded)
            built << configuration;
    }
    // Excluded from every build, the file is not compiled by this project.
    compiles = !built.isEmpty();
    for (const QString& configuration : built) {
        // The options of all definitions that hold are joined: "/W4" and then "/utf-8" give " /W4
        // /utf-8".
        QString options;
        for (const ConditionalOptions& definition : definitions) {
            if (conditionHolds(definition.conditions, configuration))
                options += QLatin1Char(' ') + definition.options;
        }
        for (const ConditionalOptions& own : ofItem) {
            if (own.excludesFromBuild || !conditionHolds(own.conditions, configuration))
                continue;
            // An item's own options replace what came before unless they name
            // %(AdditionalOptions). With " /utf-8" from the definitions, an own "/W4" leaves the
            // code page reading, while "%(AdditionalOptions) /W4" keeps /utf-8.
            options = own.inherits ? options + QLatin1Char(' ') + own.options : own.options;
        }
        // Most items have no options of their own: the same few strings come again and again.
        auto known = readings.constFind(options);
        if (known == readings.cend())
            known = readings.insert(options, readingOfOptions(options));
        SourceReading reading = *known;
        // $(Property) may stand for anything, %(AdditionalOptions) for the definitions read.
        if (reading.reading == ESourceReading::CodePage && options.contains(QLatin1String("$(")))
            reading = SourceReading{ESourceReading::NotDetermined, {}, EUndetermined::Variables};
        // Entry i of this list, of verdicts and of built belongs to the same configuration.
        configurationReadings << reading;
        verdicts << verdictOf(reading, code, bom, asciiOnly);
    }
    // With nothing built, verdicts is empty, and the access below would run out of range.
    if (!compiles)
        return judged;
    int worst = 0;
    for (int i = 1; i < verdicts.size(); ++i) {
        if (rank(verdicts.at(i)) > rank(verdicts.at(worst)))
            worst = i;
    }
    judged.verdict = verdicts.at(worst);
    judged.reading = configurationReadings.at(worst);
    // Configurations are named only where they disagree: with Debug|x64 fine and Release|x64
    // misread, worst is 1, its verdict counts 1 of 2, and Release|x64 alone is listed.
    if (verdicts.count(judged.verdict) < verdicts.size()) {
        for (int i = 0; i < verdicts.size(); ++i) {
            if (verdicts.at(i) == judged.verdict)
                judged.configurations << built.at(i);
        }
    }
    return judged;
}

CompilerReading CompilerReadings::judgeCMake(const Folder& where, ECharacterCode code, bool bom,
                                             bool asciiOnly)
{
    CompilerReading judged;
    judged.kind = EProjectKind::CMake;
    // Needs at least one CMake file, which judge() makes sure of.
    judged.project = where.cmake.first();
    QString namesMsvc;
    QString throughVariables;
    bool named = false;
    // From the top project down: a subfolder's options come after its parents'.
    for (int i = where.cmake.size() - 1; i >= 0; --i) {
        const CMakeOptions read = cmake(where.cmake.at(i));
        if (read.named) {
            named = true;
            judged.reading = read.reading;
            judged.project = where.cmake.at(i);
        }
        if (read.namesMsvc)
            namesMsvc = where.cmake.at(i);
        if (read.throughVariables)
            throughVariables = where.cmake.at(i);
    }
    // An option that was found outweighs any variable. Failing that, a variable makes the reading
    // undetermined, and a mere mention of MSVC leaves the default, the system code page.
    if (!named && !throughVariables.isEmpty()) {
        judged.reading = SourceReading{ESourceReading::NotDetermined, {}, EUndetermined::Variables};
        judged.project = throughVariables;
    } else if (!named && !namesMsvc.isEmpty()) {
        judged.project = namesMsvc;
    } else if (!named) {
        judged.reading = SourceReading{ESourceReading::NotDetermined, {}, EUndetermined::NoMsvcOptions};
    }
    judged.verdict = verdictOf(judged.reading, code, bom, asciiOnly);
    return judged;
}

CompilerReading CompilerReadings::judge(const QString& file, ECharacterCode code, bool bom, bool asciiOnly)
{
    const QString absolute = QFileInfo(file).absoluteFilePath();
    const Folder where = folder(QFileInfo(absolute).absolutePath());
    CompilerReading judged;
    bool found = false;
    for (const QString& vcxproj : where.visualStudio) {
        bool compiles = false;
        const CompilerReading read = judgeVisualStudio(vcxproj, absolute, code, bom, asciiOnly, compiles);
        // The first project that compiles the file is taken even when its verdict is Fine, so that
        // the result names a project; later ones must be worse.
        if (compiles && (!found || rank(read.verdict) > rank(judged.verdict)))
            judged = read;
        found = found || compiles;
    }
    if (where.cmake.isEmpty() || !isCSource(absolute))
        return judged;
    const CompilerReading read = judgeCMake(where, code, bom, asciiOnly);
    // A Visual Studio project that compiles the file knows better than a CMake project that
    // cannot tell.
    if (found && read.verdict == ECompilerVerdict::NotDetermined)
        return judged;
    // With no Visual Studio project the CMake verdict stands, whatever it is.
    if (!found || rank(read.verdict) > rank(judged.verdict))
        judged = read;
    return judged;
}
