/*
 * Looks through one CMakeLists.txt for the options that decide how MSVC reads a source file,
 * without running CMake. The text first loses its comments, is then cut into commands, and the
 * commands that can carry compiler options go through readingOfOptions() one by one. Conditions
 * are not evaluated, so both branches of an if() count, in the order they stand in the file. A
 * second function tells by its suffix whether a path is a C or C++ source.
 */
#include "projects/CMakeProject.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The text without its comments: from a '#' outside quotes to the line's end. Bracket comments
// (#[[ ]]) become line comments, which a plain reading can live with.
QString withoutComments(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool quoted = false;
    bool comment = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (comment) {
            // The line break stays, so that words on either side of a comment do not run together.
            if (c == QLatin1Char('\n')) {
                comment = false;
                out += c;
            }
            continue;
        }
        // An escaped character is copied with its backslash, so that \" does not end the quotes
        // and a '#' after it still counts as quoted.
        if (c == QLatin1Char('\\') && quoted && i + 1 < text.size()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char('#') && !quoted) {
            comment = true;
            continue;
        }
        out += c;
    }
    return out;
}

struct Command
{
    QString name; // lower case
    QString arguments;
};

// name(arguments) with nested parentheses, in file order.
QVector<Command> commands(const QString& text)
{
    static const QRegularExpression start(QStringLiteral(R"(([A-Za-z_][A-Za-z0-9_]*)\s*\()"));
    QVector<Command> found;
    int at = 0;
    while (true) {
        const QRegularExpressionMatch m = start.match(text, at);
        if (!m.hasMatch())
            break;
        // The match has taken the opening parenthesis already.
        int depth = 1;
        bool quoted = false;
        int i = m.capturedEnd();
        for (; i < text.size() && depth > 0; ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\\') && quoted) {
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = !quoted;
            } else if (!quoted && c == QLatin1Char('(')) {
                ++depth;
            } else if (!quoted && c == QLatin1Char(')')) {
                --depth;
            }
        }
        // i stands one past the closing parenthesis: for "set(A b)" the match ends at 4 and i at
        // 8, so 3 characters, "A b", are taken.
        found.append({m.captured(1).toLower(), text.mid(m.capturedEnd(), i - m.capturedEnd() - 1)});
        // Going on behind the whole command keeps a word with a parenthesis inside the arguments
        // from counting as a command of its own.
        at = i;
    }
    return found;
}

bool setsFlags(const Command& command)
{
    // Anchored at the start, so that only the variable being changed counts:
    // set(CMAKE_CXX_FLAGS_DEBUG ...) and list(APPEND CMAKE_C_FLAGS ...) match, set(OTHER
    // "${CMAKE_CXX_FLAGS}") does not.
    static const QRegularExpression flags(
        QStringLiteral(R"(^\s*(?:APPEND\s+|PREPEND\s+)?CMAKE_(?:CXX|C)_FLAGS\w*)"));
    if (command.name == QLatin1String("set") || command.name == QLatin1String("list") ||
        command.name == QLatin1String("string"))
        return flags.match(command.arguments).hasMatch();
    if (command.name == QLatin1String("set_property") ||
        command.name == QLatin1String("set_target_properties") ||
        command.name == QLatin1String("set_source_files_properties") ||
        command.name == QLatin1String("set_directory_properties"))
        return command.arguments.contains(QLatin1String("COMPILE_OPTIONS")) ||
               command.arguments.contains(QLatin1String("COMPILE_FLAGS"));
    return command.name == QLatin1String("add_compile_options") ||
           command.name == QLatin1String("target_compile_options") ||
           command.name == QLatin1String("add_definitions");
}

} // namespace

CMakeOptions readCMakeLists(const QString& path)
{
    CMakeOptions read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return read;
    const QString text = withoutComments(QString::fromUtf8(file.readAll()));
    static const QRegularExpression msvc(QStringLiteral(R"(\bMSVC\b)"));
    read.namesMsvc = msvc.match(text).hasMatch();
    // A variable other than the flags being appended to.
    static const QRegularExpression variable(QStringLiteral(R"(\$\{(?!CMAKE_(?:CXX|C)_FLAGS\w*\}))"));
    for (const Command& command : commands(text)) {
        if (!setsFlags(command))
            continue;
        const SourceReading reading = readingOfOptions(command.arguments);
        // CodePage here means that the command holds no such option, so what an earlier command
        // said is kept.
        if (reading.reading != ESourceReading::CodePage) {
            read.named = true;
            read.reading = reading;
        }
        if (variable.match(command.arguments).hasMatch())
            read.throughVariables = true;
    }
    return read;
}

bool isCSource(const QString& path)
{
    static const QStringList suffixes{QStringLiteral(".c"),   QStringLiteral(".cc"),  QStringLiteral(".cpp"),
                                      QStringLiteral(".cxx"), QStringLiteral(".c++"), QStringLiteral(".h"),
                                      QStringLiteral(".hh"),  QStringLiteral(".hpp"), QStringLiteral(".hxx"),
                                      QStringLiteral(".h++"), QStringLiteral(".inl"), QStringLiteral(".ipp"),
                                      QStringLiteral(".ixx"), QStringLiteral(".cppm")};
    for (const QString& suffix : suffixes) {
        if (path.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
