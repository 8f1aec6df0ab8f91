// How drawings look: antialiased lines in their colour, width and dash, with an arrow head or a T
// bar at their last point. The same on screen and in pictures, on any painter.
#pragma once

#include "board/boarddocument.h"

#include <QPainter>
#include <QRect>

// Draws one drawing in the painter's coordinates, the map's top-left corner at origin. Selected
// drawings show their points as handles.
void PaintDrawing(QPainter& painter, const board::Drawing& drawing, QPoint origin,
                  bool selected = false);

// Every pixel the drawing may touch, handles included, relative to the map.
QRect DrawingBounds(const board::Drawing& drawing);

// The distance from a point to the drawing's line, in pixels (relative to the map).
double DistanceToDrawing(const board::Drawing& drawing, QPointF point);

// The half-size of a handle, and how near a click must come to a stroke or a handle.
constexpr int kHandleRadius = 4;
constexpr int kPickDistance = 5;
