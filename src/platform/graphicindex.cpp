/*
 * Keeps a spatial index of controls. Add, Remove and Move turn a rectangle into an inclusive span
 * of 128-pixel cells with SpanOf, then Insert or Erase the control in each cell's list, or in
 * FLarge once the span covers more than 16 cells. Each list stays sorted by the controls'
 * FStackKey through InsertInOrder. CandidateLists and ListsAt hand out pointers to these lists,
 * and the caller filters them by exact bounds.
 */
#include "platform/graphicindex.h"

#include "platform/controls.h"

#include <algorithm>

// An empty rectangle yields an Empty span, which Insert and Erase ignore. For a rectangle at x 100
// with width 200, right() is 299, so the span covers cells 0 to 2.
TGraphicIndex::CellSpan TGraphicIndex::SpanOf(const QRect& bounds) {
    CellSpan span{};
    if (bounds.isEmpty())
        return span;
    // Arithmetic shifts round toward minus infinity, so negative positions get cells of their own.
    span.Left = bounds.left() >> kCellShift;
    span.Top = bounds.top() >> kCellShift;
    span.Right = bounds.right() >> kCellShift;
    span.Bottom = bounds.bottom() >> kCellShift;
    span.Empty = false;
    return span;
}

// A control that is not in the list leaves it unchanged.
void TGraphicIndex::EraseFrom(std::vector<TControl*>& list, TControl* control) {
    // Controls mostly go in the reverse order of their coming: search from the back.
    auto it = std::find(list.rbegin(), list.rend(), control);
    if (it != list.rend())
        list.erase(std::next(it).base());
}

// upper_bound places the control after any controls with an equal key, so of two equal keys the
// later one counts as above.
void TGraphicIndex::InsertInOrder(std::vector<TControl*>& list, TControl* control) {
    // Controls mostly come on top of all the others: at the end.
    const auto below = [](const TControl* a, const TControl* b) {
        return a->FStackKey < b->FStackKey;
    };
    if (list.empty() || below(list.back(), control))
        list.push_back(control);
    else
        list.insert(std::upper_bound(list.begin(), list.end(), control, below), control);
}

void TGraphicIndex::Insert(TControl* control, const CellSpan& span) {
    if (span.Empty)
        return;
    // A 4 x 4 span of 16 cells still goes into the cells; 5 x 4 is 20 and goes to FLarge, as a
    // single entry.
    if (IsLarge(span)) {
        InsertInOrder(FLarge, control);
        return;
    }
    for (int cy = span.Top; cy <= span.Bottom; ++cy)
        for (int cx = span.Left; cx <= span.Right; ++cx)
            InsertInOrder(FCells[Key(cx, cy)], control);
}

void TGraphicIndex::Erase(TControl* control, const CellSpan& span) {
    if (span.Empty)
        return;
    if (IsLarge(span)) {
        EraseFrom(FLarge, control);
        return;
    }
    for (int cy = span.Top; cy <= span.Bottom; ++cy)
        for (int cx = span.Left; cx <= span.Right; ++cx) {
            auto it = FCells.find(Key(cx, cy));
            if (it == FCells.end())
                continue;
            EraseFrom(it->second, control);
            // Empty cell lists are dropped, so FCells.size() counts only occupied cells, which
            // CandidateLists relies on.
            if (it->second.empty())
                FCells.erase(it);
        }
}

void TGraphicIndex::Add(TControl* control, const QRect& bounds) { Insert(control, SpanOf(bounds)); }

void TGraphicIndex::Remove(TControl* control, const QRect& bounds) {
    Erase(control, SpanOf(bounds));
}

void TGraphicIndex::Move(TControl* control, const QRect& from, const QRect& to) {
    const CellSpan before = SpanOf(from);
    const CellSpan after = SpanOf(to);
    // Most moves stay within the same cells (or among the large controls): nothing to do.
    const bool unchanged = before.Empty || after.Empty ? before.Empty == after.Empty
                           : IsLarge(before) || IsLarge(after)
                               ? IsLarge(before) && IsLarge(after)
                               : before.Left == after.Left && before.Top == after.Top &&
                                     before.Right == after.Right && before.Bottom == after.Bottom;
    if (unchanged)
        return;
    Erase(control, before);
    Insert(control, after);
}

void TGraphicIndex::CandidateLists(const QRegion& area,
                                   std::vector<const std::vector<TControl*>*>& lists) const {
    if (area.isEmpty())
        return;
    if (!FLarge.empty())
        lists.push_back(&FLarge);
    for (const QRect& part : area) {
        const CellSpan span = SpanOf(part);
        if (span.Empty)
            continue;
        // With 3 occupied cells, a span of 1000 cells is checked against those 3 entries instead
        // of 1000 lookups.
        if (span.Count() > static_cast<std::int64_t>(FCells.size())) {
            // A rectangle wider than the occupied cells: walking the cells that exist is cheaper.
            for (const auto& [key, list] : FCells) {
                // Undoes Key; going back through uint32_t to int restores negative cell numbers.
                const int cx = static_cast<int>(static_cast<std::uint32_t>(key >> 32));
                const int cy = static_cast<int>(static_cast<std::uint32_t>(key));
                if (cx >= span.Left && cx <= span.Right && cy >= span.Top && cy <= span.Bottom)
                    lists.push_back(&list);
            }
            continue;
        }
        for (int cy = span.Top; cy <= span.Bottom; ++cy)
            for (int cx = span.Left; cx <= span.Right; ++cx) {
                auto it = FCells.find(Key(cx, cy));
                if (it != FCells.end())
                    lists.push_back(&it->second);
            }
    }
}

void TGraphicIndex::ListsAt(QPoint point, std::vector<const std::vector<TControl*>*>& lists) const {
    if (!FLarge.empty())
        lists.push_back(&FLarge);
    // Uses the same shift as SpanOf, so a point finds the cell that the rectangles around it were
    // filed under.
    auto it = FCells.find(Key(point.x() >> kCellShift, point.y() >> kCellShift));
    if (it != FCells.end())
        lists.push_back(&it->second);
}
