/*
 * Turns a board's steps into an animated GIF. For a non-empty list of steps, ExportAnimation
 * writes a still frame of the first step, then GlideFrames tween frames toward each later step.
 * The last frame of each glide, which shows the step reached, takes the hold delay. Frames at the
 * map's own size come straight from ComposeFrame. Larger maps are composed in bands of about
 * kBandPixels pixels, and Shrink averages the rows into the smaller animation size. All frames of
 * one export share a single ellipse cache, and AnimationFrameCount gives the number of frames the
 * loop writes, so progress ends at its total.
 */
#include "render/animationexport.h"

#include "base/classes.h"
#include "board/steps.h"
#include "io/gifwriter.h"
#include "render/ellipsecache.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// A large frame is composed in bands of about this many pixels.
constexpr std::int64_t kBandPixels = 4 * 1024 * 1024;

// Shrinks a picture streamed in by rows: every pixel of the picture counts once, in the output
// pixel its position falls in, and each output pixel is the mean of those it got.
class Shrink {
public:
    // FColumn maps each source column to the output column it falls in, rounding down; the 64-bit
    // product keeps x times width from overflowing. Example: from 3000 wide into 1024, column 2999
    // maps to 2999*1024/3000 = 1023.
    Shrink(QSize from, QImage& into)
        : FFrom(from), FInto(into), FColumn(static_cast<std::size_t>(from.width())),
          FSums(static_cast<std::size_t>(into.width()) * 3),
          FCounts(static_cast<std::size_t>(into.width())) {
        for (int x = 0; x < from.width(); ++x)
            FColumn[static_cast<std::size_t>(x)] =
                static_cast<int>(std::int64_t{x} * into.width() / from.width());
    }

    // Rows must arrive in rising order. When a row maps to a new output row, the sums gathered so
    // far are written out first.
    void Row(int y, const QRgb* pixels) {
        // Example: 3000 source rows into 1024 output rows. Rows 0 to 2 map to output row 0, since
        // 2*1024/3000 is 0, and row 3 maps to row 1.
        const int to = static_cast<int>(std::int64_t{y} * FInto.height() / FFrom.height());
        if (to != FRow)
            Finish();
        FRow = to;
        for (int x = 0; x < FFrom.width(); ++x) {
            const auto column = static_cast<std::size_t>(FColumn[static_cast<std::size_t>(x)]);
            FSums[column * 3] += qRed(pixels[x]);
            FSums[column * 3 + 1] += qGreen(pixels[x]);
            FSums[column * 3 + 2] += qBlue(pixels[x]);
            ++FCounts[column];
        }
    }

    void Finish() {
        if (FRow < 0)
            return;
        auto* out = reinterpret_cast<QRgb*>(FInto.scanLine(FRow));
        for (std::size_t x = 0; x < FCounts.size(); ++x) {
            // Each channel is the rounded mean, (sum + n/2) / n. n is kept at least 1, so an
            // output pixel that received no source pixel comes out black instead of dividing by
            // zero.
            const std::uint64_t n = std::max<std::uint64_t>(1, FCounts[x]);
            out[x] = qRgb(static_cast<int>((FSums[x * 3] + n / 2) / n),
                          static_cast<int>((FSums[x * 3 + 1] + n / 2) / n),
                          static_cast<int>((FSums[x * 3 + 2] + n / 2) / n));
        }
        std::fill(FSums.begin(), FSums.end(), 0);
        std::fill(FCounts.begin(), FCounts.end(), 0);
        // Resetting FRow makes a second Finish do nothing, so each output row is written once.
        FRow = -1;
    }

private:
    QSize FFrom;
    QImage& FInto;
    std::vector<int> FColumn;
    // Three sums per output column, red, green and blue, each adding up many 0 to 255 values.
    std::vector<std::uint64_t> FSums;
    std::vector<std::uint64_t> FCounts;
    int FRow = -1;
};

int Centiseconds(double seconds) {
    // Rounded to hundredths and at least 1: 1.0 second gives 100, and 0.004 gives 1 instead of 0.
    return std::max(1, static_cast<int>(std::lround(seconds * 100.0)));
}

} // namespace

std::vector<board::StepView> BoardSteps(const board::Document& document) {
    std::vector<board::StepView> steps;
    steps.reserve(static_cast<std::size_t>(document.StepCount()));
    for (int i = 0; i < document.StepCount(); ++i)
        steps.push_back(board::ViewOfStep(document, i));
    return steps;
}

