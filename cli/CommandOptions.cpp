/*
 * Turns the words after detect, check or convert into an Options and writes the usage lines of
 * those commands, both driven by one static table. parseOptions finds the row for a word, tests it
 * against the command, settles its value and calls the row's apply function, which writes into
 * Options and hands back an error text or an empty string. Rules that span several options are
 * tested after the last word, so they hold in whatever order the options come. commandSynopsis
 * walks the same rows, so table order is also display order, and a row added there is both parsed
 * and shown.
 */
#include "cli/CommandOptions.h"

#include "cli/CodeNames.h"
#include "gitignore/GitIgnore.h"
#include "rules/EditorConfig.h"

#include <vector>

namespace {

using Apply = QString (*)(const QString& value, Options& options);

// One option, declared once: its spellings, the commands it belongs to, whether it may stand
// beside --editorconfig, and what it sets.
struct OptionRow
{
    const char* name; // a fixed value is part of the name: "--bom=keep"
    // A second exact spelling, or null. Error texts that quote the row and the synopsis use name,
    // so after --null a message can speak of -0.
    const char* alias;
    const char* value; // the value's name in the synopsis; none: the option takes no value
    // ECommand bits; a row counts for a command when the AND with its bit is not zero.
    unsigned commands;
    // False makes parseOptions reject the pair, and also keeps the row off the --editorconfig
    // usage line.
    bool withEditorConfig;
    // Rows of one group share a bracket in the synopsis: [--bom|--no-bom].
    const char* group;
    // --to, shown without brackets; --editorconfig, which starts a usage line of its own.
    enum EShown { Optional, Required, OwnLine } shown;
    // Returns an empty string on success; other text ends parsing and becomes the error. The value
    // is empty for a plain flag.
    Apply apply;
};

constexpr unsigned everyCommand = Detect | Check | Convert;

// Repeating the same choice is accepted, while a different second one is an error, so the order of
// the BOM options never decides the result.
QString setBom(Options& options, EBomChoice choice)
{
    if (options.bom && *options.bom != choice)
        return QStringLiteral("--bom, --bom=keep and --no-bom exclude each other");
    options.bom = choice;
    return {};
}

// In the order of the synopsis.
const OptionRow optionTable[] = {
    {"--long", nullptr, nullptr, Detect, false, nullptr, OptionRow::Optional,
     [](const QString&, Options& o) {
         o.longFormat = true;
         return QString();
     }},
    {"--editorconfig", nullptr, nullptr, Check | Convert, true, nullptr, OptionRow::OwnLine,
     [](const QString&, Options& o) {
         if (!editorConfigSupported())
             return QStringLiteral("this build reads no .editorconfig");
         o.editorConfig = true;
         return QString();
     }},
    {"--to", nullptr, "CODE", Check | Convert, false, nullptr, OptionRow::Required,
     [](const QString& v, Options& o) {
         // An unknown name leaves the optional empty, which is what signals the error. When --to
         // is given twice with known codes, the later one wins.
         o.code = codeFromArgument(v);
         return o.code ? QString() : QStringLiteral("unknown code: ") + v;
     }},
    {"--from", nullptr, "CODE", Convert, true, nullptr, OptionRow::Optional,
     [](const QString& v, Options& o) {
         o.from = codeFromArgument(v);
         return o.from ? QString() : QStringLiteral("unknown code: ") + v;
     }},
    {"--lf", nullptr, "LF|CRLF|CR|KEEP", Check | Convert, false, nullptr, OptionRow::Optional,
     [](const QString& v, Options& o) {
         o.lineFeed = lineFeedFromArgument(v);
         return o.lineFeed ? QString() : QStringLiteral("unknown line feed: ") + v;
     }},
    {"--bom", nullptr, nullptr, Check | Convert, false, "bom", OptionRow::Optional,
     [](const QString&, Options& o) {
         return setBom(o, EBomChoice::Add);
     }},
    // Each file keeps its own BOM state.
    {"--bom=keep", nullptr, nullptr, Convert, false, "bom", OptionRow::Optional,
     [](const QString&, Options& o) {
         return setBom(o, EBomChoice::Keep);
     }},
    {"--no-bom", nullptr, nullptr, Check | Convert, false, "bom", OptionRow::Optional,
     [](const QString&, Options& o) {
         return setBom(o, EBomChoice::Remove);
     }},
    {"--dry-run", nullptr, nullptr, Convert, true, nullptr, OptionRow::Optional,
     [](const QString&, Options& o) {
         o.dryRun = true;
         return QString();
     }},
    {"--all", nullptr, nullptr, everyCommand, true, nullptr, OptionRow::Optional,
     [](const QString&, Options& o) {
         o.all = true;
         return QString();
     }},
    {"--gitignore", nullptr, nullptr, everyCommand, true, nullptr, OptionRow::Optional,
     [](const QString&, Options& o) {
         if (!gitIgnoreSupported())
             return QStringLiteral("this build reads no .gitignore");
         o.gitIgnore = true;
         return QString();
     }},
    {"-0", "--null", nullptr, everyCommand, true, nullptr, OptionRow::Optional,
     [](const QString&, Options& o) {
         o.null = true;
         return QString();
     }},
};

// The words commandOf accepts and the order of the usage lines both come from this list.
const ECommand commands[] = {Detect, Check, Convert};

// The row `word` (before any '=') names with `value` (after it): "--bom=keep" matches its
// value in any letter case, as the codes do.
const OptionRow* rowOf(const QString& word, const QString& value, bool hasValue)
{
    // A fixed value first: "--bom=keep" is its own option, not --bom with a value.
    for (const OptionRow& row : optionTable) {
        const QString name = QLatin1String(row.name);
        const int equals = name.indexOf(QLatin1Char('='));
        // "--bom=KEEP" arrives as word "--bom" and value "KEEP"; the row name splits into "--bom"
        // and "keep", and only the value part ignores letter case.
        if (hasValue && equals > 0 && word == name.left(equals) &&
            value.compare(name.mid(equals + 1), Qt::CaseInsensitive) == 0)
            return &row;
    }
    // The value is not looked at here: "--bom" with value "x" still finds the --bom row, and the
    // caller must refuse the value. A fixed-value row cannot match, since its name holds '=' and
    // the word was cut before it.
    for (const OptionRow& row : optionTable) {
        if (word == QLatin1String(row.name) || (row.alias && word == QLatin1String(row.alias)))
            return &row;
    }
    return nullptr;
}

// "--bom takes only =keep" for a name whose only values are fixed spellings.
QString fixedValues(const QString& word)
{
    QStringList values;
    for (const OptionRow& row : optionTable) {
        const QString name = QLatin1String(row.name);
        // The '=' stays in the collected text: "--bom" finds "--bom=keep" and keeps "=keep".
        // "--long" finds nothing and is reported as taking no value.
        if (name.startsWith(word + QLatin1Char('=')))
            values << name.mid(word.size());
    }
    return values.isEmpty() ? word + QStringLiteral(" takes no value")
                            : word + QStringLiteral(" takes only ") + values.join(QStringLiteral(" or "));
}

QString optionsOf(ECommand command)
{
    QStringList names;
    for (const OptionRow& row : optionTable) {
        if (row.commands & command)
            names << QLatin1String(row.name);
    }
    return names.join(QStringLiteral(", "));
}

QString shownRow(const OptionRow& row)
{
    QString text = QLatin1String(row.name);
    if (row.value)
        text += QLatin1Char(' ') + QLatin1String(row.value);
    return text;
}

// One usage line, wrapped before 100 columns.
QByteArray usageLine(const QStringList& words)
{
    QByteArray text;
    QByteArray line = "  ruvex-cli";
    for (const QString& word : words) {
        // The 1 is the joining space: a line of 60 with a word of 38 makes 99 and stays, with a
        // word of 39 it wraps. A word is never split, however long.
        if (line.size() + 1 + word.size() > 99) {
            text += line + '\n';
            // Seven spaces, and the space put before each word makes an indent of eight.
            line = "       ";
        }
        line += ' ' + word.toUtf8();
    }
    // The line being filled has not been added to the text yet, so it is added here.
    return text + line + '\n';
}

} // namespace

