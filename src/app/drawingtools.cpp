/*
 * Lets the user draw arrows, routes and freehand pen lines over the map, select, move and reshape
 * existing drawings, and choose a style that is kept between runs. A layer control lies over the
 * map image and passes its mouse events to TDrawingTools, which tracks the current tool, a pending
 * drawing while a stroke is being made, the selected ids, and moved copies shown during a drag.
 * The document changes only on release or commit, each change inside a named history step; during
 * a drag only the copies are painted. With the tokens tool, a press on bare map goes back to the
 * window's own map handlers for the rubber band.
 */
#include "app/drawingtools.h"

#include "app/main.h"
#include "render/drawingpaint.h"

#include <QAction>
#include <QSettings>
#include <algorithm>
#include <cmath>

namespace {

// Pairs a menu caption with the colour it sets; ShowChecks and LoadStyle compare colours against
// this table.
struct NamedColor {
    const char* Caption;
    TColor Color;
};
// The two team colours first: the discs' own blue and red.
constexpr NamedColor kColors[] = {
    {"Blue", clBlue}, {"Red", clRed}, {"Yellow", clYellow}, {"White", clWhite}, {"Black", clBlack}};
// Thin and Thick in that order; LoadStyle accepts only these two values.
constexpr std::uint8_t kWidths[] = {2, 4};
// A point of a freehand line joins it once the mouse went this far from the last one.
constexpr int kPenStep = 3;
// Farthest a dropped pen point may lie from the simplified line, in pixels, when SimplifyLine runs
// on release.
constexpr double kPenTolerance = 1.5;
// Shorter presses draw no arrow: a click is not a line.
constexpr int kShortest = 3;

board::DrawingPoint ToPoint(QPoint p) { return {p.x(), p.y()}; }

// Tests each axis on its own, so the area within reach is a square, not a circle: with a=(0,0) and
// distance 3, b=(3,1) counts as far and b=(2,2) does not.
bool Far(QPoint a, QPoint b, int distance) {
    return std::abs(a.x() - b.x()) >= distance || std::abs(a.y() - b.y()) >= distance;
}

// The style lives with the user's other settings (QSettings under the config folder), so the last
// used one comes back at the next start.
QSettings Settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kelvoran"),
                     QStringLiteral("kelvoran"));
}

// Does nothing for a null item or one without an action; the action is made checkable so the tick
// shows.
void Check(TMenuItem* item, bool value) {
    if (QAction* action = item ? item->Action() : nullptr) {
        action->setCheckable(true);
        action->setChecked(value);
    }
}

} // namespace

// ---- TDrawingLayer

TDrawingLayer::TDrawingLayer(TComponent* owner, TDrawingTools& tools)
    : TGraphicControl(owner), FTools(tools) {}

// Paints each drawing whose bounds meet the clip. A drawing being dragged is painted as its moved
// copy from Moving(), found by id, so the drag shows without touching the document. The selection
// highlight is looked up by the original id.
void TDrawingLayer::Paint() {
    const board::Document& document = static_cast<TDlgKelvoran*>(Owner())->Document();
    const QRect clip = Canvas()->ClipRect();
    const auto& moving = FTools.Moving();
    Canvas()->DrawWith([&](QPainter& painter) {
        for (const board::Drawing& drawing : document.Drawings()) {
            const board::Drawing* shown = &drawing;
            for (const board::Drawing& moved : moving)
                if (moved.Id == drawing.Id)
                    shown = &moved;
            if (DrawingBounds(*shown).intersects(clip))
                PaintDrawing(painter, *shown, QPoint(), FTools.IsSelected(drawing.Id));
        }
        // The pending stroke is painted last, over every saved drawing, and is never highlighted.
        if (FTools.Pending())
            PaintDrawing(painter, *FTools.Pending(), QPoint());
    });
}

void TDrawingLayer::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    FTools.Press(button, shift, {x, y});
}

void TDrawingLayer::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    FTools.Drag(shift, {x, y});
}

void TDrawingLayer::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    FTools.Release(button, shift, {x, y});
}

// ---- TDrawingTools

