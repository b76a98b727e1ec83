#include "tree/ItemFile.h"

#include "engine/Encoding.h"
#include "engine/WouldChange.h"
#include "lib/DesktopOpen.h"
#include "lib/ErrorReport.h"
#include "lib/FileUtil.h"
#include "lib/PathUtil.h"
#include "tree/HazardText.h"
#include "tree/NaturalOrder.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QMutex>
#include <QMutexLocker>
#include <QStyle>
#include <QThread>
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

// The style's warning icon, made once on the GUI thread; null elsewhere until it was made.
QIcon warningIcon()
{
    static QMutex mutex;
    static QIcon icon;
    QMutexLocker lock(&mutex);
    if (icon.isNull() && qApp && QThread::currentThread() == qApp->thread())
        icon = QIcon(standardPixmap(QStyle::SP_MessageBoxWarning));
    return icon;
}

QString lineFeedText(const LineFeedCounts& counts)
{
    const int kinds = (counts.lf > 0) + (counts.crlf > 0) + (counts.cr > 0);
    if (kinds > 1)
        return QStringLiteral("混在");
    if (counts.lf > 0)
        return QStringLiteral("LF");
    if (counts.crlf > 0)
        return QStringLiteral("CRLF");
    if (counts.cr > 0)
        return QStringLiteral("CR");
    return {};
}

QString codeNames(const QList<ECharacterCode>& codes)
{
    QStringList names;
    for (ECharacterCode code : codes)
        names << characterCodeDisplayName(code);
    return names.join(QStringLiteral(", "));
}

} // namespace

ItemFile::ItemFile(const QString& path, const ViewSettings& settings)
    : ItemFile(path, detectFile(path), settings)
{
}

ItemFile::ItemFile(const QString& path, const Detection& detection, const ViewSettings& settings)
    : path(path), detection(detection)
{
    const QString name = fileNameOfPath(path);
    setText(0, name);
    // Built here, on the scan worker, so sorting on the GUI thread only compares.
    sortKey = naturalSortKey(name);
    iconKey = fileIconKey(path, false);
    // Spares the view a look for children at each layout of a large tree.
    setFlags(flags() | Qt::ItemNeverHasChildren);
    setCheckState(0, Qt::Checked);
    if (settings.editorConfig)
        wanted = editorConfigOf(path);
    showDetection();
    refresh(false, settings);
    iconsShown = showCachedIcons();
}

ItemFile::ItemFile(const ScannedFile& file, const ViewSettings& settings)
    : ItemFile(file.path, file.detection, settings)
{
    root = file.root;
    size = file.size;
    modified = file.modified;
}

ItemFile::~ItemFile() = default;

void ItemFile::refresh(bool detect)
{
    refresh(detect, ViewSettings::current());
}

void ItemFile::refresh(bool detect, const ViewSettings& settings)
{
    if (detect) {
        detection = detectFile(path);
        showDetection();
        // Rows in a tree live on the GUI thread, where icons may be made.
        if (treeWidget())
            showHazardMark();
    }
    bool hidden = false;
    const bool changes = needsConversion(settings);
    // A brush set again on a row in the tree still costs the view a signal and a re-sort check.
    if (!tintShown || tinted != changes) {
        for (int column = 0; column < ColumnCount; ++column)
            setBackground(column, changes ? differentCodeBrush() : sameCodeBrush());
        tinted = changes;
        tintShown = true;
    }
    if (!changes)
        hidden = settings.ignoreFlag;
    if (settings.ignoreAsciiFlag && detection.code == ECharacterCode::ASCII)
        hidden = true;
    hide = hidden;
    if (treeWidget())
        applyHidden();
}

void ItemFile::applyHidden()
{
    // Re-hiding an already hidden row would still relayout the view; skip the no-change case.
    if (isHidden() != hide)
        setHidden(hide);
}

void ItemFile::applyIcon()
{
    if (iconsShown)
        return;
    setIcon(0, fileIcon(iconKey));
    showHazardMark();
    iconsShown = true;
    // Its suffix and path copies are not needed any more.
    iconKey = FileIconKey();
}