// The comparison is exact, letter case included, against the spellings in commandName, so the two
// cannot drift apart.
std::optional<ECommand> commandOf(const QString& word)
{
    for (ECommand command : commands) {
        if (word == commandName(command))
            return command;
    }
    return std::nullopt;
}

QString commandName(ECommand command)
{
    switch (command) {
    case Detect:
        return QStringLiteral("detect");
    case Check:
        return QStringLiteral("check");
    case Convert:
        return QStringLiteral("convert");
    }
    return {};
}

// Expects a fresh Options: paths are appended and earlier fields are not reset. On an error the
// fields set so far remain, so the result is usable only when the returned text is empty.
QString parseOptions(ECommand command, const QStringList& arguments, Options& options)
{
    options.command = command;
    bool onlyPaths = false;
    std::vector<const OptionRow*> given;
    for (int i = 0; i < arguments.size(); ++i) {
        QString word = arguments[i];
        // A path that begins with '-' has to follow "--"; a lone "-" is looked up as an option
        // too.
        if (onlyPaths || !word.startsWith(QLatin1Char('-'))) {
            options.paths << word;
            continue;
        }
        // Only the first "--" is dropped; a later one is taken as a path by the test above.
        if (word == QLatin1String("--")) {
            onlyPaths = true;
            continue;
        }
        QString value;
        const int equals = word.indexOf(QLatin1Char('='));
        // The word starts with '-', so a '=' is never at 0, and -1 means no value was attached.
        // "--to=UTF8" becomes "--to" and "UTF8".
        if (equals > 0) {
            value = word.mid(equals + 1);
            word.truncate(equals);
        }
        const OptionRow* row = rowOf(word, value, equals > 0);
        if (!row && equals > 0 && rowOf(word, {}, false))
            return fixedValues(word);
        if (!row)
            return QStringLiteral("unknown option: ") + word;
        const QString named = QLatin1String(row->name);
        // Tested before the value is read or applied, so an option of another command changes
        // nothing in options.
        if (!(row->commands & command))
            return named + QStringLiteral(" is not an option of ") + commandName(command) +
                   QStringLiteral(" (its options: ") + optionsOf(command) + QLatin1Char(')');
        // For a row such as "--bom=keep" the attached value already chose the row, so it must not
        // be refused below as an unwanted value.
        const bool fixed = named.contains(QLatin1Char('='));
        if (row->value && equals < 0) {
            if (i + 1 >= arguments.size())
                return word + QStringLiteral(" needs a value");
            // The next word is taken whatever it looks like: in "--to --lf" the code asked for is
            // "--lf". With "--to=" the value counts as given, and the empty text goes to apply.
            value = arguments[++i];
        } else if (!row->value && equals > 0 && !fixed) {
            // Reached by "--bom=yes" or "--long=1".
            return fixedValues(word);
        }
        const QString error = row->apply(value, options);
        if (!error.isEmpty())
            return error;
        // Kept for the test after the loop, because --editorconfig may come later than an option
        // it excludes.
        given.push_back(row);
    }
    // The --editorconfig row has withEditorConfig set itself, so it does not exclude itself. "--lf
    // LF --editorconfig" fails here, naming --lf.
    if (options.editorConfig) {
        for (const OptionRow* row : given) {
            if (!row->withEditorConfig)
                return QStringLiteral("--editorconfig takes the place of ") + QLatin1String(row->name);
        }
    }
    // runCheck dereferences options.code without testing it and relies on this check; with
    // --editorconfig, check goes another way.
    if (command != Detect && !options.code && !options.editorConfig)
        return commandName(command) + QStringLiteral(" needs --to or --editorconfig");
    if (options.paths.isEmpty())
        return QStringLiteral("no path given");
    return {};
}