TDrawingTools::TDrawingTools(TDlgKelvoran& form) : FForm(form) {
    // LoadStyle writes FStyle directly, without SaveStyle or ShowChecks, so nothing is written
    // back and no menu is touched before the menu exists.
    LoadStyle();
    FLayer = new TDrawingLayer(&form, *this);
    FLayer->Name = "DrawingLayer";
    FLayer->SetParent(&form);
    // The palette's drops land on the map through the layer that lies over it.
    FLayer->OnDragOver = [&form](TObject* sender, TObject* source, int x, int y, TDragState state,
                                 bool& accept) {
        form.MainImageDragOver(sender, source, x, y, state, accept);
    };
    FLayer->OnDragDrop = [&form](TObject* sender, TObject* source, int x, int y) {
        form.MainImageDragDrop(sender, source, x, y);
    };
    // The layer takes the map image's exact bounds, so layer coordinates equal map coordinates;
    // this is why points are passed to the form's map handlers unchanged.
    FollowMap();
}

TDrawingTools::~TDrawingTools() = default;

// The items are stored in FMenu at the indices ShowChecks compares with enum values. Tools[0..3]
// must therefore follow TDrawTool's order, and the dash and end captions must follow the order of
// their enums.
void TDrawingTools::CreateMenu(TMenuItem* root) {
    auto add = [&](TMenuItem* parent, const AnsiString& caption, int shortCut,
                   std::function<void()> click) {
        auto* item = new TMenuItem(&FForm);
        item->SetCaption(caption);
        // Zero means no shortcut, as passed for separators.
        if (shortCut)
            item->SetShortCut(shortCut);
        item->OnClick = [click](TObject*) { click(); };
        parent->Add(item);
        return item;
    };
    auto* menu = new TMenuItem(&FForm);
    menu->Name = "mnu_Draw";
    menu->SetCaption("Draw");
    root->Add(menu);
    // Keys no other command of the window uses: plain letters, Esc and Return.
    FMenu.Tools[0] = add(menu, "Tokens", 27, [this] { Escape(); });
    FMenu.Tools[1] = add(menu, "Arrow", 'A', [this] { SetTool(TDrawTool::Arrow); });
    FMenu.Tools[2] = add(menu, "Route", 'R', [this] { SetTool(TDrawTool::Route); });
    FMenu.Tools[3] = add(menu, "Pen", 'P', [this] { SetTool(TDrawTool::Pen); });
    add(menu, "Finish Route", 13, [this] { FinishRoute(); });
    add(menu, "-", 0, [] {});
    // Each item copies the current style, changes one field and goes through SetStyle, so the
    // change is saved and the ticks refresh.
    for (int i = 0; i < 5; ++i)
        FMenu.Colors[i] = add(menu, kColors[i].Caption, 0, [this, i] {
            board::DrawingStyle style = FStyle;
            style.Color = kColors[i].Color;
            SetStyle(style);
        });
    add(menu, "-", 0, [] {});
    const char* widths[] = {"Thin", "Thick"};
    for (int i = 0; i < 2; ++i)
        FMenu.Widths[i] = add(menu, widths[i], 0, [this, i] {
            board::DrawingStyle style = FStyle;
            style.Width = kWidths[i];
            SetStyle(style);
        });
    add(menu, "-", 0, [] {});
    const char* dashes[] = {"Solid", "Dashed"};
    for (int i = 0; i < 2; ++i)
        FMenu.Dashes[i] = add(menu, dashes[i], 0, [this, i] {
            board::DrawingStyle style = FStyle;
            style.Dash = static_cast<board::DrawingDash>(i);
            SetStyle(style);
        });
    add(menu, "-", 0, [] {});
    const char* ends[] = {"No End", "Arrow Head", "T Bar"};
    for (int i = 0; i < 3; ++i)
        FMenu.Ends[i] = add(menu, ends[i], 0, [this, i] {
            board::DrawingStyle style = FStyle;
            style.End = static_cast<board::DrawingEnd>(i);
            SetStyle(style);
        });
}

// Ticks exactly the items matching the current tool and style; call it after any change to either.
void TDrawingTools::ShowChecks() {
    for (int i = 0; i < 4; ++i)
        Check(FMenu.Tools[i], static_cast<int>(FTool) == i);
    for (int i = 0; i < 5; ++i)
        Check(FMenu.Colors[i], FStyle.Color == kColors[i].Color);
    for (int i = 0; i < 2; ++i)
        Check(FMenu.Widths[i], FStyle.Width == kWidths[i]);
    for (int i = 0; i < 2; ++i)
        Check(FMenu.Dashes[i], static_cast<int>(FStyle.Dash) == i);
    for (int i = 0; i < 3; ++i)
        Check(FMenu.Ends[i], static_cast<int>(FStyle.End) == i);
}

