// The frames between two steps of a board: tokens that stand in both glide from one place to the
// other, tokens and drawings that only one of them shows fade out or in, and drawings both show
// stay. A frame is composed over the map the way a board's picture is (the map, the drawings, then
// the tokens on one canvas), so the frame at either end is that step's picture; it can also be
// composed for a part of the map only, as a window shows it.
#pragma once

#include "board/stepview.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <vector>

class TEllipseCache;

// What a frame draws: each token and drawing with how opaque it is (0 is not drawn at all).
struct TweenFrame {
    struct FadingToken {
        board::Token Token;
        double Opacity = 1.0;
    };
    struct FadingDrawing {
        board::Drawing Drawing;
        double Opacity = 1.0;
    };
    // Drawn in this order, bottom first.
    std::vector<FadingToken> Tokens;
    std::vector<FadingDrawing> Drawings;
};

// How far along a glide is after the fraction t of its time: slow at both ends.
double EaseInOut(double t);

// The frame at t in [0, 1] between two steps (eased within). At 0 it shows exactly `from`, at 1
// exactly `to`: tokens that are in one step only are then left out altogether, since even an
// invisible token would leave its pen and font to the next one on the canvas. Tokens in both keep
// their id and take the nearer step's other fields; the stacking follows `from` for the first half
// and `to` for the second, with the tokens of the other step slotted in behind the ones they
// followed there.
TweenFrame TweenSteps(const board::StepView& from, const board::StepView& to, double t);

// A step as a frame of its own: everything fully shown.
TweenFrame StillFrame(const board::StepView& step);

// The map a frame is composed over, and the picture's size: beyond the map's own pixels the
// picture is white, as a board's picture is.
struct FrameMap {
    const QImage* Picture = nullptr;
    QSize Size;
};

// Paints the part `area` of the frame (map coordinates) onto the painter, with the area's top-left
// corner at the painter's origin. Tokens far outside the area are not drawn but still hand their
// pen, brush and font on to the next token. Discs are copied from the cache when one is given
// (the same pixels, faster: a caller that draws frame after frame keeps one).
void PaintFrame(QPainter& painter, const FrameMap& map, const TweenFrame& frame, const QRect& area,
                TEllipseCache* ellipses = nullptr);

// The part `area` of the frame as a picture of its own, in QImage::Format_RGB32; the whole picture
// when no area is given. Throws EOutOfResources when there is no memory for it.
QImage ComposeFrame(const FrameMap& map, const TweenFrame& frame, QRect area = QRect(),
                    TEllipseCache* ellipses = nullptr);
