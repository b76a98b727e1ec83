/*
 * Reads .vcxproj files, and props files written alike, into lists of items, configurations and
 * compiler options with their conditions, and takes project paths out of .sln files. read() goes
 * through the XML once and keeps each condition as a short label such as Debug|Win32. optionsFor()
 * then finds the item for a path, and conditionHolds() tells which of its options count for a
 * configuration. Paths are folded the same way in read() and in optionsFor(); otherwise lookups
 * would miss. Properties and imports are not evaluated.
 */
#include "projects/VisualStudioProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

// "'$(Configuration)|$(Platform)'=='Debug|Win32'" -> "Debug|Win32"; a condition of another form
// stays as written and then holds for no configuration.
QString conditionLabel(const QString& condition)
{
    const int equals = condition.indexOf(QLatin1String("=="));
    QString label = equals < 0 ? condition : condition.mid(equals + 2);
    label = label.trimmed();
    if (label.size() >= 2 && label.startsWith(QLatin1Char('\'')) && label.endsWith(QLatin1Char('\'')))
        label = label.mid(1, label.size() - 2);
    return label.trimmed();
}

// Windows paths ignore case; project files are written by hand or on Windows.
QString folded(const QString& path)
{
    return QDir::cleanPath(path).toCaseFolded();
}

// An item's Include relative to the project's folder, with '/'.
QString absoluteItem(const QString& folder, QString include)
{
    include.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::isAbsolutePath(include) ? include : folder + QLatin1Char('/') + include;
}

// MSBuild's wildcards as far as a plain reading goes: ** any folders, * and ? within a name.
QRegularExpression wildcardPattern(const QString& path)
{
    QString pattern;
    for (int i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('*') && path.mid(i, 3) == QLatin1String("**/")) {
            pattern += QLatin1String("(?:.*/)?");
            // Together with the loop's own step this passes all three characters.
            i += 2;
        } else if (c == QLatin1Char('*') && path.mid(i, 2) == QLatin1String("**")) {
            pattern += QLatin1String(".*");
            ++i;
        } else if (c == QLatin1Char('*')) {
            pattern += QLatin1String("[^/]*");
        } else if (c == QLatin1Char('?')) {
            pattern += QLatin1String("[^/]");
        } else {
            pattern += QRegularExpression::escape(QString(c));
        }
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

bool hasWildcard(const QString& path)
{
    return path.contains(QLatin1Char('*')) || path.contains(QLatin1Char('?'));
}

// Items named through properties or other items cannot be placed by a plain reading.
bool plain(const QString& include)
{
    return !include.contains(QLatin1String("$(")) && !include.contains(QLatin1String("@(")) &&
           !include.contains(QLatin1String("%("));
}

} // namespace

// Every condition has to hold, so an empty list always does. A label without '|' is also compared
// with the configuration's first part: "Debug" holds for Debug|Win32 and Debug|x64, "Debug|Win32"
// for the former only.
bool conditionHolds(const QStringList& conditions, const QString& configuration)
{
    for (const QString& label : conditions) {
        const bool whole = label.compare(configuration, Qt::CaseInsensitive) == 0;
        const bool first =
            !label.contains(QLatin1Char('|')) &&
            label.compare(configuration.section(QLatin1Char('|'), 0, 0), Qt::CaseInsensitive) == 0;
        if (!whole && !first)
            return false;
    }
    return true;
}