// Switching tools drops any unfinished stroke or route and any press in progress.
void TDrawingTools::SetTool(TDrawTool tool) {
    FTool = tool;
    FPending.reset();
    FPressed = false;
    ShowChecks();
    FLayer->Invalidate();
}

void TDrawingTools::SetStyle(const board::DrawingStyle& style) {
    FStyle = style;
    SaveStyle();
    ShowChecks();
}

void TDrawingTools::LoadStyle() {
    QSettings settings = Settings();
    settings.beginGroup(QStringLiteral("DrawingStyle"));
    // Each default is the current field, so a missing key keeps the built-in style.
    const TColor color = settings.value(QStringLiteral("Color"), FStyle.Color).toInt();
    const int width = settings.value(QStringLiteral("Width"), FStyle.Width).toInt();
    const int dash = settings.value(QStringLiteral("Dash"), static_cast<int>(FStyle.Dash)).toInt();
    const int end = settings.value(QStringLiteral("End"), static_cast<int>(FStyle.End)).toInt();
    // Only values the menu offers: a hand-edited file cannot make a style the menu cannot show.
    if (std::any_of(std::begin(kColors), std::end(kColors),
                    [&](const NamedColor& c) { return c.Color == color; }))
        FStyle.Color = color;
    if (width == kWidths[0] || width == kWidths[1])
        FStyle.Width = static_cast<std::uint8_t>(width);
    if (dash == 0 || dash == 1)
        FStyle.Dash = static_cast<board::DrawingDash>(dash);
    if (end >= 0 && end <= 2)
        FStyle.End = static_cast<board::DrawingEnd>(end);
}

// Called from every SetStyle, so each change is written at once.
void TDrawingTools::SaveStyle() const {
    QSettings settings = Settings();
    settings.beginGroup(QStringLiteral("DrawingStyle"));
    settings.setValue(QStringLiteral("Color"), FStyle.Color);
    settings.setValue(QStringLiteral("Width"), FStyle.Width);
    settings.setValue(QStringLiteral("Dash"), static_cast<int>(FStyle.Dash));
    settings.setValue(QStringLiteral("End"), static_cast<int>(FStyle.End));
}

void TDrawingTools::FollowMap() {
    const TImage* map = FForm.MainImage;
    FLayer->SetBounds(map->Left(), map->Top(), map->Width(), map->Height());
    FLayer->Invalidate();
}

bool TDrawingTools::IsSelected(board::DrawingId id) const {
    return std::find(FSelected.begin(), FSelected.end(), id) != FSelected.end();
}

// Returning when nothing changes avoids a repaint and keeps ids in the vector unique.
void TDrawingTools::Select(board::DrawingId id, bool value) {
    if (IsSelected(id) == value)
        return;
    if (value)
        FSelected.push_back(id);
    else
        std::erase(FSelected, id);
    FLayer->Invalidate();
}

void TDrawingTools::SelectAll(bool value) {
    FSelected.clear();
    if (value)
        for (const board::Drawing& drawing : FForm.Document().Drawings())
            FSelected.push_back(drawing.Id);
    FLayer->Invalidate();
}

// Tests bounding rectangles, not the stroke itself, so a drawing can be touched by an area that
// misses its line.
void TDrawingTools::SelectTouched(const QRect& area, bool add) {
    if (!add)
        FSelected.clear();
    for (const board::Drawing& drawing : FForm.Document().Drawings())
        if (DrawingBounds(drawing).intersects(area) && !IsSelected(drawing.Id))
            FSelected.push_back(drawing.Id);
    FLayer->Invalidate();
}

// The new selection is in document order, not in the order of selection.
void TDrawingTools::ReverseSelection() {
    std::vector<board::DrawingId> reversed;
    for (const board::Drawing& drawing : FForm.Document().Drawings())
        if (!IsSelected(drawing.Id))
            reversed.push_back(drawing.Id);
    FSelected = std::move(reversed);
    FLayer->Invalidate();
}

