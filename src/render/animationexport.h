// A board's steps played back as an animated GIF: each step stands still for a while, then its
// tokens glide to the next step's places while drawings fade, as playback in the window shows it,
// and the whole loops.
#pragma once

#include "base/types.h"
#include "board/stepview.h"
#include "render/steptween.h"

#include <QSize>
#include <functional>
#include <vector>

// 12.5 frames a second: a GIF counts its delays in hundredths, and chat programs play delays
// shorter than a few hundredths slower than asked. Smooth enough for tokens gliding a few hundred
// pixels a second, and few enough frames to keep the file small.
constexpr int kAnimationFrameCentiseconds = 8;
// The longest side of the animation: larger maps are scaled down to it, which keeps a file that
// chat programs take and a picture that a phone shows whole.
constexpr int kAnimationMaxSide = 1024;

struct AnimationTiming {
    // How long tokens take to glide from one step to the next (the window's step duration).
    double StepSeconds = 1.0;
    // How long each step stands still before its glide, and the last before the animation
    // starts again.
    double HoldSeconds = 1.0;
};

// What a board shows in each of its steps, first to last, and its map as frames are composed over
// it (the document must outlive the map's use).
std::vector<board::StepView> BoardSteps(const board::Document& document);
FrameMap BoardFrameMap(const board::Document& document);

// The animation's size for a picture of this size: scaled down, keeping its proportions, until
// its longest side is at most kAnimationMaxSide.
QSize AnimationSize(QSize picture);

// The glide frames between two steps, the still step at its end included.
int GlideFrames(const AnimationTiming& timing);
// How many frames the animation of this many steps has: each step once as a still, and the
// frames of each glide between them.
int AnimationFrameCount(int steps, const AnimationTiming& timing);

// Called after each frame written, with the frames done and their number in all.
using AnimationProgress = std::function<void(int done, int total)>;

// Writes the animation of the steps over the map to the file, through the program's safe writer:
// the old file is replaced only by a whole animation. Throws what the GIF writer throws, and
// EOutOfResources when a frame does not fit in memory.
void ExportAnimation(const FrameMap& map, const std::vector<board::StepView>& steps,
                     const AnsiString& fileName, const AnimationTiming& timing = {},
                     const AnimationProgress& progress = {});

// One frame of the animation at the animation's size: the frame composed over the map and, for a
// large map, scaled down a band at a time, so the full-size frame is never held whole.
QImage AnimationFrame(const FrameMap& map, const TweenFrame& frame, QSize size,
                      TEllipseCache* ellipses = nullptr);
