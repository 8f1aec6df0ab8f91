/*
 * Draws filled, outlined ellipses either through the painter's own rasterizer or by copying a
 * pre-rendered image from a small cache. Draw first checks that a copy would land on exactly the
 * pixels direct drawing would: size limit, whole-pixel translation only, no antialiasing, opaque
 * colours. It then fetches the sprite and copies it. Sprite finds an entry by size, pen width and
 * colours, or renders a miss with DrawDirect into a transparent image. Once 32 entries are held, a
 * new one replaces the entry used longest ago, which FClock's count of lookups identifies.
 */
#include "render/ellipsecache.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

void TEllipseCache::DrawDirect(QPainter& painter, const QRect& area, const QColor& pen,
                               int penWidth, const QColor& brush) {
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setBrush(brush);
    QPen outline(pen, penWidth);
    outline.setJoinStyle(Qt::MiterJoin);
    painter.setPen(outline);
    // The outline lies inside the rectangle, whatever the pen's width.
    const double inset = penWidth / 2.0;
    // The stroke is centred on the path, so insetting by half the width keeps it inside: a 3-pixel
    // pen moves each edge in by 1.5.
    painter.drawEllipse(QRectF(area).adjusted(inset, inset, -inset, -inset));
    painter.restore();
}

bool TEllipseCache::Draw(QPainter& painter, const QRect& area, const QColor& pen, int penWidth,
                         const QColor& brush) {
    // Multiplied in 64 bits so huge areas cannot overflow; 128×129 gives 16512 and is refused.
    if (static_cast<std::int64_t>(area.width()) * area.height() > kMaxPixels)
        return false;
    // The copy lands on the same device pixels only under a move by whole pixels.
    const QTransform device = painter.deviceTransform();
    // Scales, rotations, shears and projections rank above TxTranslate; a dx of 10.5 would shift
    // the copy half a pixel.
    if (device.type() > QTransform::TxTranslate || device.dx() != std::floor(device.dx()) ||
        device.dy() != std::floor(device.dy()))
        return false;
    if (painter.renderHints().testFlag(QPainter::Antialiasing) || pen.alpha() != 255 ||
        brush.alpha() != 255)
        return false;
    const QImage& sprite = Sprite(area.size(), pen, penWidth, brush);
    // Pixels inside the ellipse are opaque and those outside fully clear, so the default
    // composition puts down exactly the ellipse's own pixels.
    const QPainter::CompositionMode mode = painter.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver)
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(area.topLeft(), sprite);
    if (mode != QPainter::CompositionMode_SourceOver)
        painter.setCompositionMode(mode);
    return true;
}

const QImage& TEllipseCache::Sprite(const QSize& size, const QColor& pen, int penWidth,
                                    const QColor& brush) {
    ++FClock;
    const QRgb penRgb = pen.rgba();
    const QRgb brushRgb = brush.rgba();
    for (Entry& entry : FEntries)
        if (entry.Width == size.width() && entry.Height == size.height() &&
            entry.PenWidth == penWidth && entry.Pen == penRgb && entry.Brush == brushRgb) {
            entry.LastUse = FClock;
            return entry.Pixels;
        }
    QImage pixels(size, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    {
        QPainter painter(&pixels);
        // Aliased like the painters Draw accepts, so every sprite pixel is fully opaque or fully
        // clear.
        painter.setRenderHint(QPainter::Antialiasing, false);
        DrawDirect(painter, pixels.rect(), pen, penWidth, brush);
    }
    Entry fresh{size.width(), size.height(), penWidth, penRgb, brushRgb, std::move(pixels), FClock};
    if (FEntries.size() < kEntries) {
        FEntries.push_back(std::move(fresh));
        return FEntries.back().Pixels;
    }
    // The returned reference lasts only until the next call, which may reallocate or overwrite
    // entries.
    auto oldest =
        std::min_element(FEntries.begin(), FEntries.end(),
                         [](const auto& a, const auto& b) { return a.LastUse < b.LastUse; });
    *oldest = std::move(fresh);
    return oldest->Pixels;
}
