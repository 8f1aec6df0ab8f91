/*
 * Draws a board drawing with a QPainter as an antialiased polyline, solid or dashed, ending in
 * nothing, an arrowhead or a T-bar, with square handles on its points when selected. DrawingBounds
 * gives the rectangle such a painting can touch, so the picture's band plan can tell which rows
 * and tiles a drawing meets. DistanceToDrawing measures how far a point lies from the line's
 * segments.
 */
#include "render/drawingpaint.h"

#include "render/graphics.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

// An end mark grows with the line, so a thick arrow keeps a head that shows.
double EndSize(const board::Drawing& drawing) { return 6.0 + 3.0 * drawing.Style.Width; }

// The origin shifts every point, so a tile can draw in picture coordinates moved up by its top
// row.
QPointF At(const board::DrawingPoint& p, QPoint origin) {
    return QPointF(origin.x() + static_cast<double>(p.X), origin.y() + static_cast<double>(p.Y));
}

} // namespace

void PaintDrawing(QPainter& painter, const board::Drawing& drawing, QPoint origin, bool selected) {
    const auto& points = drawing.Points;
    // A single point or none draws nothing.
    if (points.size() < 2)
        return;
    // Save and restore keep the antialiasing hint, pen and brush from reaching the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor color = ColorToQColor(drawing.Style.Color);
    const double width = drawing.Style.Width;
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (drawing.Style.Dash == board::DrawingDash::Dashed) {
        // A round cap would stretch each dash by the pen width, closing the gaps.
        pen.setCapStyle(Qt::FlatCap);
        // In units of the width: dashes stay readable on thin and thick lines alike.
        pen.setDashPattern({3.0, 2.0});
    }

    QPolygonF line;
    for (const board::DrawingPoint& p : points)
        line << At(p, origin);
    // The last segment that has a length gives the end mark its direction.
    const QPointF tip = line.back();
    QPointF from = tip;
    // Points equal to the tip are skipped; if every point is the tip, the length stays 0 and the
    // mark points right, along (1, 0).
    for (int i = static_cast<int>(line.size()) - 2; i >= 0 && from == tip; --i)
        from = line[i];
    const double dx = tip.x() - from.x();
    const double dy = tip.y() - from.y();
    const double length = std::hypot(dx, dy);
    const QPointF unit = length > 0 ? QPointF(dx / length, dy / length) : QPointF(1, 0);
    const QPointF normal(-unit.y(), unit.x());
    // For a width of 2 the size is 6 + 3 × 2 = 12.
    const double size = EndSize(drawing);

    if (drawing.Style.End == board::DrawingEnd::ArrowHead && length > 0)
        // The line stops inside the head, so its cap never pokes through the tip.
        line.back() = tip - unit * std::min(length, size * 0.6);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);

    if (drawing.Style.End == board::DrawingEnd::ArrowHead) {
        // With a size of 12 the head is 12 long and 12 wide at its base.
        const QPointF base = tip - unit * size;
        const QPolygonF head{tip, base + normal * (size * 0.5), base - normal * (size * 0.5)};
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(head);
    } else if (drawing.Style.End == board::DrawingEnd::TBar) {
        QPen bar(color, width, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(bar);
        // The bar crosses the tip at right angles, 1.2 × size long.
        painter.drawLine(tip + normal * (size * 0.6), tip - normal * (size * 0.6));
    }

    if (selected) {
        painter.setPen(QPen(QColor(0, 0, 0), 1));
        painter.setBrush(QColor(255, 255, 255));
        for (const board::DrawingPoint& p : points) {
            const QPointF c = At(p, origin);
            painter.drawRect(QRectF(c.x() - kHandleRadius, c.y() - kHandleRadius, 2 * kHandleRadius,
                                    2 * kHandleRadius));
        }
    }
    painter.restore();
}

QRect DrawingBounds(const board::Drawing& drawing) {
    if (drawing.Points.empty())
        return QRect();
    std::int64_t left = drawing.Points[0].X, right = left;
    std::int64_t top = drawing.Points[0].Y, bottom = top;
    for (const board::DrawingPoint& p : drawing.Points) {
        left = std::min<std::int64_t>(left, p.X);
        right = std::max<std::int64_t>(right, p.X);
        top = std::min<std::int64_t>(top, p.Y);
        bottom = std::max<std::int64_t>(bottom, p.Y);
    }
    // The margin covers the end mark, the pen, the handles and two pixels more, so the bounds hold
    // all the painting can touch.
    const auto margin = static_cast<std::int64_t>(
        std::ceil(EndSize(drawing) + drawing.Style.Width + kHandleRadius + 2));
    // The sums are made in 64 bits and then clamped, so points near the limit cannot overflow an
    // int.
    const auto clamp = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, -kCoordLimit, kCoordLimit));
    };
    return QRect(QPoint(clamp(left - margin), clamp(top - margin)),
                 QPoint(clamp(right + margin), clamp(bottom + margin)));
}

double DistanceToDrawing(const board::Drawing& drawing, QPointF point) {
    double best = HUGE_VAL;
    const auto& points = drawing.Points;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF a(points[i].X, points[i].Y);
        const QPointF b(points[i + 1].X, points[i + 1].Y);
        const QPointF ab = b - a;
        const double squared = QPointF::dotProduct(ab, ab);
        // t projects the point onto the segment, clamped to its ends; a segment of zero length
        // uses its start.
        const double t =
            squared > 0 ? std::clamp(QPointF::dotProduct(point - a, ab) / squared, 0.0, 1.0) : 0.0;
        const QPointF nearest = a + ab * t;
        best = std::min(best, std::hypot(point.x() - nearest.x(), point.y() - nearest.y()));
    }
    // With fewer than two points this is HUGE_VAL, so such a drawing is never nearest.
    return best;
}
