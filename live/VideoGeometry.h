// Picture geometry of a video window: the display rectangle of an aspect mode, where a picture
// is drawn pixel for pixel instead, the digital zoom crop that keeps the spot under the cursor in
// place, and the motion grid's rubber band. Pure functions; any thread.
#pragma once

#include <QPoint>
#include <QRect>

namespace live {

// Display rectangle for a client size; aspect mode -1 follows the source size, 1..5 use 16:9,
// 4:3, 3:2, 9:16, 3:4, anything else fills the client. Returns 1 for bars left and right, else 0.
int GetDisplayRect(int aspectMode, int clientW, int clientH, int srcW, int srcH, QRect* out);

// How far (in per cent of the picture's width and height) the aspect mode's rectangle may differ
// from the picture's own size for the picture to be drawn pixel for pixel instead.
inline constexpr int kOneToOneSlackPercent = 3;

// Where a picture goes in the client area and which part of it is shown there.
struct PicturePlacement {
    QRect display;  // client co-ordinates
    QRect source;   // picture co-ordinates; the whole picture unless oneToOne cut it
    bool oneToOne = false;
};

// The aspect mode's display rectangle and the whole picture; but when that rectangle is within
// kOneToOneSlackPercent of the picture's size (a full-screen cell of a picture as large as the
// screen, less its title bar), the picture 1:1, centred: the rows or columns that do not fit are
// cut evenly (the cut starts on an even row and column, whole chroma samples), bars where it is
// smaller. A resample by a few per cent only blurs the picture and costs a pass over every pixel.
PicturePlacement PlacePicture(int aspectMode, int clientW, int clientH, int srcW, int srcH);

// Zoom crop (x, y, w, h in source pixels) for factor z at point `zoom` in client coordinates.
// False leaves the crop unchanged: the point lies in a bar.
bool ComputeZoomCrop(double z, QPoint zoom, const QRect& display, int srcW, int srcH, QRect* crop);

// The crop the software path starts each frame with, before the zoom crop is recomputed: the
// last wheel point (client co-ordinates) scaled into the picture, the zoom around it. It stands
// while the zoom crop cannot be recomputed (the window changed size, the point is in a bar).
QRect WheelZoomCrop(double z, QPoint wheel, int clientW, int clientH, int srcW, int srcH);

// A point of the window mapped through the current zoom crop into the unzoomed picture, in
// window co-ordinates: where the spot under the cursor lies in the whole frame. Unchanged when
// there is no picture or no crop yet.
QPoint MapZoomCentre(QPoint p, const QRect& display, const QRect& crop, int srcW, int srcH);

// Motion grid editing on a 32 x 24 text grid ('0' off, '1' on, '2' inside the rubber band).
void SweepMotionGrid(char* grid, int clientW, int clientH, QPoint a, QPoint b);
void CommitMotionGrid(char* grid);

}  // namespace live
