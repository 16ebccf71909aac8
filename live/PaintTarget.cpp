#include "live/PaintTarget.h"

#include <QPaintEngine>
#include <QPainter>

namespace live {

PaintTarget DirectPaintTarget(QPainter& painter, const QRegion& region, const QRect& rect) {
    QPaintEngine* engine = painter.paintEngine();
    if (rect.isEmpty() || engine == nullptr || engine->type() != QPaintEngine::Raster) {
        return {};
    }
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) {
        return {};
    }
    auto* image = static_cast<QImage*>(device);
    // Both formats keep B, G, R, A in memory, as the conversion writes them with alpha opaque.
    if ((image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0 || !image->isDetached()) {
        return {};
    }
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate) {
        return {};
    }
    // Qt leaves out of a widget's paint what opaque siblings above it cover, and does not paint
    // them again: writing there would overwrite them.
    if (!QRegion(rect).subtracted(region).isEmpty()) {
        return {};
    }
    const QRect target = rect.translated(qRound(t.dx()), qRound(t.dy()));
    if (!image->rect().contains(target)) {
        return {};
    }
    const qsizetype stride = image->bytesPerLine();
    uchar* bits = image->bits() + static_cast<qsizetype>(target.y()) * stride + target.x() * 4;
    return {bits, stride};
}

}  // namespace live
