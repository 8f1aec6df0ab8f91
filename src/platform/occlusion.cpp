#include "platform/occlusion.h"

#include "platform/controls.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// A few of the largest opaque areas seen so far: enough for a big label over small tokens, and
// cheap to test against every control.
class Occluders {
public:
    bool Cover(const QRect& area) const {
        for (const QRect& rect : FRects)
            if (!rect.isEmpty() && rect.contains(area))
                return true;
        return false;
    }
    void Add(const QRect& rect) {
        if (rect.isEmpty())
            return;
        auto smallest = std::min_element(FRects.begin(), FRects.end(),
                                         [](auto& a, auto& b) { return Size(a) < Size(b); });
        if (Size(rect) > Size(*smallest))
            *smallest = rect;
    }

private:
    static std::int64_t Size(const QRect& rect) {
        return rect.isEmpty() ? 0 : std::int64_t{rect.width()} * rect.height();
    }
    std::array<QRect, 4> FRects;
};

// The controls just above the one looked at: in a pile of alike tokens the one above is alike.
class Recent {
public:
    bool Cover(const TGraphicControl& control, bool smoothText) const {
        // Nearest first: in a pile that is the one alike.
        for (std::size_t i = 1; i <= FCount; ++i) {
            const std::size_t at = (FNext + FControls.size() - i) % FControls.size();
            if (control.CoveredBy(*FControls[at], smoothText))
                return true;
        }
        return false;
    }
    void Add(const TGraphicControl* control) {
        FControls[FNext] = control;
        FNext = (FNext + 1) % FControls.size();
        FCount = std::min(FCount + 1, FControls.size());
    }

private:
    std::array<const TGraphicControl*, 4> FControls{};
    std::size_t FNext = 0;
    std::size_t FCount = 0;
};

} // namespace

std::vector<bool> HiddenControls(const std::vector<TGraphicControl*>& bottomFirst,
                                 const QRect& showing, bool smoothText) {
    // Top down: a control is hidden when the controls above it, each either painted or hidden
    // under painted ones, cover what it would paint. Every covering pixel is then painted
    // opaquely by a control that is painted.
    std::vector<bool> hidden(bottomFirst.size(), false);
    Occluders occluders;
    Recent recent;
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = bottomFirst.size(); i-- > 0;) {
        // A pile of a million tokens is walked at memory speed: the next ones are fetched early.
        if (i >= kAhead)
            __builtin_prefetch(bottomFirst[i - kAhead]);
        const TGraphicControl& control = *bottomFirst[i];
        const QRect painted = control.PaintBounds().intersected(showing);
        hidden[i] = occluders.Cover(painted) || recent.Cover(control, smoothText);
        occluders.Add(control.OpaqueArea().intersected(showing));
        recent.Add(&control);
    }
    return hidden;
}
