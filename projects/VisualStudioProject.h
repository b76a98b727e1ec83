#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

// Options of a project's definitions or of one item, as written, with the configurations they
// are for: the labels of the conditions around them ("Debug|Win32", "Release"), all of which
// must hold; none: every configuration.
struct ConditionalOptions
{
    QStringList conditions;
    QString options;
    // The item's options name %(AdditionalOptions): the definitions' come first.
    bool inherits = true;
    // Not options: the item is excluded from the build where the conditions hold.
    bool excludesFromBuild = false;
};

// A configuration label holds for a configuration when it names it whole or by its first part.
bool conditionHolds(const QStringList& conditions, const QString& configuration);

// A .vcxproj (or a .props it reads) as far as the compiler's reading of its sources goes: its
// configurations, the ClCompile AdditionalOptions of its item definitions and of each ClCompile
// or ClInclude item, and the configurations an item is excluded from the build in.
class VisualStudioProject
{
public:
    // Read with Qt's XML stream reader; a file that is not such XML gives a project with no items.
    static VisualStudioProject read(const QString& path);

    QString path;
    QStringList configurations; // "Debug|Win32", ...; none named: one configuration, ""
    QVector<ConditionalOptions> definitions;
    bool readable = false;

    // The options this project gives `file` (absolute, '/'), definitions first; false when the
    // file is none of its items.
    bool optionsFor(const QString& file, QVector<ConditionalOptions>& options) const;

private:
    struct Item
    {
        QVector<ConditionalOptions> options;
        QVector<QRegularExpression> excluded;
    };
    QVector<Item> items;
    QHash<QString, int> itemByPath; // folded path -> items
    QVector<QPair<QRegularExpression, int>> wildcards;
};

// The project files a .sln names, absolute, those that exist.
QStringList projectsOfSolution(const QString& path);
