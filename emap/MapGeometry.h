// Geometry of the map canvas as plain functions: zoom steps, the picture-to-canvas transform,
// panning limits, popup cascade and the icon's text position. GUI thread callers; no state.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

namespace emap {

inline constexpr double kZoomInFactor = 1.25;
inline constexpr double kZoomOutFactor = 0.8;
// A step in is taken while the zoom is at most this (seven steps from 1, about 4.77)...
inline constexpr double kZoomInLimit = 4.0;
// ...and a step out while it is at least this (ten steps from 1, about 0.107).
inline constexpr double kZoomOutLimit = 0.125;

bool CanZoomIn(double zoom);
bool CanZoomOut(double zoom);
// The stored "mapzoom" (zoom x 1000); 0 or less reads as 1, a rounded zoom step as that step.
double ZoomFromParam(int value);
int ZoomToParam(double zoom);

// Where a picture point lies on the canvas, and back; offset is the stored margin plus any pan
// in progress.
QPointF PictureToCanvas(QPointF picture, double zoom, QPointF offset);
QPointF CanvasToPicture(QPointF canvas, double zoom, QPointF offset);

// The pan offset along one axis: a picture larger than the canvas keeps covering it (the total
// offset stays within [canvas - picture, 0]); a smaller one does not move (0).
// Returns the drag offset to use, given the stored margin and the wanted drag.
double ClampDragAxis(double margin, double drag, double pictureSize, double canvasSize);

// The top-left of an alarm popup when n others are open: centred in the available area, then
// n x 10 pixels right and n x 20 down, starting again at the centre when it would leave the area.
QPoint CascadePosition(int n, const QSize& popupSize, const QRect& available);

// The icon's caption: x of the text in a widget of the given width.
int IconTextX(int widgetWidth, int characters);

}  // namespace emap
