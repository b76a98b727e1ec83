#include "rules/EditorConfig.h"

#include "engine/WouldChange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef RUVEX_HAVE_EDITORCONFIG
#include <editorconfig/editorconfig.h>
#endif

namespace {

void applyProperty(WantedForm& wanted, const QString& name, const QString& value)
{
    // Values are matched without regard to letter case, as the format asks.
    const QString v = value.toLower();
    if (name == QLatin1String("charset")) {
        if (v == QLatin1String("utf-8")) {
            wanted.code = ECharacterCode::UTF8;
            wanted.bom = false;
        } else if (v == QLatin1String("utf-8-bom")) {
            wanted.code = ECharacterCode::UTF8;
            wanted.bom = true;
        } else if (v == QLatin1String("utf-16le")) {
            // UTF-16 files carry their byte order in a BOM, as editors write them.
            wanted.code = ECharacterCode::UTF16LE;
            wanted.bom = true;
        } else if (v == QLatin1String("utf-16be")) {
            wanted.code = ECharacterCode::UTF16BE;
            wanted.bom = true;
        } else if (v != QLatin1String("unset")) {
            wanted.otherCharset = v;
        }
    } else if (name == QLatin1String("end_of_line")) {
        if (v == QLatin1String("lf"))
            wanted.lineFeed = ELineFeedCode::LF;
        else if (v == QLatin1String("crlf"))
            wanted.lineFeed = ELineFeedCode::CRLF;
        else if (v == QLatin1String("cr"))
            wanted.lineFeed = ELineFeedCode::CR;
    }
}

} // namespace

bool editorConfigSupported()
{
#ifdef RUVEX_HAVE_EDITORCONFIG
    return true;
#else
    return false;
#endif
}

WantedForm editorConfigOf(const QString& path)
{
    WantedForm wanted;
#ifdef RUVEX_HAVE_EDITORCONFIG
    // The library wants a full path; it reads every .editorconfig from the file's folder up.
#ifdef Q_OS_WIN
    // In UTF-8, which the Windows build opens with _wfopen (scripts/windows/editorconfig-utf8.h):
    // the ANSI code page cannot name every file. Backslashes, or a network path is not full.
    const QByteArray full = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toUtf8();
#else
    const QByteArray full = QFile::encodeName(QFileInfo(path).absoluteFilePath());
#endif
    editorconfig_handle handle = editorconfig_handle_init();
    if (editorconfig_parse(full.constData(), handle) == 0) {
        const int count = editorconfig_handle_get_name_value_count(handle);
        for (int i = 0; i < count; ++i) {
            const char* name = nullptr;
            const char* value = nullptr;
            editorconfig_handle_get_name_value(handle, i, &name, &value);
            if (name && value)
                applyProperty(wanted, QString::fromUtf8(name), QString::fromUtf8(value));
        }
    }
    editorconfig_handle_destroy(handle);
#else
    Q_UNUSED(path)
#endif
    return wanted;
}

std::optional<FileTarget> targetOf(const WantedForm& wanted, const Detection& source,
                                   std::optional<ECharacterCode> from)
{
    if (!wanted.otherCharset.isEmpty())
        return std::nullopt;
    FileTarget target;
    if (wanted.code) {
        target.code = *wanted.code;
        target.bom = wanted.bom.value_or(false);
    } else {
        // Only the line feeds are asked: the file stays in its code and keeps its BOM.
        const ECharacterCode own = from.value_or(source.code);
        if (own == ECharacterCode::UNKNOWN)
            return std::nullopt;
        target.code = own;
        target.bom = source.bom;
    }
    if (wanted.lineFeed)
        target.lineFeed = *wanted.lineFeed;
    return target;
}

bool differsFrom(const WantedForm& wanted, const Detection& source)
{
    if (!wanted.otherCharset.isEmpty())
        return true;
    const ELineFeedCode lineFeed = wanted.lineFeed.value_or(ELineFeedCode::KEEP);
    if (!wanted.code)
        return lineFeedsDiffer(source.lineFeeds, lineFeed);
    // An ASCII file has no BOM; it is what utf-8 asks, not what utf-8-bom asks.
    return wouldChange(source,
                       ConversionRequest{*wanted.code, lineFeed,
                                         wanted.bom.value_or(false) ? EBomChoice::Add : EBomChoice::Remove});
}
