/*
 * Geometry for a video window, all computed from its arguments. GetDisplayRect fits an aspect
 * ratio into the client area, and PlacePicture builds on it to decide when to draw the picture 1:1
 * instead. The zoom functions turn a factor and a cursor or wheel point into a source crop and map
 * points back through it. The motion-grid functions mark and commit cells of a 32 × 24 character
 * grid.
 */
#include "live/VideoGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace live {

// For an 800 × 600 client in mode 1, the full-width height is 800 × 9 / 16 = 450, which fits, so
// the result is (0, 75, 800, 450) and 0. Mode -1 with a zero source size leaves rw or rh at 0 and
// fills the client.
int GetDisplayRect(int aspectMode, int clientW, int clientH, int srcW, int srcH, QRect* out) {
    int rw = 0, rh = 0;
    switch (aspectMode) {
        case 1:
            rw = 16, rh = 9;
            break;
        case 2:
            rw = 4, rh = 3;
            break;
        case 3:
            rw = 3, rh = 2;
            break;
        case 4:
            rw = 9, rh = 16;
            break;
        case 5:
            rw = 3, rh = 4;
            break;
        case -1:
            rw = srcW, rh = srcH;
            break;
        default:
            break;
    }
    if (rw <= 0 || rh <= 0) {
        *out = QRect(0, 0, clientW, clientH);
        return 0;
    }
    // Widened to long long so a large client times a source height in mode -1 cannot overflow int.
    const int fullWidthH = static_cast<int>(static_cast<long long>(clientW) * rh / rw);
    if (clientH >= fullWidthH) {
        *out = QRect(0, (clientH - fullWidthH) / 2, clientW, fullWidthH);
        return 0;
    }
    const int w = static_cast<int>(static_cast<long long>(clientH) * rw / rh);
    *out = QRect((clientW - w) / 2, 0, w, clientH);
    return 1;
}

namespace {

// Compares |shown − picture| × 100 with 3 × picture, with no division: a 1920 picture accepts
// shown widths from 1863 to 1977.
bool WithinSlack(int shown, int picture) {
    return std::abs(static_cast<long long>(shown) - picture) * 100 <=
           static_cast<long long>(kOneToOneSlackPercent) * picture;
}

}  // namespace

// A 1920 × 1080 picture in a 1900 × 1050 client, mode -1: the display is 1866 × 1050, within
// slack, so the source becomes (10, 14, 1900, 1050) drawn at (0, 0).
PicturePlacement PlacePicture(int aspectMode, int clientW, int clientH, int srcW, int srcH) {
    PicturePlacement p;
    GetDisplayRect(aspectMode, clientW, clientH, srcW, srcH, &p.display);
    p.source = QRect(0, 0, std::max(srcW, 0), std::max(srcH, 0));
    if (srcW <= 0 || srcH <= 0 || clientW <= 0 || clientH <= 0 || !WithinSlack(p.display.width(), srcW) ||
        !WithinSlack(p.display.height(), srcH)) {
        return p;
    }
    const int w = std::min(srcW, clientW), h = std::min(srcH, clientH);
    // & ~1 rounds the offset down to even: (1080 − 1050) / 2 = 15 becomes 14.
    p.source = QRect(((srcW - w) / 2) & ~1, ((srcH - h) / 2) & ~1, w, h);
    p.display = QRect((clientW - w) / 2, (clientH - h) / 2, w, h);
    p.oneToOne = true;
    return p;
}

// The crop keeps the point's fraction fx of the display at the same fraction of the picture, since
// srcW × (z − 1) / z × fx + fx × srcW / z = fx × srcW. For z = 2, srcW = 1920 and a point
// mid-display, this gives x 480 and width 960.
bool ComputeZoomCrop(double z, QPoint zoom, const QRect& display, int srcW, int srcH, QRect* crop) {
    if (z == 1.0) {
        *crop = QRect(0, 0, srcW, srcH);
        return true;
    }
    const int px = zoom.x() - display.left();
    const int py = zoom.y() - display.top();
    if (px < 0 || py < 0 || display.width() <= 0 || display.height() <= 0 || z <= 0.0) {
        return false;
    }
    const double fx = static_cast<double>(px) / display.width();
    const double fy = static_cast<double>(py) / display.height();
    *crop = QRect(static_cast<int>(srcW * (z - 1) / z * fx), static_cast<int>(srcH * (z - 1) / z * fy),
                  static_cast<int>(srcW / z), static_cast<int>(srcH / z));
    return true;
}

QRect WheelZoomCrop(double z, QPoint wheel, int clientW, int clientH, int srcW, int srcH) {
    if (clientW <= 0 || clientH <= 0 || z < 1.0) {
        return QRect(0, 0, srcW, srcH);
    }
    // Scaled into picture pixels and clamped; starting the crop x − x / z in keeps that pixel in
    // place. x = 1000 at z = 2 gives left 500 and width srcW / 2.
    const int x = std::clamp(static_cast<int>(static_cast<long long>(srcW) * wheel.x() / clientW), 0, srcW);
    const int y = std::clamp(static_cast<int>(static_cast<long long>(srcH) * wheel.y() / clientH), 0, srcH);
    return QRect(static_cast<int>(x - x / z), static_cast<int>(y - y / z), static_cast<int>(srcW / z),
                 static_cast<int>(srcH / z));
}

QPoint MapZoomCentre(QPoint p, const QRect& display, const QRect& crop, int srcW, int srcH) {
    if (display.width() <= 0 || display.height() <= 0 || srcW <= 0 || srcH <= 0 || crop.isEmpty()) {
        return p;
    }
    // Window point to picture pixel through the crop, then back to a window point at the unzoomed
    // display scale.
    const double sx =
        crop.left() + static_cast<double>(p.x() - display.left()) * crop.width() / display.width();
    const double sy =
        crop.top() + static_cast<double>(p.y() - display.top()) * crop.height() / display.height();
    return QPoint(display.left() + static_cast<int>(sx * display.width() / srcW),
                  display.top() + static_cast<int>(sy * display.height() / srcH));
}

void SweepMotionGrid(char* grid, int clientW, int clientH, QPoint a, QPoint b) {
    const int left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
    const int top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
    // Band cells from the last sweep first go back to '0'. A cell then joins the band when its
    // centre lies in the rectangle from a to b: in a 640-wide client, column i's centre is at 20 ×
    // i + 10.
    for (int j = 0; j < 24; ++j) {
        for (int i = 0; i < 32; ++i) {
            char& c = grid[j * 32 + i];
            if (c == '2') {
                c = '0';
            }
            const int cx = i * (clientW / 32) + clientW / 64;
            const int cy = j * (clientH / 24) + clientH / 48;
            if (cx >= left && cx <= right && cy >= top && cy <= bottom) {
                c = '2';
            }
        }
    }
}

void CommitMotionGrid(char* grid) {
    // Turns band cells into on cells across all 768 characters.
    for (int k = 0; k < 32 * 24; ++k) {
        if (grid[k] == '2') {
            grid[k] = '1';
        }
    }
}

}  // namespace live
