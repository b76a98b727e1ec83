#include "tree/ItemFile.h"

#include "engine/Encoding.h"
#include "lib/DesktopOpen.h"
#include "lib/ErrorReport.h"
#include "lib/FileUtil.h"
#include "lib/PathUtil.h"

#include <QBrush>
#include <QColor>

namespace {

// Shared by every row rather than parsed and allocated per refresh.
const QBrush& differentCodeBrush()
{
    static const QBrush brush(QColor(QStringLiteral("#FCC")));
    return brush;
}

const QBrush& sameCodeBrush()
{
    static const QBrush brush(Qt::transparent);
    return brush;
}

} // namespace

ItemFile::ItemFile(const QString& path, const ScanSettings& settings)
    : ItemFile(path, detectCharacterCode(path), settings)
{
}

ItemFile::ItemFile(const QString& path, int code, const ScanSettings& settings) : path(path), code(code)
{
    setText(0, fileNameOfPath(path));
    iconKey = fileIconKey(path);
    setCheckState(0, Qt::Checked);
    setText(1, characterCodeDisplayName(static_cast<ECharacterCode>(code)));
    refresh(false, settings);
}

ItemFile::~ItemFile() = default;

void ItemFile::refresh(bool detect)
{
    refresh(detect, ScanSettings::current());
}

void ItemFile::refresh(bool detect, const ScanSettings& settings)
{
    if (detect) {
        code = detectCharacterCode(path);
        setText(1, characterCodeDisplayName(static_cast<ECharacterCode>(code)));
    }
    bool hidden = false;
    if (code == static_cast<int>(settings.target)) {
        setBackground(0, sameCodeBrush());
        setBackground(1, sameCodeBrush());
        hidden = settings.ignoreFlag;
    } else {
        setBackground(0, differentCodeBrush());
        setBackground(1, differentCodeBrush());
    }
    if (settings.ignoreAsciiFlag && code == static_cast<int>(ECharacterCode::ASCII))
        hidden = true;
    // Re-hiding an already hidden row would still relayout the view; skip the no-change case.
    if (isHidden() != hidden)
        setHidden(hidden);
}

void ItemFile::applyIcon()
{
    setIcon(0, fileIcon(iconKey));
}

QString ItemFile::fileName() const
{
    return fileNameOfPath(path);
}

bool ItemFile::openFile()
{
    if (!isFile(path)) {
        reportError(QStringLiteral("ファイルが見つかりません: ") + path);
        return false;
    }
    openWithDesktop(path);
    return true;
}

bool ItemFile::openFolder()
{
    const QString folder = directoryOfPath(path);
    if (!isDirectory(folder))
        return false;
    openWithDesktop(folder);
    return true;
}
