#pragma once

// Where a paint may write pixels itself: the part of the window's backing store that lies under
// a rectangle of the widget being painted, when the painter draws straight into that store (the
// raster engine on a 32-bit image at one device pixel per pixel) and this paint owns every pixel
// of the rectangle (no opaque sibling above it was left out of the paint). A view converts its
// picture there instead of converting into a buffer that the painter then copies. GUI thread,
// inside a paint event only.

#include <QImage>
#include <QRect>
#include <QRegion>

class QPainter;

namespace live {

struct PaintTarget {
    uchar* bits = nullptr;  // the rectangle's top-left pixel; null when the paint must use the painter
    qsizetype stride = 0;
};

// region is the paint event's region, rect the area to fill, both in widget coordinates.
PaintTarget DirectPaintTarget(QPainter& painter, const QRegion& region, const QRect& rect);

}  // namespace live
