#include "tree/ItemFile.h"

#include "engine/Encoding.h"
#include "lib/DesktopOpen.h"
#include "lib/ErrorReport.h"
#include "lib/FileUtil.h"
#include "lib/PathUtil.h"
#include "tree/NaturalOrder.h"

#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QStyle>
#include <QTreeWidget>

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
    const QString name = fileNameOfPath(path);
    setText(0, name);
    // Built here, on the scan worker, so sorting on the GUI thread only compares.
    sortKey = naturalSortKey(name);
    iconKey = fileIconKey(path);
    setCheckState(0, Qt::Checked);
    showCode();
    refresh(false, settings);
}

ItemFile::ItemFile(const ScannedFile& file, const ScanSettings& settings)
    : ItemFile(file.path, file.code, settings)
{
    size = file.size;
    modified = file.modified;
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
        showCode();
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

void ItemFile::showCode()
{
    setText(1, characterCodeDisplayName(static_cast<ECharacterCode>(code)));
}

void ItemFile::setConverted(int newCode, qint64 newSize, qint64 newModified)
{
    code = newCode;
    size = newSize;
    modified = newModified;
    showCode();
    if (refused) {
        refused = false;
        setIcon(1, QIcon());
        setToolTip(1, QString());
    }
}

void ItemFile::setRefused(const QString& reason)
{
    refused = true;
    setIcon(1, QIcon(standardPixmap(QStyle::SP_MessageBoxWarning)));
    setToolTip(1, QStringLiteral("変換できませんでした: ") + reason);
}

bool ItemFile::operator<(const QTreeWidgetItem& other) const
{
    const auto* file = dynamic_cast<const ItemFile*>(&other);
    if (!file)
        return QTreeWidgetItem::operator<(other);
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (column > 0) {
        const int order = text(column).compare(other.text(column));
        if (order != 0)
            return order < 0;
    }
    return sortKey < file->sortKey || (sortKey == file->sortKey && path < file->path);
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
