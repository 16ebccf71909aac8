/*
 * Draws each toolbar button's 12 x 12 picture with QPainter on a transparent pixmap, picking the
 * shapes by command id and the pen colour by state. A switch uses a grey pen when off and a light
 * blue one when on, while record always uses red and is filled only when on. The stream button
 * writes a letter chosen from state instead. An unknown command gives an empty transparent pixmap.
 */
#include "live/toolbar/ToolBarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <initializer_list>

#include "live/toolbar/LiveToolBar.h"

namespace live {

namespace {
// A closed outline through the points, in order.
QPainterPath ClosedPath(std::initializer_list<QPointF> points) {
    // The list must hold at least one point, because its first is dereferenced without a check;
    // the callers here pass three or six.
    QPainterPath path;
    path.moveTo(*points.begin());
    for (auto it = points.begin() + 1; it != points.end(); ++it) {
        path.lineTo(*it);
    }
    path.closeSubpath();
    return path;
}
}  // namespace

QPixmap ToolBarIcon(int command, int state) {
    QPixmap pix(12, 12);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor idle(0xC8, 0xC8, 0xC8);
    const QColor lit(0x4F, 0xC3, 0xF7);
    // Any nonzero state counts as on, so a switch lights for 1 and for any other nonzero value.
    const bool on = state != 0;
    p.setPen(QPen(on ? lit : idle, 1.2));
    p.setBrush(Qt::NoBrush);
    switch (command) {
        case CLiveToolBar::kCmdRecord:
            // Record replaces the switch pen with red, so its outline colour does not follow
            // state.
            p.setPen(QPen(QColor(0xE5, 0x39, 0x35), 1.2));
            p.setBrush(on ? QColor(0xE5, 0x39, 0x35) : QColor(Qt::transparent));
            p.drawEllipse(QRectF(2, 2, 8, 8));
            break;
        case CLiveToolBar::kCmdAudio: {
            p.drawPath(ClosedPath({{1.5, 4.5}, {4, 4.5}, {7, 1.5}, {7, 10.5}, {4, 7.5}, {1.5, 7.5}}));
            if (on) {
                // Qt angles are in sixteenths of a degree, counted anticlockwise from three
                // o'clock: starting at -60 and spanning 120 draws the right-hand sides of two
                // circles as sound waves.
                p.drawArc(QRectF(6, 3, 4, 6), -60 * 16, 120 * 16);
                p.drawArc(QRectF(6, 1, 6, 10), -60 * 16, 120 * 16);
            } else {
                p.drawLine(QPointF(8.5, 4), QPointF(11, 8));
                p.drawLine(QPointF(11, 4), QPointF(8.5, 8));
            }
            break;
        }
        case CLiveToolBar::kCmdSnapshot:
            p.drawRoundedRect(QRectF(1, 3.5, 10, 7), 1, 1);
            p.drawRect(QRectF(4, 1.5, 4, 2));
            p.drawEllipse(QRectF(4, 5, 4, 4));
            break;
        case CLiveToolBar::kCmdDisplay:
            // Display and stop display are always filled grey; their state is ignored.
            p.setBrush(idle);
            p.drawPath(ClosedPath({{3, 1.5}, {10.5, 6}, {3, 10.5}}));
            break;
        case CLiveToolBar::kCmdStopDisplay:
            p.setBrush(idle);
            p.drawRect(QRectF(2.5, 2.5, 7, 7));
            break;
        case CLiveToolBar::kCmdZoom:
            p.drawEllipse(QRectF(1, 1, 7, 7));
            p.drawLine(QPointF(7, 7), QPointF(11, 11));
            p.drawLine(QPointF(3, 4.5), QPointF(6, 4.5));
            // The horizontal bar alone reads as minus; when on, the vertical bar turns it into
            // plus.
            if (!on) {
                break;
            }
            p.drawLine(QPointF(4.5, 3), QPointF(4.5, 6));
            break;
        case CLiveToolBar::kCmdFullScreen:
            p.drawPolyline(QPolygonF({QPointF(1, 4), QPointF(1, 1), QPointF(4, 1)}));
            p.drawPolyline(QPolygonF({QPointF(8, 1), QPointF(11, 1), QPointF(11, 4)}));
            p.drawPolyline(QPolygonF({QPointF(11, 8), QPointF(11, 11), QPointF(8, 11)}));
            p.drawPolyline(QPolygonF({QPointF(4, 11), QPointF(1, 11), QPointF(1, 8)}));
            break;
        case CLiveToolBar::kCmdTalk:
            p.drawRoundedRect(QRectF(4, 1, 4, 6.5), 2, 2);
            // Starting at 180 and spanning 180 degrees anticlockwise draws the lower half, the
            // cradle under the microphone.
            p.drawArc(QRectF(2, 3, 8, 6.5), 180 * 16, 180 * 16);
            p.drawLine(QPointF(6, 9.5), QPointF(6, 11));
            if (on) {
                p.setBrush(lit);
                // When on, the capsule is drawn a second time with a light blue fill over the
                // outline.
                p.drawRoundedRect(QRectF(4, 1, 4, 6.5), 2, 2);
            }
            break;
        case CLiveToolBar::kCmdStream: {
            QFont f = p.font();
            f.setPixelSize(10);
            f.setBold(true);
            p.setFont(f);
            p.setPen(idle);
            // State 0 gives M and 1 gives S; every other value, such as 2 or 5, gives A.
            const char* letter = state == 0 ? "M" : (state == 1 ? "S" : "A");
            p.drawText(QRectF(0, 0, 12, 12), Qt::AlignCenter, QString::fromLatin1(letter));
            break;
        }
        default:
            break;
    }
    return pix;
}

}  // namespace live
