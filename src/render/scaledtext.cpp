#include "render/scaledtext.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <limits>

bool IsScaledSurface(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    return device && device->devicePixelRatioF() != 1.0;
}

namespace {

struct InkSpan {
    qreal Left = std::numeric_limits<qreal>::max();
    qreal Right = std::numeric_limits<qreal>::lowest();
    bool Empty() const { return Left >= Right; }
};

// The columns the text's glyphs cover when drawn at 100 %, measured by drawing them as the board
// does; 0 is the cell's left edge.
InkSpan HintedInk(const QString& text, const QFont& hinted) {
    const QFontMetrics metrics(hinted);
    const int margin = metrics.height();
    QImage image(metrics.horizontalAdvance(text) + 2 * margin, metrics.height(),
                 QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(hinted);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(margin, metrics.ascent()), text);
    }
    InkSpan span;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] != 0xFFFFFFFFu) {
                span.Left = std::min<qreal>(span.Left, x - margin);
                span.Right = std::max<qreal>(span.Right, x - margin + 1);
            }
    }
    return span;
}

} // namespace

FittedText::FittedText(const QString& text, const QFont& hinted, const QFont& fine, QSize cell,
                       int ascent)
    : FCell(cell) {
    if (text.isEmpty() || cell.width() <= 0)
        return;
    QTextLayout layout(text, fine);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout.endLayout();
    if (!line.isValid())
        return;
    const qreal lineAscent = line.ascent();
    FRuns = layout.glyphRuns();

    // Where the unhinted glyphs put ink: the leftmost and the rightmost glyph that has any.
    struct Edge {
        qreal Origin = 0;
        qreal Ink = 0;
    };
    Edge left{0, std::numeric_limits<qreal>::max()};
    Edge right{0, std::numeric_limits<qreal>::lowest()};
    for (const QGlyphRun& run : std::as_const(FRuns)) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QRectF bounds = raw.boundingRect(glyphs[i]);
            if (bounds.isEmpty())
                continue;
            const qreal x = positions[i].x();
            if (x + bounds.left() < left.Origin + left.Ink)
                left = {x, bounds.left()};
            if (x + bounds.right() > right.Origin + right.Ink)
                right = {x, bounds.right()};
        }
    }

    // Hinting fits the 100 % glyphs to whole pixels, so unhinted ones run a little longer or
    // shorter. Their places (not their shapes) are spread so that their ink covers the columns
    // the 100 % text covers: nothing moves onto an outline that the 100 % text leaves free.
    qreal stretch = cell.width() / QFontMetricsF(fine).horizontalAdvance(text);
    qreal shift = 0;
    const InkSpan target = HintedInk(text, hinted);
    if (!target.Empty() && right.Ink > std::numeric_limits<qreal>::lowest()) {
        const qreal targetLeft = std::max<qreal>(0, target.Left);
        const qreal targetRight = std::min<qreal>(cell.width(), target.Right);
        if (right.Origin > left.Origin) {
            const qreal spread = ((targetRight - right.Ink) - (targetLeft - left.Ink)) /
                                 (right.Origin - left.Origin);
            if (spread > 0.75 && spread < 1.33) {
                stretch = spread;
                shift = targetLeft - left.Ink - spread * left.Origin;
            }
        } else {
            // One glyph with ink: it sits in the middle of the columns the 100 % one covers.
            stretch = 1;
            shift = ((targetLeft - left.Ink) + (targetRight - right.Ink)) / 2 - left.Origin;
        }
    }
    for (QGlyphRun& run : FRuns) {
        QList<QPointF> positions = run.positions();
        for (QPointF& position : positions)
            position = QPointF(shift + position.x() * stretch, position.y() - lineAscent);
        run.setPositions(positions);
    }
    // Descenders reach as far down as the face draws them, still inside the cell.
    FBaseline = std::min<qreal>(ascent, cell.height() - QFontMetricsF(fine).descent());
}

void FittedText::Draw(QPainter& painter, QPoint cellTopLeft) const {
    if (FRuns.isEmpty())
        return;
    painter.save();
    painter.setClipRect(QRectF(cellTopLeft, FCell), Qt::IntersectClip);
    const QPointF origin(cellTopLeft.x(), cellTopLeft.y() + FBaseline);
    for (const QGlyphRun& run : FRuns)
        painter.drawGlyphRun(origin, run);
    painter.restore();
}
