#include "emap/MapGeometry.h"

#include <algorithm>
#include <cmath>

namespace emap {

bool CanZoomIn(double zoom) {
    return zoom <= kZoomInLimit;
}

bool CanZoomOut(double zoom) {
    return zoom >= kZoomOutLimit;
}

double ZoomFromParam(int value) {
    if (value <= 0) {
        return 1.0;
    }
    // Every zoom the steps reach is a power of 1.25; the stored thousandths round it, so the
    // step it came from is taken back (icons then land on the same pixels after a restart).
    const double stored = value / 1000.0;
    const double steps = std::round(std::log(stored) / std::log(kZoomInFactor));
    const double snapped = std::pow(kZoomInFactor, steps);
    return std::fabs(snapped - stored) <= 0.0006 + stored * 0.0005 ? snapped : stored;
}

int ZoomToParam(double zoom) {
    return static_cast<int>(std::lround(zoom * 1000.0));
}

QPointF PictureToCanvas(QPointF picture, double zoom, QPointF offset) {
    return offset + picture * zoom;
}

QPointF CanvasToPicture(QPointF canvas, double zoom, QPointF offset) {
    return zoom > 0 ? (canvas - offset) / zoom : canvas - offset;
}

double ClampDragAxis(double margin, double drag, double pictureSize, double canvasSize) {
    if (pictureSize <= canvasSize) {
        return 0.0;
    }
    const double total = std::clamp(margin + drag, canvasSize - pictureSize, 0.0);
    return total - margin;
}

QPoint CascadePosition(int n, const QSize& popupSize, const QRect& available) {
    // Centred, then b/2 right and b down with b = 20 per popup already open; a cascade that
    // would leave the area starts again at the centre.
    const QPoint centre(available.left() + (available.width() - popupSize.width()) / 2,
                        available.top() + (available.height() - popupSize.height()) / 2);
    const int room = std::max(0, available.bottom() + 1 - popupSize.height() - centre.y());
    const int steps = room / 20 + 1;
    const int b = (std::max(0, n) % steps) * 20;
    return {centre.x() + b / 2, centre.y() + b};
}

int IconTextX(int widgetWidth, int characters) {
    int x = (widgetWidth - characters * 8) / 2;
    x += characters > 3 ? 8 : -8;
    return std::max(0, x);
}

}  // namespace emap
