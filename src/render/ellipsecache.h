// Ellipses drawn once per size, pen and brush, then copied wherever they are drawn again: drawing
// one through the painter's curve rasterizer costs several times more than copying its pixels,
// and a board holds thousands of discs of a handful of looks.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

class QPainter;

class TEllipseCache {
public:
    // Draws the ellipse that fills `area` (pixels outside the ellipse keep what lies under them),
    // exactly as drawing it directly would: aliased, the outline inside the area.
    // Returns false, having drawn nothing, where a copy could differ from direct drawing (a scaled
    // or rotated painter) or the ellipse is too large to keep.
    bool Draw(QPainter& painter, const QRect& area, const QColor& pen, int penWidth,
              const QColor& brush);

    // The ellipse as the painter draws it, the way every path draws it.
    static void DrawDirect(QPainter& painter, const QRect& area, const QColor& pen, int penWidth,
                           const QColor& brush);

private:
    struct Entry {
        int Width, Height, PenWidth;
        QRgb Pen, Brush;
        QImage Pixels;
        std::uint64_t LastUse;
    };
    static constexpr std::size_t kEntries = 32;
    static constexpr int kMaxPixels = 128 * 128;

    const QImage& Sprite(const QSize& size, const QColor& pen, int penWidth, const QColor& brush);

    std::vector<Entry> FEntries;
    std::uint64_t FClock = 0;
};
