#include "render/steptween.h"

#include "base/classes.h"
#include "render/boardpicture.h"
#include "render/drawingpaint.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace {

// One token or drawing of a frame: as `from` has it, as `to` has it, or both.
template <class Item> struct Pair {
    const Item* From = nullptr;
    const Item* To = nullptr;
};

template <class Item> std::uint64_t KeyOf(const Item& item) {
    return static_cast<std::uint64_t>(item.Id);
}

// The items of `base` in its order, each paired with the same item in `other`; the items only
// `other` has come right after the item they followed there (the first ones before everything).
template <class Item>
std::vector<Pair<Item>> Merge(const std::vector<Item>& base, const std::vector<Item>& other,
                              bool baseIsFrom) {
    std::unordered_map<std::uint64_t, std::size_t> inBase;
    inBase.reserve(base.size());
    for (std::size_t i = 0; i < base.size(); ++i)
        inBase.emplace(KeyOf(base[i]), i);
    const auto make = [&](const Item* inBaseItem, const Item* inOther) {
        return baseIsFrom ? Pair<Item>{inBaseItem, inOther} : Pair<Item>{inOther, inBaseItem};
    };
    // after[0]: before the first item of base; after[i + 1]: right after base[i].
    std::vector<std::vector<const Item*>> after(base.size() + 1);
    std::vector<const Item*> partner(base.size(), nullptr);
    std::size_t anchor = 0;
    for (const Item& item : other) {
        const auto found = inBase.find(KeyOf(item));
        if (found == inBase.end()) {
            after[anchor].push_back(&item);
        } else {
            partner[found->second] = &item;
            anchor = found->second + 1;
        }
    }
    std::vector<Pair<Item>> merged;
    merged.reserve(base.size() + other.size());
    for (const Item* only : after[0])
        merged.push_back(make(nullptr, only));
    for (std::size_t i = 0; i < base.size(); ++i) {
        merged.push_back(make(&base[i], partner[i]));
        for (const Item* only : after[i + 1])
            merged.push_back(make(nullptr, only));
    }
    return merged;
}

std::int32_t Between(std::int32_t from, std::int32_t to, double e) {
    return static_cast<std::int32_t>(
        std::lround(static_cast<double>(from) + (static_cast<double>(to) - from) * e));
}

// How far past a token's box its picture may reach: a number wider than its disc, a glyph's
// overhang. Tokens further than this from the area drawn cannot touch it.
constexpr int kTokenReach = 128;

void PaintDrawingAt(QPainter& painter, const board::Drawing& drawing, double opacity,
                    const QRect& area) {
    const QRect bounds = DrawingBounds(drawing).intersected(area);
    if (bounds.isEmpty())
        return;
    if (opacity >= 1.0) {
        PaintDrawing(painter, drawing, -area.topLeft());
        return;
    }
    // A fading line is drawn whole and then blended, so its head and its line, where they
    // overlap, fade as one.
    QImage layer(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        throw EOutOfResources("Not enough memory for a fading drawing");
    layer.fill(Qt::transparent);
    {
        QPainter onLayer(&layer);
        PaintDrawing(onLayer, drawing, -bounds.topLeft());
    }
    painter.save();
    painter.setOpacity(opacity);
    painter.drawImage(bounds.topLeft() - area.topLeft(), layer);
    painter.restore();
}

} // namespace