FrameMap BoardFrameMap(const board::Document& document) {
    return {&document.Map(), QSize(document.MapWidth(), document.MapHeight())};
}

QSize AnimationSize(QSize picture) {
    const int longest = std::max(picture.width(), picture.height());
    if (longest <= kAnimationMaxSide)
        return picture;
    const double scale = static_cast<double>(kAnimationMaxSide) / longest;
    // Example: 3000 x 1500 gives a scale of 1024/3000, so the result is 1024 x 512. Each side is
    // at least 1.
    return QSize(std::max(1, static_cast<int>(std::lround(picture.width() * scale))),
                 std::max(1, static_cast<int>(std::lround(picture.height() * scale))));
}

int GlideFrames(const AnimationTiming& timing) {
    // Example: 1.0 second at 8 hundredths a frame is 12.5 frames, which lround makes 13. A step
    // time of zero still gives 1 frame.
    return std::max(
        1, static_cast<int>(std::lround(timing.StepSeconds * 100.0 / kAnimationFrameCentiseconds)));
}

int AnimationFrameCount(int steps, const AnimationTiming& timing) {
    if (steps <= 0)
        return 0;
    // Example: 4 steps with 13 glide frames each gives 1 + 3*13 = 40 frames.
    return 1 + (steps - 1) * GlideFrames(timing);
}

QImage AnimationFrame(const FrameMap& map, const TweenFrame& frame, QSize size,
                      TEllipseCache* ellipses) {
    if (size == map.Size)
        return ComposeFrame(map, frame, QRect(), ellipses);
    QImage shrunk(size, QImage::Format_RGB32);
    if (shrunk.isNull())
        throw EOutOfResources("Not enough memory for a frame of " + std::to_string(size.width()) +
                              " x " + std::to_string(size.height()) + " pixels");
    Shrink shrink(map.Size, shrunk);
    // Rows per band are kBandPixels divided by the width, kept between 16 and the map's height (16
    // if the map is shorter). Example: 4000 wide gives 4194304/4000 = 1048 rows, while a width of
    // a million gives 16.
    const int rows = static_cast<int>(std::clamp<std::int64_t>(
        kBandPixels / std::max(1, map.Size.width()), 16, std::max(16, map.Size.height())));
    for (int top = 0; top < map.Size.height(); top += rows) {
        const QImage band = ComposeFrame(
            map, frame, QRect(0, top, map.Size.width(), std::min(rows, map.Size.height() - top)),
            ellipses);
        for (int y = 0; y < band.height(); ++y)
            shrink.Row(top + y, reinterpret_cast<const QRgb*>(band.constScanLine(y)));
    }
    // Writes the last output row, which Row never reaches a later row to finish.
    shrink.Finish();
    return shrunk;
}

void ExportAnimation(const FrameMap& map, const std::vector<board::StepView>& steps,
                     const AnsiString& fileName, const AnimationTiming& timing,
                     const AnimationProgress& progress) {
    const QSize size = AnimationSize(map.Size);
    TGifWriter gif(fileName, size);
    const int total = AnimationFrameCount(static_cast<int>(steps.size()), timing);
    const int glide = GlideFrames(timing);
    const int hold = Centiseconds(timing.HoldSeconds);
    int done = 0;
    TEllipseCache ellipses;
    // Writes a frame and then reports it, so done counts frames already in the writer.
    const auto add = [&](const TweenFrame& frame, int delay) {
        gif.AddFrame(AnimationFrame(map, frame, size, &ellipses), delay);
        if (progress)
            progress(++done, total);
    };
    if (steps.empty()) {
        // A board always has a step; without one the animation is the bare map.
        gif.AddFrame(AnimationFrame(map, TweenFrame(), size), hold);
        gif.Commit();
        return;
    }
    add(StillFrame(steps.front()), hold);
    // k runs from 1 to glide, giving tween fractions 1/glide up to 1. Only the final frame, at
    // fraction 1, takes the hold delay; the others last kAnimationFrameCentiseconds.
    for (std::size_t s = 1; s < steps.size(); ++s)
        for (int k = 1; k <= glide; ++k)
            add(TweenSteps(steps[s - 1], steps[s], static_cast<double>(k) / glide),
                k == glide ? hold : kAnimationFrameCentiseconds);
    gif.Commit();
}