QByteArray commandSynopsis()
{
    QByteArray text;
    for (ECommand command : commands) {
        // A command with --editorconfig gets a line of its own with the options beside it.
        for (const bool byEditorConfig : {false, true}) {
            QStringList words;
            bool hasOwnLine = false;
            const char* group = nullptr;
            QStringList grouped;
            // Writes the collected rows as one bracket and forgets the group; with nothing
            // collected it adds no word, so it can be called before each ungrouped row.
            const auto endGroup = [&] {
                if (!grouped.isEmpty())
                    words << QLatin1Char('[') + grouped.join(QLatin1Char('|')) + QLatin1Char(']');
                grouped.clear();
                group = nullptr;
            };
            words << commandName(command);
            for (const OptionRow& row : optionTable) {
                if (!(row.commands & command))
                    continue;
                if (row.shown == OptionRow::OwnLine) {
                    // Noted in both passes, but the option itself is shown only in the second.
                    hasOwnLine = true;
                    if (byEditorConfig)
                        words << QLatin1String(row.name);
                    continue;
                }
                if (byEditorConfig && !row.withEditorConfig)
                    continue;
                // Only neighbouring rows share a bracket. Rows of other commands were passed over
                // above, so check shows [--bom|--no-bom] and convert [--bom|--bom=keep|--no-bom].
                if (!row.group || !group || qstrcmp(row.group, group) != 0)
                    endGroup();
                if (row.shown == OptionRow::Required) {
                    words << shownRow(row);
                } else if (row.group) {
                    group = row.group;
                    grouped << shownRow(row);
                } else {
                    words << QLatin1Char('[') + shownRow(row) + QLatin1Char(']');
                }
            }
            // A group that runs to the end of the table has no later row to close it.
            endGroup();
            // detect has no --editorconfig, so its second pass is dropped, while check and convert
            // get two usage lines each.
            if (byEditorConfig && !hasOwnLine)
                continue;
            words << QStringLiteral("PATH...");
            text += usageLine(words);
        }
    }
    return text;
}