// Loops over a copy so removals are unaffected by changes to FSelected. Ids no longer in the
// document are skipped and not counted. No history step is opened here; that is left to the
// caller.
int TDrawingTools::DeleteSelected() {
    const std::vector<board::DrawingId> selected = FSelected;
    int removed = 0;
    for (const board::DrawingId id : selected)
        if (FForm.Document().FindDrawing(id)) {
            FForm.Document().RemoveDrawingOf(id);
            ++removed;
        }
    return removed;
}

int TDrawingTools::DeleteAll() {
    const int count = FForm.Document().DrawingCount();
    // From last to first, so each removal leaves the indices still to visit unchanged.
    for (int i = count - 1; i >= 0; --i)
        FForm.Document().RemoveDrawingOf(FForm.Document().DrawingAt(i).Id);
    return count;
}

// Writes each moved copy back through ChangeDrawingTo; ids no longer in the document are skipped,
// and no history step is opened here.
void TDrawingTools::MoveSelectedBy(int dx, int dy) {
    if (dx == 0 && dy == 0)
        return;
    for (const board::DrawingId id : std::vector<board::DrawingId>(FSelected)) {
        const board::Drawing* drawing = FForm.Document().FindDrawing(id);
        if (!drawing)
            continue;
        board::Drawing moved = *drawing;
        for (board::DrawingPoint& p : moved.Points)
            p = {WrapAdd(p.X, dx), WrapAdd(p.Y, dy)};
        FForm.Document().ChangeDrawingTo(std::move(moved));
    }
}

// Drops selected ids whose drawings are gone, for example after an undo removed them.
void TDrawingTools::DocumentChanged() {
    std::erase_if(FSelected,
                  [&](board::DrawingId id) { return !FForm.Document().FindDrawing(id); });
    FLayer->Invalidate();
}

// A hit is within kPickDistance of the stroke plus half its width: a width of 4 adds 2 pixels.
std::optional<board::DrawingId> TDrawingTools::DrawingAt(QPoint at) const {
    const auto& drawings = FForm.Document().Drawings();
    // The topmost first, as it is drawn last.
    for (auto it = drawings.rbegin(); it != drawings.rend(); ++it)
        if (DistanceToDrawing(*it, QPointF(at)) <= kPickDistance + it->Style.Width / 2.0)
            return it->Id;
    return std::nullopt;
}

// Only the left button acts. Arrow and Pen start with two equal points: the first stays put and
// the last follows the mouse.
void TDrawingTools::Press(TMouseButton button, TShiftState shift, QPoint at) {
    if (button != mbLeft)
        return;
    switch (FTool) {
    case TDrawTool::Arrow:
    case TDrawTool::Pen:
        FPending = board::Drawing{{},
                                  FTool == TDrawTool::Arrow ? board::DrawingTool::Arrow
                                                            : board::DrawingTool::Pen,
                                  FStyle,
                                  {ToPoint(at), ToPoint(at)}};
        FPressed = true;
        FLayer->Invalidate();
        return;
    case TDrawTool::Route:
        // The press of a double click finishes the route without adding a point.
        if (shift & ssDouble) {
            FinishRoute();
            return;
        }
        // The first press starts a route with one point; later presses add a corner unless it
        // equals the last one, so clicking twice in place adds no duplicate.
        if (!FPending)
            FPending = board::Drawing{{}, board::DrawingTool::Route, FStyle, {ToPoint(at)}};
        else if (FPending->Points.back() != ToPoint(at))
            FPending->Points.push_back(ToPoint(at));
        FLayer->Invalidate();
        return;
    case TDrawTool::Tokens:
        break;
    }

    // Handles of selected drawings come first: they lie on top of their strokes.
    FHandle = -1;
    for (const board::DrawingId id : FSelected) {
        const board::Drawing* drawing = FForm.Document().FindDrawing(id);
        for (std::size_t i = 0; drawing && i < drawing->Points.size(); ++i)
            if (!Far(at, QPoint(drawing->Points[i].X, drawing->Points[i].Y), kHandleRadius + 2)) {
                FHandle = static_cast<int>(i);
                FHandleOf = id;
            }
    }
    if (FHandle < 0) {
        const std::optional<board::DrawingId> hit = DrawingAt(at);
        if (!hit) {
            // Bare map: a click leaves the drawings, a drag draws the window's rubber band.
            if (!(shift & ssCtrl))
                SelectAll(false);
            FBanding = true;
            FForm.MainImageMouseDown(FForm.MainImage, button, shift, at.x(), at.y());
            return;
        }
        if (shift & ssCtrl) {
            // Ctrl + click adds to the selection or takes out, as it does for tokens; no drag.
            Select(*hit, !IsSelected(*hit));
            return;
        }
        // A click on an unselected drawing replaces the selection; one on a selected drawing keeps
        // the group, so all of it drags.
        if (!IsSelected(*hit)) {
            FSelected = {*hit};
            FLayer->Invalidate();
        }
    }
    // The drag is only armed here; FMoving fills on the first move.
    FDragging = true;
    FDragFrom = at;
    FDragTo = at;
    FMoving.clear();
}

