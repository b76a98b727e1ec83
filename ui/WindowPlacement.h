#pragma once

#include <QList>
#include <QRect>

// Where the window opens: the saved geometry, grown to what the layout needs, then fitted into
// the usable area of the screen that shows most of it, or centred on the first screen when its
// title bar would be on none. `frame` is the saved top-left corner and size; `screens` the
// screens' usable areas, in the window's own (scaled) units. No size exceeds its screen.
QRect placedGeometry(const QRect& frame, const QSize& needed, const QList<QRect>& screens);

// `size` centred on `screen`, shrunk to fit it: a first start's place.
QRect centredGeometry(const QSize& size, const QRect& screen);
