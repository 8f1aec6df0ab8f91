// Where a window's graphic children lie: a grid of square cells, each listing the children that
// meet it, so painting and hit-testing look only at the children near a rectangle or point instead
// of at all of them. Children so large that they would fill many cells (the map) are kept apart
// and always looked at. Every list is kept in stacking order, bottom first: a hit is the last
// control of a list that holds the point, and a paint finds its controls in order.
#pragma once

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <cstdint>
#include <unordered_map>
#include <vector>

class TControl;

class TGraphicIndex {
public:
    // The rectangle is the one the control had when it was added or last moved; removal and moves
    // must name it again. A control is added with its place in the stacking order already set,
    // and is removed and added again when that place changes.
    void Add(TControl* control, const QRect& bounds);
    void Remove(TControl* control, const QRect& bounds);
    void Move(TControl* control, const QRect& from, const QRect& to);

    // The lists that hold every control that may meet the region: the large controls and each
    // cell's. A control can be in more than one of them; the caller checks the exact bounds and
    // drops repeats.
    void CandidateLists(const QRegion& area,
                        std::vector<const std::vector<TControl*>*>& lists) const;
    bool IsLargeList(const std::vector<TControl*>* list) const { return list == &FLarge; }
    // The lists that hold every control whose cell holds the point.
    void ListsAt(QPoint point, std::vector<const std::vector<TControl*>*>& lists) const;

    std::size_t LargeCount() const { return FLarge.size(); }

private:
    static constexpr int kCellShift = 7; // 128 x 128 pixels
    static constexpr std::int64_t kMaxCellsPerControl = 16;

    struct CellSpan {
        int Left, Top, Right, Bottom; // inclusive cell numbers
        bool Empty = true;
        std::int64_t Count() const {
            return Empty ? 0 : (std::int64_t{Right} - Left + 1) * (std::int64_t{Bottom} - Top + 1);
        }
    };
    static CellSpan SpanOf(const QRect& bounds);
    static std::uint64_t Key(int cx, int cy) {
        return (std::uint64_t{static_cast<std::uint32_t>(cx)} << 32) |
               static_cast<std::uint32_t>(cy);
    }
    static bool IsLarge(const CellSpan& span) { return span.Count() > kMaxCellsPerControl; }
    void Insert(TControl* control, const CellSpan& span);
    static void InsertInOrder(std::vector<TControl*>& list, TControl* control);
    void Erase(TControl* control, const CellSpan& span);
    static void EraseFrom(std::vector<TControl*>& list, TControl* control);

    std::unordered_map<std::uint64_t, std::vector<TControl*>> FCells;
    std::vector<TControl*> FLarge;
};