void TDrawingTools::Drag(TShiftState shift, QPoint at) {
    if (FBanding) {
        FForm.MainImageMouseMove(FForm.MainImage, shift, at.x(), at.y());
        return;
    }
    // Pen keeps a trailing point that follows the mouse and compares it with the last fixed point
    // before it. From fixed (10,10), a mouse at (12,11) only moves the trailing point; at (13,10)
    // that point is fixed and a new trailing one is added.
    if (FPending && FPressed) {
        if (FPending->Tool == board::DrawingTool::Arrow) {
            FPending->Points.back() = ToPoint(at);
        } else {
            const board::DrawingPoint& last = FPending->Points[FPending->Points.size() - 2];
            if (Far(at, QPoint(last.X, last.Y), kPenStep))
                FPending->Points.back() = ToPoint(at), FPending->Points.push_back(ToPoint(at));
            else
                FPending->Points.back() = ToPoint(at);
        }
        FLayer->Invalidate();
        return;
    }
    if (!FDragging)
        return;
    FDragTo = at;
    const int dx = at.x() - FDragFrom.x();
    const int dy = at.y() - FDragFrom.y();
    // Copies are rebuilt from the document each move, offset by the total since the press, so
    // offsets never accumulate.
    FMoving.clear();
    if (FHandle >= 0) {
        if (const board::Drawing* drawing = FForm.Document().FindDrawing(FHandleOf)) {
            board::Drawing reshaped = *drawing;
            // Reshaping moves only the grabbed point to the mouse; the other points stay.
            reshaped.Points[static_cast<std::size_t>(FHandle)] = ToPoint(at);
            FMoving.push_back(std::move(reshaped));
        }
    } else {
        for (const board::DrawingId id : FSelected)
            if (const board::Drawing* drawing = FForm.Document().FindDrawing(id)) {
                board::Drawing moved = *drawing;
                for (board::DrawingPoint& p : moved.Points)
                    p = {WrapAdd(p.X, dx), WrapAdd(p.Y, dy)};
                FMoving.push_back(std::move(moved));
            }
    }
    FLayer->Invalidate();
}

void TDrawingTools::Release(TMouseButton button, TShiftState shift, QPoint at) {
    if (button != mbLeft)
        return;
    if (FBanding) {
        FBanding = false;
        FForm.MainImageMouseUp(FForm.MainImage, button, shift, at.x(), at.y());
        return;
    }
    if (FPending && FPressed) {
        // Runs Drag once more so the release position is the stroke's last point.
        Drag(shift, at);
        FPressed = false;
        if (FPending->Tool == board::DrawingTool::Pen) {
            // Pen points go through SimplifyLine before commit, removing the many near-straight
            // points the pen collected.
            FPending->Points = SimplifyLine(FPending->Points, kPenTolerance);
            Commit("Draw Pen");
        } else {
            Commit("Draw Arrow");
        }
        return;
    }
    if (!FDragging)
        return;
    // The copies are cleared after the final Drag, so the layer then paints only the document.
    Drag(shift, at);
    FDragging = false;
    FMoving.clear();
    const int dx = at.x() - FDragFrom.x();
    const int dy = at.y() - FDragFrom.y();
    // A press without movement changes nothing and records no history step.
    if (dx == 0 && dy == 0) {
        FLayer->Invalidate();
        return;
    }
    if (FHandle >= 0) {
        // The step object spans the document change and SetModified, scoped to this block.
        TBoardStep step(*FForm.FHistory, "Reshape Drawing");
        if (const board::Drawing* drawing = FForm.Document().FindDrawing(FHandleOf)) {
            board::Drawing reshaped = *drawing;
            reshaped.Points[static_cast<std::size_t>(FHandle)] = ToPoint(at);
            FForm.Document().ChangeDrawingTo(std::move(reshaped));
        }
        FHandle = -1;
        FForm.SetModified();
    } else {
        // The selected tokens go along, as the selected drawings go along with a dragged token.
        TBoardStep step(*FForm.FHistory, "Move");
        // The form moves the selected tokens and the selected drawings together.
        FForm.MoveSelectedBy(dx, dy, nullptr);
    }
}

