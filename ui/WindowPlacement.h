#pragma once

#include <QList>
#include <QRect>

// Where the window opens: the saved geometry, unless its title bar would be off every screen
// (then centred on the first screen) or its size is below what the layout needs (then grown).
// `frame` is the saved top-left corner and size; `screens` the screens' usable areas.
QRect placedGeometry(const QRect& frame, const QSize& needed, const QList<QRect>& screens);