bool ItemFile::showCachedIcons()
{
    const QIcon icon = cachedFileIcon(iconKey);
    if (icon.isNull())
        return false;
    setIcon(0, icon);
    if (!showHazardMark())
        return false;
    iconKey = FileIconKey();
    return true;
}

bool ItemFile::showHazardMark()
{
    if (refused)
        return true;
    if (!detection.hazards.isEmpty()) {
        const QIcon warning = warningIcon();
        if (warning.isNull())
            return false;
        setIcon(CodeColumn, warning);
    } else if (!icon(CodeColumn).isNull()) {
        setIcon(CodeColumn, QIcon());
    }
    return true;
}

bool ItemFile::needsConversion(const ViewSettings& settings) const
{
    if (settings.editorConfig) {
        // A file its .editorconfig asks nothing of is left as it is.
        if (!wanted)
            return false;
        Detection read = detection;
        if (chosen) {
            read.code = *chosen;
            read.certain = true;
        }
        return differsFrom(*wanted, read);
    }
    ConversionRequest request{settings.target, settings.lineFeed, settings.bom, chosen};
    request.keepBom = settings.keepBom;
    return wouldChange(detection, request);
}

void ItemFile::setChosenCode(ECharacterCode newChosen)
{
    chosen = newChosen;
    showDetection();
}

void ItemFile::showDetection()
{
    QString text;
    QString tip;
    if (chosen) {
        text = characterCodeDisplayName(*chosen) + QStringLiteral(" (指定)");
    } else if (detection.code == ECharacterCode::UNKNOWN) {
        text = QStringLiteral("不明");
    } else {
        text = characterCodeDisplayName(detection.code);
        if (!detection.certain) {
            text += QStringLiteral(" ?");
            tip = QStringLiteral("ほかの読み方: ") + codeNames(detection.alternatives);
        }
    }
    setText(CodeColumn, text);
    if (!detection.hazards.isEmpty()) {
        QStringList hazards;
        for (const BackslashHazard& hazard : detection.hazards)
            hazards << QStringLiteral("%1行: ").arg(hazard.line) + windowText(hazard);
        if (!tip.isEmpty())
            tip += QLatin1Char('\n');
        tip += QStringLiteral("0x5C を \\ と読むコンパイラーでは意味が変わる行:\n") +
               hazards.join(QLatin1Char('\n'));
    }
    // An empty text or tip where there was none is not stored: most rows have no tip or BOM.
    if (!refused && (!tip.isEmpty() || !toolTip(CodeColumn).isEmpty()))
        setToolTip(CodeColumn, tip);
    const QString lineFeeds = lineFeedText(detection.lineFeeds);
    if (!lineFeeds.isEmpty() || !QTreeWidgetItem::text(LineFeedColumn).isEmpty())
        setText(LineFeedColumn, lineFeeds);
    if (detection.bom || !QTreeWidgetItem::text(BomColumn).isEmpty())
        setText(BomColumn, detection.bom ? QStringLiteral("BOM") : QString());
}

void ItemFile::setConverted(const Detection& newDetection, qint64 newSize, qint64 newModified)
{
    detection = newDetection;
    size = newSize;
    modified = newModified;
    chosen.reset();
    if (refused) {
        refused = false;
        setIcon(CodeColumn, QIcon());
    }
    showDetection();
    showHazardMark();
}

void ItemFile::setRefused(const QString& reason)
{
    refused = true;
    setIcon(1, warningIcon());
    setToolTip(1, QStringLiteral("変換できませんでした: ") + reason);
}

bool ItemFile::operator<(const QTreeWidgetItem& other) const
{
    return lessThan(other, treeWidget() ? treeWidget()->sortColumn() : 0);
}

bool ItemFile::lessThan(const QTreeWidgetItem& other, int column) const
{
    const auto* file = dynamic_cast<const ItemFile*>(&other);
    if (!file)
        return text(column) < other.text(column);
    if (column > 0) {
        const int order = text(column).compare(other.text(column));
        if (order != 0)
            return order < 0;
    }
    // One comparison of the keys: the tree's sort makes many.
    const int byKey = sortKey.compare(file->sortKey);
    return byKey != 0 ? byKey < 0 : path < file->path;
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
