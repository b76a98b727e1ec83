#include "tree/ColumnWidths.h"

#include "core/Codes.h"
#include "tree/ItemFile.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>

void sizeColumnsFromFont(QTreeWidget* tree)
{
    const QFontMetrics metrics(tree->font());
    const int icon = tree->iconSize().isValid()
                         ? tree->iconSize().width()
                         : tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
    // The view's margins around a cell's icon and text, with room to spare.
    const int margins = metrics.horizontalAdvance(QStringLiteral("MMM"));
    const auto widest = [&](const QStringList& texts) {
        int width = 0;
        for (const QString& text : texts)
            width = qMax(width, metrics.horizontalAdvance(text));
        return width;
    };
    QStringList codes{characterCodeDisplayName(ECharacterCode::UNKNOWN)};
    for (const QString& name : characterCodeNames()) {
        if (const std::optional<ECharacterCode> code = characterCodeFromName(name))
            codes << characterCodeDisplayName(*code) + QStringLiteral(" (指定)");
    }
    QHeaderView* header = tree->header();
    const auto fit = [&](int column, int content) {
        header->resizeSection(column, qMax(header->sectionSizeHint(column), content + margins));
    };
    fit(ItemFile::NameColumn, icon + 48 * metrics.averageCharWidth());
    fit(ItemFile::CodeColumn, icon + widest(codes));
    fit(ItemFile::LineFeedColumn, widest({QStringLiteral("CRLF"), QStringLiteral("混在")}));
    fit(ItemFile::BomColumn, widest({QStringLiteral("BOM")}));
}
