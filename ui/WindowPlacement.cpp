#include "ui/WindowPlacement.h"

namespace {

// The strip at the top a user grabs to move the window; wide enough that a window hanging off
// a screen's side can still be caught.
constexpr int titleBarHeight = 24;
constexpr int grabWidth = 100;

bool titleBarOn(const QRect& frame, const QRect& screen)
{
    if (frame.top() < screen.top() || frame.top() + titleBarHeight > screen.bottom() + 1)
        return false;
    const int overlap = qMin(frame.right(), screen.right()) - qMax(frame.left(), screen.left()) + 1;
    return overlap >= qMin(grabWidth, frame.width());
}

} // namespace

QRect placedGeometry(const QRect& frame, const QSize& needed, const QList<QRect>& screens)
{
    QRect placed(frame.topLeft(), frame.size().expandedTo(needed));
    if (screens.isEmpty())
        return placed;
    for (const QRect& screen : screens) {
        if (titleBarOn(placed, screen))
            return placed;
    }
    const QRect& screen = screens.first();
    placed.moveCenter(screen.center());
    placed.moveTopLeft(QPoint(qMax(placed.left(), screen.left()), qMax(placed.top(), screen.top())));
    return placed;
}