double EaseInOut(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

TweenFrame StillFrame(const board::StepView& step) {
    TweenFrame frame;
    frame.Tokens.reserve(step.Tokens.size());
    for (const board::Token& token : step.Tokens)
        frame.Tokens.push_back({token, 1.0});
    frame.Drawings.reserve(step.Drawings.size());
    for (const board::Drawing& drawing : step.Drawings)
        frame.Drawings.push_back({drawing, 1.0});
    return frame;
}

TweenFrame TweenSteps(const board::StepView& from, const board::StepView& to, double t) {
    if (!(t > 0.0))
        return StillFrame(from);
    if (t >= 1.0)
        return StillFrame(to);
    const double e = EaseInOut(t);
    const bool firstHalf = t < 0.5;
    TweenFrame frame;

    const auto drawings = firstHalf ? Merge(from.Drawings, to.Drawings, true)
                                    : Merge(to.Drawings, from.Drawings, false);
    for (const Pair<board::Drawing>& pair : drawings) {
        if (pair.From && pair.To && *pair.From == *pair.To) {
            frame.Drawings.push_back({*pair.From, 1.0});
            continue;
        }
        // A drawing reshaped between the steps fades from its old shape to its new one.
        if (pair.From)
            frame.Drawings.push_back({*pair.From, 1.0 - e});
        if (pair.To)
            frame.Drawings.push_back({*pair.To, e});
    }

    const auto tokens =
        firstHalf ? Merge(from.Tokens, to.Tokens, true) : Merge(to.Tokens, from.Tokens, false);
    frame.Tokens.reserve(tokens.size());
    for (const Pair<board::Token>& pair : tokens) {
        if (pair.From && pair.To) {
            board::Token token = firstHalf ? *pair.From : *pair.To;
            token.X = Between(pair.From->X, pair.To->X, e);
            token.Y = Between(pair.From->Y, pair.To->Y, e);
            frame.Tokens.push_back({std::move(token), 1.0});
        } else if (pair.From) {
            frame.Tokens.push_back({*pair.From, 1.0 - e});
        } else {
            frame.Tokens.push_back({*pair.To, e});
        }
    }
    return frame;
}

void PaintFrame(QPainter& painter, const FrameMap& map, const TweenFrame& frame, const QRect& area,
                TEllipseCache* ellipses) {
    if (area.isEmpty())
        return;
    painter.save();
    // The map's own pixels as they are, white where they end.
    const QRect picture(QPoint(0, 0), map.Size);
    painter.fillRect(QRect(QPoint(0, 0), area.size()), Qt::white);
    if (map.Picture && !map.Picture->isNull()) {
        const QRect pixels = map.Picture->rect().intersected(picture).intersected(area);
        if (!pixels.isEmpty()) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(pixels.topLeft() - area.topLeft(), *map.Picture, pixels);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    // Nothing is drawn beyond the picture's edges, as nothing is in the board's picture.
    const QRect drawnClip = area.intersected(picture).translated(-area.topLeft());
    if (drawnClip.isEmpty()) {
        painter.restore();
        return;
    }
    painter.setClipRect(drawnClip);
    for (const TweenFrame::FadingDrawing& drawing : frame.Drawings)
        if (drawing.Opacity > 0.0)
            PaintDrawingAt(painter, drawing.Drawing, drawing.Opacity, area);

    // Every token goes through the one canvas, drawn or not, so each finds the pen, brush and font
    // the one before it left, as in the board's picture.
    const TokenFonts fonts;
    TCanvas canvas;
    bool bound = false;
    for (const TweenFrame::FadingToken& fading : frame.Tokens) {
        if (!(fading.Opacity > 0.0))
            continue;
        const board::Token& token = fading.Token;
        const TokenBox box = PictureBox(token);
        const QRect reach = QRect(box.X, box.Y, std::max(1, box.Width), std::max(1, box.Height))
                                .adjusted(-kTokenReach, -kTokenReach, kTokenReach, kTokenReach);
        const bool near = reach.intersects(area);
        if (near && !bound) {
            canvas.BeginPaint(&painter, -area.topLeft(), drawnClip, ellipses);
            bound = true;
        } else if (!near && bound) {
            canvas.EndPaint();
            bound = false;
        }
        if (bound)
            painter.setOpacity(std::min(1.0, fading.Opacity));
        PaintBoardToken(canvas, token, box, fonts, false);
    }
    if (bound)
        canvas.EndPaint();
    painter.restore();
}

QImage ComposeFrame(const FrameMap& map, const TweenFrame& frame, QRect area,
                    TEllipseCache* ellipses) {
    if (area.isNull())
        area = QRect(QPoint(0, 0), map.Size);
    if (area.isEmpty())
        return QImage();
    QImage image(area.size(), QImage::Format_RGB32);
    if (image.isNull())
        throw EOutOfResources("Not enough memory for a frame of " + std::to_string(area.width()) +
                              " x " + std::to_string(area.height()) + " pixels");
    QPainter painter(&image);
    PaintFrame(painter, map, frame, area, ellipses);
    return image;
}
