#include "lib/KvClickableLabel.h"

KvClickableLabel::KvClickableLabel(QWidget* parent, const QString& text) : QLabel(text, parent)
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
}

void KvClickableLabel::mousePressEvent(QMouseEvent*)
{
    // Not passed on: the label's own press handling (selection, links) stays out of the way.
    emit clicked();
}
