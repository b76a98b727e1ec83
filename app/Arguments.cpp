/*
 * Walks the words of a command line from left to right and stops at the first one that is wrong,
 * returning a message for it. Option names are compared without their dashes against two lists:
 * options that use up the next word, and options that stand alone. Words that do not begin with a
 * dash pass as paths, and whether they exist is not looked at here.
 */
#include "app/Arguments.h"

namespace {

// The toolkit's own options, which it takes from the command line itself; the first ones take
// the next word as their value.
const QStringList withValue = {
    QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"), QStringLiteral("plugin"),
    QStringLiteral("style"),         QStringLiteral("stylesheet"),
    QStringLiteral("session"),       QStringLiteral("qwindowgeometry"),
    QStringLiteral("qwindowtitle"),  QStringLiteral("qwindowicon"),
    QStringLiteral("display"),       QStringLiteral("geometry"),
    QStringLiteral("title"),         QStringLiteral("name"),
    QStringLiteral("icon"),          QStringLiteral("visual"),
    QStringLiteral("ncols"),
};
const QStringList withoutValue = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
    QStringLiteral("dograb"),  QStringLiteral("cmap"),        QStringLiteral("qmljsdebugger"),
};

} // namespace

QString argumentError(const QStringList& arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // Whatever follows a bare -- is a path, even when it begins with a dash.
        if (word == QLatin1String("--"))
            return {};
        if (!word.startsWith(QLatin1Char('-')) || word == QLatin1String("-"))
            continue;
        // One dash or two make no difference: -style and --style both give "style".
        QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
        const int equals = name.indexOf(QLatin1Char('='));
        const bool valueGiven = equals >= 0;
        if (valueGiven)
            name.truncate(equals);
        // The increment steps onto the value, so the loop does not check it as a word of its own:
        // in "-style -x" the -x is the value. When -style is the last word, i reaches the size and
        // the error is returned. "-style=x" brings its value along and leaves i alone.
        if (withValue.contains(name)) {
            if (!valueGiven && ++i >= arguments.size())
                return QStringLiteral("ruvex: %1 needs a value").arg(word);
            continue;
        }
        if (withoutValue.contains(name))
            continue;
        return QStringLiteral("ruvex: unknown option: %1").arg(word);
    }
    return {};
}
