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

qint64 area(const QRect& r)
{
    return r.isValid() ? qint64(r.width()) * r.height() : 0;
}

// Moved (and shrunk when larger) so that all of it lies on the screen.
QRect fitted(QRect placed, const QRect& screen)
{
    placed.setSize(placed.size().boundedTo(screen.size()));
    placed.moveLeft(qBound(screen.left(), placed.left(), screen.right() + 1 - placed.width()));
    placed.moveTop(qBound(screen.top(), placed.top(), screen.bottom() + 1 - placed.height()));
    return placed;
}

} // namespace

QRect centredGeometry(const QSize& size, const QRect& screen)
{
    QRect placed(QPoint(), size.boundedTo(screen.size()));
    placed.moveCenter(screen.center());
    return fitted(placed, screen);
}

QRect placedGeometry(const QRect& frame, const QSize& needed, const QList<QRect>& screens)
{
    const QRect placed(frame.topLeft(), frame.size().expandedTo(needed));
    if (screens.isEmpty())
        return placed;
    const QRect* best = nullptr;
    for (const QRect& screen : screens) {
        if (titleBarOn(placed, screen) && (!best || area(placed & screen) > area(placed & *best)))
            best = &screen;
    }
    if (!best)
        return centredGeometry(placed.size(), screens.first());
    return fitted(placed, *best);
}