// The pending drawing is always cleared, even when rejected. It is rejected with fewer than two
// points or with every point within kShortest of the first: an arrow from (5,5) to (6,7) adds
// nothing, nor does a route of one click ended by Return.
void TDrawingTools::Commit(const char* stepName) {
    board::Drawing drawing = std::move(*FPending);
    FPending.reset();
    FLayer->Invalidate();
    const board::DrawingPoint first = drawing.Points.front();
    const bool hasLength = std::any_of(
        drawing.Points.begin(), drawing.Points.end(), [&](const board::DrawingPoint& p) {
            return Far(QPoint(p.X, p.Y), QPoint(first.X, first.Y), kShortest);
        });
    if (drawing.Points.size() < 2 || !hasLength)
        return;
    // A new id is taken only for a drawing that is kept.
    drawing.Id = FForm.Document().NewDrawingId();
    TBoardStep step(*FForm.FHistory, stepName);
    FForm.Document().AddDrawingOnTop(std::move(drawing));
    FForm.SetModified();
}

void TDrawingTools::FinishRoute() {
    if (FTool == TDrawTool::Route && FPending)
        Commit("Draw Route");
}

// With an unfinished route, Esc only drops that route and the tool stays Route.
void TDrawingTools::Escape() {
    if (FTool == TDrawTool::Route && FPending) {
        FPending.reset();
        FLayer->Invalidate();
        return;
    }
    SetTool(TDrawTool::Tokens);
}

namespace {

// Ramer–Douglas–Peucker: keeps the interior point farthest from the chord first–last if it lies
// beyond tolerance, then splits there and recurses on each half. Distance is perpendicular to the
// line through the ends; when the ends coincide, it is the straight distance to the first end.
void Simplify(const std::vector<board::DrawingPoint>& points, std::size_t first, std::size_t last,
              double tolerance, std::vector<bool>& keep) {
    if (last <= first + 1)
        return;
    const QPointF a(points[first].X, points[first].Y);
    const QPointF b(points[last].X, points[last].Y);
    const QPointF ab = b - a;
    const double length = std::hypot(ab.x(), ab.y());
    double farthest = -1;
    std::size_t at = first;
    for (std::size_t i = first + 1; i < last; ++i) {
        const QPointF p(points[i].X, points[i].Y);
        const double distance =
            length > 0 ? std::abs(ab.x() * (a.y() - p.y()) - (a.x() - p.x()) * ab.y()) / length
                       : std::hypot(p.x() - a.x(), p.y() - a.y());
        if (distance > farthest) {
            farthest = distance;
            at = i;
        }
    }
    // Every interior point lies within tolerance, so none of them is marked.
    if (farthest <= tolerance)
        return;
    keep[at] = true;
    Simplify(points, first, at, tolerance, keep);
    Simplify(points, at, last, tolerance, keep);
}

} // namespace

// Both ends are always kept. For (0,0),(5,1),(10,0) at 1.5: the chord has length 10 and (5,1) lies
// 1 from it, so the result is (0,0),(10,0).
std::vector<board::DrawingPoint> SimplifyLine(const std::vector<board::DrawingPoint>& points,
                                              double tolerance) {
    if (points.size() <= 2)
        return points;
    std::vector<bool> keep(points.size(), false);
    keep.front() = keep.back() = true;
    Simplify(points, 0, points.size() - 1, tolerance, keep);
    std::vector<board::DrawingPoint> kept;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (keep[i])
            kept.push_back(points[i]);
    return kept;
}
