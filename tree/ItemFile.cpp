#include "tree/ItemFile.h"

#include "engine/Encoding.h"
#include "engine/WouldChange.h"
#include "lib/DesktopOpen.h"
#include "lib/ErrorReport.h"
#include "lib/FileIcons.h"
#include "lib/FileUtil.h"
#include "lib/PathUtil.h"
#include "tree/NaturalOrder.h"
#include "windowtext/WindowText.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QDir>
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
    // A local static is set up once even when several threads come here first.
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
    // Held until the returned copy is made, so no thread copies the icon while another one sets
    // it.
    QMutexLocker lock(&mutex);
    if (icon.isNull() && qApp && QThread::currentThread() == qApp->thread())
        icon = QIcon(standardPixmap(QStyle::SP_MessageBoxWarning));
    return icon;
}

} // namespace

ItemFile::ItemFile(const QString& path, const RowTargetSettings& settings)
    : ItemFile(path, detectFile(path), settings)
{
}

ItemFile::ItemFile(const QString& path, const Detection& detection, const RowTargetSettings& settings)
    : path(path), detection(detection)
{
    // Built here, on the scan worker, so sorting on the GUI thread only compares.
    sortKey = naturalSortKey(fileNameOfPath(path));
    // Spares the view a look for children at each layout of a large tree.
    setFlags(flags() | Qt::ItemNeverHasChildren);
    setCheckState(0, Qt::Checked);
    // The model tells a view of a change only in the columns a row stores something in: an
    // empty entry in the last makes that every column, though the texts are made in data().
    QTreeWidgetItem::setData(ColumnCount - 1, Qt::UserRole, QVariant());
    if (settings.editorConfig)
        wanted = editorConfigOf(path);
    refresh(false, settings);
}

ItemFile::ItemFile(const ScannedFile& file, const RowTargetSettings& settings)
    : ItemFile(file.path, file.detection, settings)
{
    root = file.root;
    rootIdentity = file.rootIdentity;
    size = file.size;
    modified = file.modified;
}

ItemFile::~ItemFile() = default;

void ItemFile::refresh(bool detect)
{
    refresh(detect, RowTargetSettings::current());
}

void ItemFile::refresh(bool detect, const RowTargetSettings& settings)
{
    const bool wasTinted = tinted;
    if (detect)
        detection = detectFile(path);
    tinted = needsConversion(settings);
    bool hidden = false;
    if (!tinted)
        hidden = settings.ignoreFlag;
    if (settings.ignoreAsciiFlag && detection.code == ECharacterCode::ASCII)
        hidden = true;
    hide = hidden;
    if (treeWidget()) {
        // Each change is a signal to the view and a re-sort check: none when nothing changed.
        if (detect || tinted != wasTinted)
            emitDataChanged();
        applyHidden();
    }
}

void ItemFile::applyHidden()
{
    // Re-hiding an already hidden row would still relayout the view; skip the no-change case.
    if (isHidden() != hide)
        setHidden(hide);
}

bool ItemFile::needsConversion(const RowTargetSettings& settings) const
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
    return wouldChange(detection, request);
}

void ItemFile::setChosenCode(ECharacterCode newChosen)
{
    // The text shows the choice at once. The tint takes it into account only after a refresh().
    chosen = newChosen;
    emitDataChanged();
}

QString ItemFile::codeText() const
{
    return rowCodeText(detection, chosen);
}

QString ItemFile::codeTip() const
{
    if (refused)
        return rowRefusedTip(refusal);
    QStringList lines;
    if (!chosen && detection.code != ECharacterCode::UNKNOWN && !detection.certain)
        lines << rowReadingsTip(detection.alternatives);
    if (!detection.hazards.isEmpty())
        lines << rowHazardsTip(detection.hazards, detection.hazardsNotListed);
    const QString compiler = compilerTip();
    if (!compiler.isEmpty())
        lines << compiler;
    return lines.join(QLatin1Char('\n'));
}

// For a row a run would rewrite into the command bar's code: how MSVC would read the converted
// file. Made when the tip shows, from the project files as they are then.
QString ItemFile::compilerTip() const
{
    const RowTargetSettings settings = RowTargetSettings::current();
    if (!tinted || settings.editorConfig || detection.code == ECharacterCode::UNKNOWN ||
        (!detection.certain && !chosen))
        return {};
    const bool bom = bomAfter(settings.bom, detection.bom);
    const CompilerReading reading =
        CompilerReadings().judge(path, settings.target, bom, detection.code == ECharacterCode::ASCII);
    return rowCompilerTip(reading, root);
}

QVariant ItemFile::data(int column, int role) const
{
    if (column < 0 || column >= ColumnCount)
        return QTreeWidgetItem::data(column, role);
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case NameColumn:
            // A file listed alone shows where it is.
            return parent() ? fileNameOfPath(path) : QDir::toNativeSeparators(path);
        case CodeColumn:
            return codeText();
        case LineFeedColumn:
            return rowLineFeedText(detection.lineFeeds);
        default:
            return rowBomText(detection.bom);
        }
    case Qt::BackgroundRole:
        return tinted ? differentCodeBrush() : sameCodeBrush();
    case Qt::DecorationRole:
        if (column == NameColumn)
            return fileIcon(fileIconKey(path, false));
        if (column == CodeColumn && (refused || !detection.hazards.isEmpty()))
            return warningIcon();
        return {};
    case Qt::ToolTipRole:
        if (column == CodeColumn)
            return codeTip();
        return {};
    default:
        return QTreeWidgetItem::data(column, role);
    }
}

void ItemFile::setConverted(const Detection& newDetection, qint64 newSize, qint64 newModified)
{
    detection = newDetection;
    size = newSize;
    modified = newModified;
    // The choice was for reading the old bytes, which the conversion has replaced.
    chosen.reset();
    refused = false;
    refusal.clear();
    emitDataChanged();
}

void ItemFile::setUnchanged()
{
    refused = false;
    refusal.clear();
    emitDataChanged();
}

void ItemFile::setRefused(const QString& reason)
{
    refused = true;
    refusal = reason;
    emitDataChanged();
}

bool ItemFile::operator<(const QTreeWidgetItem& other) const
{
    // Outside a tree there is no sort column, so rows compare by name.
    return lessThan(other, treeWidget() ? treeWidget()->sortColumn() : 0);
}

bool ItemFile::lessThan(const QTreeWidgetItem& other, int column) const
{
    const auto* file = dynamic_cast<const ItemFile*>(&other);
    // Another kind of row has no sort key, so the texts decide.
    if (!file)
        return text(column) < other.text(column);
    if (column > 0) {
        // text() goes through data(), so rows sort by the very words they show. Equal texts, such
        // as two "LF", fall through to the name.
        const int order = text(column).compare(other.text(column));
        if (order != 0)
            return order < 0;
    }
    // One comparison of the keys: the tree's sort makes many.
    const int byKey = sortKey.compare(file->sortKey);
    // "a2.txt" and "a02.txt" have the same key, as leading zeros are dropped from it. The path
    // then decides, so two different files never count as equal.
    return byKey != 0 ? byKey < 0 : path < file->path;
}

QString ItemFile::fileName() const
{
    return fileNameOfPath(path);
}

bool ItemFile::openFile()
{
    if (!isFile(path)) {
        reportError(fileNotFoundText(path));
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
    showInFileManager(path);
    return true;
}
