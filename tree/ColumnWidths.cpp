/*
 * Measures sample texts in the tree's font and sets the starting width of its four columns from
 * them. The samples come from the functions that word the cells, so a change of wording carries
 * over to the widths.
 */
#include "tree/ColumnWidths.h"

#include "core/Codes.h"
#include "tree/ItemFile.h"
#include "windowtext/WindowText.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>

void sizeColumnsFromFont(QTreeWidget* tree)
{
    const QFontMetrics metrics(tree->font());
    // A view's icon size is invalid until someone sets it; the style's small icon size then stands
    // in.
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
    // The cells' own words, the longest of each column.
    QStringList codes{rowCodeText(Detection{}, std::nullopt)};
    // A name that maps to no code is skipped.
    for (const QString& name : characterCodeNames()) {
        if (const std::optional<ECharacterCode> code = characterCodeFromName(name))
            codes << rowCodeText(Detection{}, code);
    }
    QHeaderView* header = tree->header();
    const auto fit = [&](int column, int content) {
        // The header's own hint is the lower bound, so a short cell text never cuts off the title.
        header->resizeSection(column, qMax(header->sectionSizeHint(column), content + margins));
    };
    // File names have no longest sample, so room for 48 average characters is given.
    fit(ItemFile::NameColumn, icon + 48 * metrics.averageCharWidth());
    fit(ItemFile::CodeColumn, icon + widest(codes));
    fit(ItemFile::LineFeedColumn, widest({rowLineFeedText({0, 1, 0}), rowLineFeedText({1, 1, 0})}));
    fit(ItemFile::BomColumn, widest({rowBomText(true)}));
}