VisualStudioProject VisualStudioProject::read(const QString& path)
{
    VisualStudioProject project;
    project.path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return project;
    const QString folder = QFileInfo(path).absolutePath();
    QXmlStreamReader xml(&file);
    // Element names and the labels of their conditions, from the root down.
    QStringList names;
    // One entry for each open element, in step with names: both grow at a start tag and shrink at
    // an end tag. An unconditional element gets an empty label to keep them level.
    QVector<QString> labels;
    int item = -1;     // the ClCompile or ClInclude item being read
    QStringList named; // the labels of the groups' conditions
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Depth 3 is project, group, item: the item itself closes here, not one of its
            // children.
            if (names.size() == 3 && item >= 0)
                item = -1;
            names.removeLast();
            labels.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString condition = attributes.value(QLatin1String("Condition")).toString();
        names << name;
        labels << (condition.isEmpty() ? QString() : conditionLabel(condition));
        const QString parent = names.value(names.size() - 2);
        if (names.size() == 2 && condition.contains(QLatin1String("$(Configuration)")))
            named << labels.last();
        // The conditions of the element and of all its ancestors, since a group's condition also
        // binds what stands inside. It has to be called while the element is still on the stacks.
        auto conditions = [&] {
            QStringList held;
            for (const QString& label : labels) {
                if (!label.isEmpty())
                    held << label;
            }
            return held;
        };
        if (names.size() == 3 && parent == QLatin1String("ItemGroup") &&
            name == QLatin1String("ProjectConfiguration")) {
            project.configurations << attributes.value(QLatin1String("Include")).toString();
        } else if (names.size() == 3 && parent == QLatin1String("ItemGroup") &&
                   (name == QLatin1String("ClCompile") || name == QLatin1String("ClInclude"))) {
            Item added;
            const QStringList excludes = attributes.value(QLatin1String("Exclude"))
                                             .toString()
                                             .split(QLatin1Char(';'), Qt::SkipEmptyParts);
            for (const QString& exclude : excludes)
                added.excluded << wildcardPattern(folded(absoluteItem(folder, exclude.trimmed())));
            project.items << added;
            // An index, not a reference, because adding further items can move the list's
            // elements.
            item = project.items.size() - 1;
            const QStringList includes = attributes.value(QLatin1String("Include"))
                                             .toString()
                                             .split(QLatin1Char(';'), Qt::SkipEmptyParts);
            for (const QString& include : includes) {
                if (!plain(include))
                    continue;
                const QString where = folded(absoluteItem(folder, include.trimmed()));
                if (hasWildcard(where))
                    project.wildcards.append({wildcardPattern(where), item});
                else
                    project.itemByPath.insert(where, item);
            }
        } else if (name == QLatin1String("ExcludedFromBuild") && names.size() == 4 && item >= 0) {
            const QStringList held = conditions();
            const QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            // readElementText() has consumed the end tag, so the branch that pops the stacks will
            // not see it. Without this the depths would be off by one from here on.
            names.removeLast();
            labels.removeLast();
            // Only "true" leaves a mark; "false" is the same as no element. The entry carries no
            // options, and judgeVisualStudio() passes over it when it joins them.
            if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                project.items[item].options << ConditionalOptions{held, {}, true, true};
        } else if (name == QLatin1String("AdditionalOptions")) {
            // The whole path is checked because the linker and other tools have an
            // AdditionalOptions too. An item's own element needs no such check, as item is set for
            // ClCompile and ClInclude only.
            const bool definition = names.size() == 4 &&
                                    names.at(1) == QLatin1String("ItemDefinitionGroup") &&
                                    parent == QLatin1String("ClCompile");
            const bool ofItem = names.size() == 4 && item >= 0;
            // The text is left unread here, so the end tag comes through the loop and pops the
            // stacks there.
            if (!definition && !ofItem)
                continue;
            const QStringList held = conditions();
            const QString options = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            names.removeLast();
            labels.removeLast();
            ConditionalOptions read{held, options, true};
            if (definition) {
                project.definitions << read;
            } else {
                read.inherits = options.contains(QLatin1String("%(AdditionalOptions)"), Qt::CaseInsensitive);
                project.items[item].options << read;
            }
        }
    }
    // A project that lists no configurations has those its groups' conditions name.
    if (project.configurations.isEmpty()) {
        project.configurations = named;
        project.configurations.removeDuplicates();
    }
    project.readable = !xml.hasError();
    // A project broken off halfway would give wrong answers about its files, so it ends up
    // compiling none. Its definitions and configurations stay as far as they were read.
    if (xml.hasError()) {
        project.items.clear();
        project.itemByPath.clear();
        project.wildcards.clear();
    }
    return project;
}

// An exact path goes before wildcards, and among these the first that matches without being
// excluded wins. When no item is found, options stays untouched.
bool VisualStudioProject::optionsFor(const QString& file, QVector<ConditionalOptions>& options) const
{
    const QString key = folded(file);
    int found = itemByPath.value(key, -1);
    for (int i = 0; found < 0 && i < wildcards.size(); ++i) {
        const int candidate = wildcards.at(i).second;
        if (!wildcards.at(i).first.match(key).hasMatch())
            continue;
        bool excluded = false;
        for (const QRegularExpression& pattern : items.at(candidate).excluded)
            excluded = excluded || pattern.match(key).hasMatch();
        if (!excluded)
            found = candidate;
    }
    if (found < 0)
        return false;
    options = items.at(found).options;
    return true;
}

QStringList projectsOfSolution(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Project("{type}") = "name", "folder\name.vcxproj", "{id}"
    static const QRegularExpression line(
        QStringLiteral(R"re(^\s*Project\("[^"]*"\)\s*=\s*"[^"]*"\s*,\s*"([^"]+)")re"));
    const QString folder = QFileInfo(path).absolutePath();
    QStringList projects;
    while (!file.atEnd()) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(file.readLine()));
        // Solution folders and other project types also have Project lines; the suffix sorts them
        // out.
        if (!m.hasMatch() || !m.captured(1).endsWith(QLatin1String(".vcxproj"), Qt::CaseInsensitive))
            continue;
        // Cleaned, so that "..\lib\a.vcxproj" gives the same string as the path found in that
        // folder; CompilerReadings drops duplicates by comparing strings.
        const QString project = QDir::cleanPath(absoluteItem(folder, m.captured(1)));
        // A project that is named but absent from the disk is left out.
        if (QFileInfo(project).isFile())
            projects << project;
    }
    return projects;
}
