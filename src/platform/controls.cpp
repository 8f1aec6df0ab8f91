/*
 * Maps the program's control tree onto Qt widgets. A windowed control owns one widget, a
 * ControlSurface unless another is given, tagged with a pointer back to the control. Graphic
 * controls have no widget: they are listed in their windowed parent's spatial index FIndex under a
 * stacking key, and that parent paints and hit-tests them. Input reaches the ControlSurface, which
 * picks the graphic child under the pointer, keeps it as capture while a button is held, and runs
 * the mouse, wheel and paint handlers through Application->Dispatch. Painting and hit-testing work
 * in board coordinates, turned to and from window pixels by the scroll position and zoom; a paint
 * memo lets a repeated paint skip the hidden bottom of one crowded index cell.
 */
#include "platform/controls.h"

#include "io/ansi.h"
#include "platform/application.h"
#include "platform/occlusion.h"
#include "render/scaledtext.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QVariant>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace {

// Widget property holding the owning TWinControl as a void pointer; ControlOfWidget reads it back.
constexpr const char* kControlProperty = "kelvoranControl";

// Builds the shift state from the keyboard modifiers and the buttons held now. In a release event
// Qt no longer counts the released button as held, so its flag is absent there.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (modifiers & Qt::AltModifier)
        shift |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    if (buttons & Qt::LeftButton)
        shift |= ssLeft;
    if (buttons & Qt::RightButton)
        shift |= ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= ssMiddle;
    return shift;
}

// Only the left, right and middle buttons are mapped. For any other button it returns false, and
// the callers drop the event without touching capture or the drag manager.
bool ButtonOf(Qt::MouseButton button, TMouseButton& result) {
    switch (button) {
    case Qt::LeftButton:
        result = mbLeft;
        return true;
    case Qt::RightButton:
        result = mbRight;
        return true;
    case Qt::MiddleButton:
        result = mbMiddle;
        return true;
    default:
        return false;
    }
}

// The window of a windowed control: paints the control's face and its graphic children, and hands
// mouse input to the graphic child under the pointer (which keeps it until the button is released).
class ControlSurface : public QWidget {
public:
    // Mouse tracking makes move events arrive with no button held, so controls see the pointer
    // hover.
    explicit ControlSurface(TWinControl* control) : FControl(control) {
        setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(control)));
        setMouseTracking(true);
        // Every paint covers what it exposes, so scrolling can move the pixels already shown.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Many small changes before the next paint (a whole board loading) become one full update:
    // collecting thousands of rectangles costs more than painting the window once.
    void Invalidate(const QRect& rect) {
        // The 65th rectangle asked for since the last paint turns the request into one
        // whole-window update. From then on calls return at once, until paintEvent clears both
        // counters.
        if (FWholePending)
            return;
        if (++FPendingRects > kMaxPendingRects) {
            FWholePending = true;
            update();
            return;
        }
        update(rect);
    }

    // Called when a control leaves this window, so later moves and releases are not routed to it.
    void Forget(const TControl* control) {
        if (FCapture == control)
            FCapture = nullptr;
    }

protected:
    // The counters are cleared before painting, so invalidations made while painting count toward
    // the next paint. An exception from a control ends this paint and is shown by Dispatch.
    void paintEvent(QPaintEvent* event) override {
        FPendingRects = 0;
        FWholePending = false;
        QPainter painter(this);
        // Two far-apart changes (a token moved across the board) are painted as two small areas,
        // not as the large rectangle around them.
        const QRegion exposed = event->region();
        Application->Dispatch([&] {
            for (const QRect& part : exposed)
                FControl->PaintWindow(painter, part);
            FControl->PaintControls(painter, exposed);
        });
    }

    // With Ctrl held, zoom is tried first. If the control declines, as the base WheelZoom does,
    // the wheel scrolls instead. Shift makes the scroll horizontal. An ignored event passes on to
    // the parent widget.
    void wheelEvent(QWheelEvent* event) override {
        const bool horizontal = (event->modifiers() & Qt::ShiftModifier) != 0;
        bool used = false;
        if (event->modifiers() & Qt::ControlModifier) {
            Application->Dispatch([&] {
                used = FControl->WheelZoom(event->angleDelta(), event->position().toPoint());
            });
            if (used) {
                event->accept();
                return;
            }
        }
        Application->Dispatch(
            [&] { used = FControl->WheelScroll(event->angleDelta(), horizontal); });
        if (used)
            event->accept();
        else
            event->ignore();
    }

    // A new window size changes the room left for top, bottom and client-aligned children.
    void resizeEvent(QResizeEvent*) override { FControl->AlignControls(); }

    void mousePressEvent(QMouseEvent* event) override { Press(event, false); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { Press(event, true); }

    // The drag manager hears of the position before the control handles the move.
    void mouseMoveEvent(QMouseEvent* event) override {
        Application->DragManager().NoteMouse(event->globalPosition().toPoint());
        // A drag takes the release for itself; without a button held nothing is captured any more.
        if (event->buttons() == Qt::NoButton)
            FCapture = nullptr;
        TControl* target = FCapture ? FCapture : TargetAt(event->position().toPoint());
        const QPoint local = LocalPoint(target, event->position().toPoint());
        const TShiftState shift = ShiftOf(event->modifiers(), event->buttons());
        Application->Dispatch([&] { target->MouseMove(shift, local.x(), local.y()); });
    }

    // The target is chosen before capture is dropped, so the release goes to the control that took
    // the press. Capture ends only when no button is left held. Click needs a left release inside
    // the target's bounds: on a 20 by 10 token, a release at local (25, 3) gives MouseUp but no
    // Click.
    void mouseReleaseEvent(QMouseEvent* event) override {
        TMouseButton button;
        if (!ButtonOf(event->button(), button))
            return;
        Application->DragManager().NoteMouse(event->globalPosition().toPoint());
        TControl* target = FCapture ? FCapture : TargetAt(event->position().toPoint());
        if (event->buttons() == Qt::NoButton)
            FCapture = nullptr;
        const QPoint local = LocalPoint(target, event->position().toPoint());
        const TShiftState shift = ShiftOf(event->modifiers(), event->buttons());
        const bool inside = QRect(0, 0, target->Width(), target->Height()).contains(local);
        Application->Dispatch([&] {
            target->MouseUp(button, shift, local.x(), local.y());
            if (button == mbLeft && inside)
                target->Click();
        });
    }

    // Tooltip events are answered here and reported as handled.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            ShowHintAt(help);
            return true;
        }
        return QWidget::event(event);
    }

private:
    // The topmost graphic child under the window point, or the windowed control itself when none
    // is there.
    TControl* TargetAt(QPoint point) const {
        if (TGraphicControl* graphic = FControl->GraphicControlAt(point))
            return graphic;
        return FControl;
    }

    // The window point is turned into a board point first. The windowed control takes that as is,
    // and a graphic child gets it relative to its own Left and Top through WrapSub.
    QPoint LocalPoint(const TControl* target, QPoint point) const {
        const QPoint board = FControl->BoardPoint(point);
        if (target == FControl)
            return board;
        return QPoint(WrapSub(board.x(), target->Left()), WrapSub(board.y(), target->Top()));
    }

    // Every press, a double click too, sets capture to the control under the pointer. A left
    // double click calls DblClick before MouseDown, and both see ssDouble. A double click with
    // another button only gives MouseDown with ssDouble.
    void Press(QMouseEvent* event, bool doubleClick) {
        TMouseButton button;
        if (!ButtonOf(event->button(), button))
            return;
        Application->DragManager().NoteMouse(event->globalPosition().toPoint());
        TControl* target = TargetAt(event->position().toPoint());
        FCapture = target;
        const QPoint local = LocalPoint(target, event->position().toPoint());
        TShiftState shift = ShiftOf(event->modifiers(), event->buttons());
        if (doubleClick)
            shift |= ssDouble;
        Application->Dispatch([&] {
            if (doubleClick && button == mbLeft)
                target->DblClick();
            target->MouseDown(button, shift, local.x(), local.y());
        });
    }

    // The event stays accepted on every path: passed on to the parent's surface, it would find
    // the tokens that lie hidden beneath this window there.
    void ShowHintAt(QHelpEvent* help) {
        // A child window covering the point means the hint belongs to that window, so none is
        // shown from here. The area is where the tip stays up: the whole window, or the graphic
        // control's bounds mapped through scroll and zoom.
        const TControl* control = childAt(help->pos()) ? nullptr : TargetAt(help->pos());
        AnsiString hint;
        if (!control || !control->Tooltip(hint)) {
            QToolTip::hideText();
            return;
        }
        QRect area = rect();
        if (control != FControl)
            area = FControl->WindowRect(
                SafeRect(control->Left(), control->Top(), control->Width(), control->Height()));
        // A hint's lines end in CR LF, and its text is shown as typed, never read as markup.
        QString text = control->TooltipIsUtf8()
                           ? QString::fromUtf8(hint.data(), static_cast<qsizetype>(hint.size()))
                           : ToQString(hint);
        // CR LF is replaced before lone CR. The other order would turn each CR LF into two line
        // breaks.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // Text Qt would take for markup is escaped, with spacing kept. A hint such as "<b>" is
        // then shown literally.
        if (Qt::mightBeRichText(text))
            text = Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
        QToolTip::showText(help->globalPos(), text, this, area, Application->HintHidePause);
    }

    // The windowed control this surface belongs to; it deletes the surface, not the other way
    // round.
    TWinControl* FControl;
    // The control that took the last press, kept until no button is held or the control is
    // removed.
    TControl* FCapture = nullptr;
    static constexpr int kMaxPendingRects = 64;
    int FPendingRects = 0;
    bool FWholePending = false;
};

} // namespace

// The new widget has no parent yet; TWinControl::SetParent places it under the parent's client
// widget.
QWidget* CreateControlSurface(TWinControl* control) { return new ControlSurface(control); }

// Walks from the widget up through its parents to the nearest one tagged with a control. Returns
// null when no ancestor is tagged.
TWinControl* ControlOfWidget(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        const QVariant value = widget->property(kControlProperty);
        if (value.isValid())
            return static_cast<TWinControl*>(value.value<void*>());
    }
    return nullptr;
}

// ---- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

// The drag manager hears of the destruction only while the application object still exists, since
// its destructor clears Application. The parent then drops this control from its list and index.
TControl::~TControl() {
    if (Application)
        Application->DragManager().ControlDestroyed(this);
    if (FParent)
        FParent->RemoveControl(this);
}

// Unchanged bounds do nothing, so there is no repaint or realignment. The old rectangle is taken
// before the fields change, so BoundsChanged can repaint and re-index from it.
void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight)
        return;
    const QRect old = SafeRect(FLeft, FTop, FWidth, FHeight);
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    BoundsChanged(old);
}

// For a graphic child, the parent's paint memo is checked and its index entry is moved from the
// old bounds to the new. Both the old and the new areas are repainted when visible. AlignControls
// calling back here through SetBounds is stopped by its own reentry guard.
void TControl::BoundsChanged(const QRect& old) {
    if (FParent && !IsWindowed()) {
        FParent->ChildChanged(this);
        FParent->GraphicBoundsChanged(this, old);
    }
    if (FParent && FVisible) {
        FParent->InvalidateRect(old);
        FParent->InvalidateRect(SafeRect(FLeft, FTop, FWidth, FHeight));
    }
    if (FParent && FAlign != alNone)
        FParent->AlignControls();
}

// RemoveControl and InsertControl keep FParent; this method never sets it itself.
void TControl::SetParent(TWinControl* parent) {
    if (parent == FParent)
        return;
    if (FParent)
        FParent->RemoveControl(this);
    if (parent)
        parent->InsertControl(this);
}

// Hiding repaints the area too, so what lay beneath shows again. An aligned control changes the
// layout either way.
void TControl::SetVisible(bool value) {
    if (value == FVisible)
        return;
    FVisible = value;
    VisibleChanged();
    if (FParent) {
        FParent->ChildChanged(this);
        FParent->InvalidateRect(SafeRect(FLeft, FTop, FWidth, FHeight));
        if (FAlign != alNone)
            FParent->AlignControls();
    }
}

// The layout is redone even when the alignment is unchanged.
void TControl::SetAlign(TAlign value) {
    FAlign = value;
    if (FParent)
        FParent->AlignControls();
}

void TControl::Repaint() {
    ++FRepaintCount;
    Invalidate();
}

// Nothing happens without a parent or while hidden: the control is painted only by its parent.
void TControl::Invalidate() {
    if (FParent && FVisible) {
        FParent->ChildChanged(this);
        FParent->InvalidateRect(SafeRect(FLeft, FTop, FWidth, FHeight));
    }
}

void TControl::BringToFront() {
    if (FParent)
        FParent->Restack(this, true);
}

void TControl::SendToBack() {
    if (FParent)
        FParent->Restack(this, false);
}

// A windowed control maps through its own widget after turning the board point into a window
// point. A graphic control adds its Left and Top and asks its parent, climbing to a windowed
// ancestor; without a parent the point comes back unchanged.
TPoint TControl::ClientToScreen(TPoint point) const {
    if (IsWindowed()) {
        const auto* self = static_cast<const TWinControl*>(this);
        const QPoint global =
            self->ClientWidget()->mapToGlobal(self->WindowPoint(QPoint(point.X, point.Y)));
        return {global.x(), global.y()};
    }
    if (!FParent)
        return point;
    return FParent->ClientToScreen({WrapAdd(point.X, FLeft), WrapAdd(point.Y, FTop)});
}

// The inverse of ClientToScreen: the parent's client point, less this control's Left and Top.
TPoint TControl::ScreenToClient(TPoint point) const {
    if (IsWindowed()) {
        const auto* self = static_cast<const TWinControl*>(this);
        const QPoint local =
            self->BoardPoint(self->ClientWidget()->mapFromGlobal(QPoint(point.X, point.Y)));
        return {local.x(), local.y()};
    }
    if (!FParent)
        return point;
    const TPoint inParent = FParent->ScreenToClient(point);
    return {WrapSub(inParent.X, FLeft), WrapSub(inParent.Y, FTop)};
}

void TControl::BeginDrag(bool Immediate, int Threshold) {
    Application->DragManager().BeginDrag(this, Immediate, Threshold);
}

// True only while the drag manager holds this control as its source.
bool TControl::Dragging() const { return Application->DragManager().Source() == this; }

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TControl::Click() {
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick)
        OnDblClick(this);
}

// Accept starts as whether a handler is set, so a control without one refuses drops. A handler may
// change it.
void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    accept = static_cast<bool>(OnDragOver);
    if (OnDragOver)
        OnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, int x, int y) {
    if (OnDragDrop)
        OnDragDrop(this, source, x, y);
}

// The top of the parent chain, or null when that top is not a TForm.
TForm* TControl::ParentForm() const {
    const TControl* control = this;
    while (control->FParent)
        control = control->FParent;
    return dynamic_cast<TForm*>(const_cast<TControl*>(control));
}

// ---- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}

TGraphicControl::~TGraphicControl() = default;

// The canvas is made on first use, and CanvasMade sees it once, before anything paints on it.
TCanvas* TGraphicControl::Canvas() {
    if (!FCanvas) {
        FCanvas = std::make_unique<TCanvas>();
        CanvasMade(*FCanvas);
    }
    return FCanvas.get();
}

// Paint runs only when the control's paint bounds meet the exposed rectangle. The canvas draws
// relative to the bounds' top left and is clipped to their overlap. EndPaint runs on both paths
// before an exception passes on.
void TGraphicControl::PaintOnSurface(QPainter& painter, const QRect& exposed,
                                     TEllipseCache* ellipses) {
    const QRect bounds = PaintBounds();
    const QRect clip = bounds.intersected(exposed);
    if (clip.isEmpty())
        return;
    TCanvas* canvas = Canvas();
    canvas->BeginPaint(&painter, bounds.topLeft(), clip, ellipses);
    try {
        Paint();
    } catch (...) {
        canvas->EndPaint();
        throw;
    }
    canvas->EndPaint();
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TWinControl(AOwner, nullptr) {}

// The widget stays hidden until the control has a parent and is visible; SetParent shows it.
TWinControl::TWinControl(TComponent* AOwner, QWidget* widget) : TControl(AOwner) {
    FWidget = widget ? widget : new ControlSurface(this);
    FWidget->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
    FWidget->hide();
}

// Children lose their parent first, so their own destructors do not call back into this one. Their
// windows are unparented so that deleting this widget does not delete theirs along with it.
TWinControl::~TWinControl() {
    for (TControl* control : FControls) {
        control->FParent = nullptr;
        if (auto* windowed = dynamic_cast<TWinControl*>(control); windowed && windowed->FWidget)
            windowed->FWidget->setParent(nullptr);
    }
    FControls.clear();
    delete FWidget.data();
}

// Measured in window pixels, not board units.
int TWinControl::ClientWidth() const { return ClientWidget()->width(); }

int TWinControl::ClientHeight() const { return ClientWidget()->height(); }

// Qt hides a widget whose parent changes, so it is shown again here when visible. Geometry uses
// the board bounds as they are.
void TWinControl::SetParent(TWinControl* parent) {
    TControl::SetParent(parent);
    if (!FWidget)
        return;
    FWidget->setParent(parent ? parent->ClientWidget() : nullptr);
    FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
    if (parent && Visible())
        FWidget->show();
}

// The widget follows the flag only while the control has a parent; SetParent shows it later
// otherwise.
void TWinControl::SetVisible(bool value) {
    TControl::SetVisible(value);
    if (FWidget && Parent())
        FWidget->setVisible(value);
}

// Repaints both the area in the parent and the control's own window.
void TWinControl::Repaint() {
    TControl::Repaint();
    if (FWidget)
        ClientWidget()->update();
}

// Only the own window is updated. Unlike the base, it leaves the parent's paint memo alone.
void TWinControl::Invalidate() {
    if (FWidget)
        ClientWidget()->update();
}

void TWinControl::SetFocus() {
    if (FWidget)
        FWidget->setFocus(Qt::OtherFocusReason);
}

// The widget moves before the base repaints and realigns around the new bounds.
void TWinControl::BoundsChanged(const QRect& old) {
    if (FWidget && Parent())
        FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
    TControl::BoundsChanged(old);
}

// A new control goes on top, with a key above all others. Graphic controls enter the index at
// their bounds and are painted there. Windowed ones are found by their widgets instead.
void TWinControl::InsertControl(TControl* control) {
    FControls.push_back(control);
    control->FParent = this;
    control->FStackKey = ++FTopKey;
    if (!control->IsWindowed())
        FIndex.Add(control,
                   SafeRect(control->FLeft, control->FTop, control->FWidth, control->FHeight));
    if (!control->IsWindowed())
        control->Invalidate();
    if (control->Align() != alNone)
        AlignControls();
}

// The paint memo is dropped, since its list positions may change. A visible graphic control's area
// is repainted so it disappears. std::next(it).base() is the forward iterator to the same element
// the reverse iterator found.
void TWinControl::RemoveControl(TControl* control) {
    FPaintMemo.Valid = false;
    if (control->FVisible && !control->IsWindowed())
        InvalidateRect(
            SafeRect(control->Left(), control->Top(), control->Width(), control->Height()));
    // Controls are mostly removed in the reverse order of their insertion: search from the back.
    auto it = std::find(FControls.rbegin(), FControls.rend(), control);
    if (it != FControls.rend())
        FControls.erase(std::next(it).base());
    FIndex.Remove(control,
                  SafeRect(control->FLeft, control->FTop, control->FWidth, control->FHeight));
    control->FParent = nullptr;
    if (auto* surface = dynamic_cast<ControlSurface*>(ClientWidget()))
        surface->Forget(control);
}

// The control moves to the end or the front of the list and takes a new top or bottom key, so keys
// stay in list order. It is taken out of the index under its old key and put back under its new
// one. Windows are raised or lowered; graphic controls are repainted.
void TWinControl::Restack(TControl* control, bool toFront) {
    auto it = std::find(FControls.begin(), FControls.end(), control);
    if (it == FControls.end())
        return;
    FControls.erase(it);
    FPaintMemo.Valid = false;
    if (toFront)
        FControls.push_back(control);
    else
        FControls.insert(FControls.begin(), control);
    // The index keeps its lists in stacking order: the control goes to its new place there too.
    const QRect bounds = SafeRect(control->FLeft, control->FTop, control->FWidth, control->FHeight);
    if (!control->IsWindowed())
        FIndex.Remove(control, bounds);
    control->FStackKey = toFront ? ++FTopKey : --FBottomKey;
    if (!control->IsWindowed())
        FIndex.Add(control, bounds);
    if (auto* windowed = dynamic_cast<TWinControl*>(control); windowed && windowed->FWidget) {
        if (toFront)
            windowed->FWidget->raise();
        else
            windowed->FWidget->lower();
    } else {
        control->Invalidate();
    }
}

// Gives the control now at index a key between its neighbours' keys: the next top key when last,
// the next bottom key when first. With neighbours 10 and 20 it gets 15. With 10 and 11 there is no
// room, so all keys are dealt again as 1<<20, 2<<20 and so on, and the control's own new key is
// returned.
std::int64_t TWinControl::KeyBetweenNeighbours(std::size_t index) {
    if (index + 1 == FControls.size())
        return ++FTopKey;
    if (index == 0)
        return --FBottomKey;
    const std::int64_t below = FControls[index - 1]->FStackKey;
    const std::int64_t above = FControls[index + 1]->FStackKey;
    if (above - below > 1)
        return below + (above - below) / 2;
    // No room left between them: the keys are dealt again, in the same order and far apart.
    // The index's lists stay in order, as every key keeps its place among the others.
    constexpr std::int64_t kGap = std::int64_t{1} << 20;
    std::int64_t key = 0;
    for (TControl* child : FControls)
        child->FStackKey = key += kGap;
    FBottomKey = FControls.front()->FStackKey;
    FTopKey = FControls.back()->FStackKey;
    return FControls[index]->FStackKey;
}

// Returns -1 when the control is not a child.
int TWinControl::ControlIndex(const TControl* control) const {
    // Tokens asked about are mostly near the top: search from the back.
    for (std::size_t i = FControls.size(); i-- > 0;)
        if (FControls[i] == control)
            return static_cast<int>(i);
    return -1;
}

// The index is clamped into the list: with five children, 9 becomes 4. Raising each windowed child
// in list order leaves the last one topmost, as in painting.
void TWinControl::SetControlIndex(TControl* control, int index) {
    const int current = ControlIndex(control);
    if (current < 0 || index == current)
        return;
    index = std::clamp(index, 0, ControlCount() - 1);
    FControls.erase(FControls.begin() + current);
    FControls.insert(FControls.begin() + index, control);
    FPaintMemo.Valid = false;
    // Painting and hit-testing go by the key: the control takes one between its new neighbours',
    // and the index lists it again at that place.
    const QRect bounds = SafeRect(control->FLeft, control->FTop, control->FWidth, control->FHeight);
    if (!control->IsWindowed())
        FIndex.Remove(control, bounds);
    control->FStackKey = KeyBetweenNeighbours(static_cast<std::size_t>(index));
    if (!control->IsWindowed())
        FIndex.Add(control, bounds);
    if (auto* windowed = dynamic_cast<TWinControl*>(control); windowed && windowed->FWidget) {
        // Windows keep their own order: lay them out again in ours.
        for (TControl* child : FControls)
            if (auto* w = dynamic_cast<TWinControl*>(child); w && w->FWidget)
                w->FWidget->raise();
    } else {
        control->Invalidate();
    }
}

// Takes a window point; outside a set viewport nothing is found. Each index list at the board
// point is read from its top. A control keyed below one already found is never above it, so the
// scan stops there. The bounds test runs in 64 bits, so Left plus Width cannot overflow. Only
// graphic controls are indexed, which makes the cast hold.
TGraphicControl* TWinControl::GraphicControlAt(QPoint point) const {
    if (FViewport.isValid() && !FViewport.contains(point))
        return nullptr;
    const QPoint board = BoardPoint(point);
    std::vector<const std::vector<TControl*>*> lists;
    FIndex.ListsAt(board, lists);
    TControl* found = nullptr;
    for (const auto* list : lists)
        // Each list is in stacking order: its topmost control at the point is the last one there,
        // so a pile of a million tokens is answered by its top.
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            TControl* control = *it;
            if (found && found->FStackKey > control->FStackKey)
                break;
            if (!control->FVisible)
                continue;
            const std::int64_t x = board.x() - std::int64_t{control->FLeft};
            const std::int64_t y = board.y() - std::int64_t{control->FTop};
            if (x >= 0 && y >= 0 && x < control->FWidth && y < control->FHeight) {
                found = control;
                break;
            }
        }
    return static_cast<TGraphicControl*>(found);
}

// Keeps the index in step with a graphic control's new bounds.
void TWinControl::GraphicBoundsChanged(TControl* control, const QRect& old) {
    FIndex.Move(control, old,
                SafeRect(control->FLeft, control->FTop, control->FWidth, control->FHeight));
}

// Fills out with the visible graphic controls that meet the board region, bottom to top. A control
// found in several lists is taken once, by stamping it with this collection's number. When exactly
// one small cell is among the lists, each result's place in that cell is recorded, or kNoPlace
// when it came from a large list. That list is reported only if no sort was needed, so the places
// line up with out.
void TWinControl::CollectGraphics(const QRegion& board, std::vector<TGraphicControl*>& out,
                                  ListSkip skip, CollectedFrom* from) const {
    out.clear();
    std::vector<const std::vector<TControl*>*> lists;
    FIndex.CandidateLists(board, lists);
    const std::vector<TControl*>* cell = nullptr;
    std::size_t cells = 0;
    for (const auto* list : lists)
        if (!FIndex.IsLargeList(list)) {
            cell = list;
            ++cells;
        }
    if (from) {
        from->List = nullptr;
        from->Places.clear();
        if (cells == 1 && from->Places.capacity() < out.capacity())
            from->Places.reserve(out.capacity());
    }
    const bool places = from && cells == 1;
    const bool repeats = lists.size() > 1;
    const std::uint64_t collection = ++FCollections;
    std::size_t listed = 0;
    for (const auto* list : lists)
        listed += list->size();
    // A board piled high on one spot lists a million controls: room for them grows by doubling,
    // so the pages are not asked for afresh at every paint.
    if (out.capacity() < listed)
        out.reserve(std::max(listed, 2 * out.capacity()));
    // One pass reads each control once, and notes whether they come in stacking order: controls
    // are mostly listed in the order they came, so a pile on one spot is in order already.
    bool ordered = true;
    std::int64_t lastKey = std::numeric_limits<std::int64_t>::min();
    constexpr std::size_t kAhead = 8;
    for (const auto* list : lists) {
        const std::vector<TControl*>& controls = *list;
        // The skipped first entries of the remembered list were all hidden or out of view in an
        // identical earlier paint.
        const std::size_t first = list == skip.List ? std::min(skip.Entries, controls.size()) : 0;
        for (std::size_t i = first; i < controls.size(); ++i) {
            if (i + kAhead < controls.size())
                __builtin_prefetch(controls[i + kAhead]);
            TControl* control = controls[i];
            if (repeats) {
                if (control->FCollected == collection)
                    continue;
                control->FCollected = collection;
            }
            if (!control->FVisible || control->IsWindowed())
                continue;
            const QRect bounds =
                SafeRect(control->FLeft, control->FTop, control->FWidth, control->FHeight);
            if (!board.intersects(bounds))
                continue;
            ordered = ordered && control->FStackKey > lastKey;
            lastKey = control->FStackKey;
            out.push_back(static_cast<TGraphicControl*>(control));
            if (places)
                from->Places.push_back(list == cell ? i : kNoPlace);
        }
    }
    if (places && ordered)
        from->List = cell;
    if (!ordered)
        std::sort(out.begin(), out.end(),
                  [](const TControl* a, const TControl* b) { return a->FStackKey < b->FStackKey; });
}

// Board coordinates in; visible graphic controls in stacking order out.
std::vector<TGraphicControl*> TWinControl::GraphicControlsIn(const QRect& area) const {
    std::vector<TGraphicControl*> found;
    CollectGraphics(QRegion(area), found, ListSkip{}, nullptr);
    return found;
}

// A window point over a child window belonging to another control is passed to that control,
// mapped into its client. Otherwise the answer is the topmost graphic child, then this control.
TControl* TWinControl::ControlAtPos(QPoint point) const {
    QWidget* client = ClientWidget();
    if (QWidget* child = client->childAt(point)) {
        if (TWinControl* owner = ControlOfWidget(child); owner && owner != this) {
            const QPoint inner = owner->ClientWidget()->mapFrom(client, point);
            return owner->ControlAtPos(inner);
        }
    }
    if (TGraphicControl* graphic = GraphicControlAt(point))
        return graphic;
    return const_cast<TWinControl*>(this);
}

// The guard stops the realignment that each SetBounds below would start. Top-aligned controls
// stack down from the top in list order and bottom-aligned ones up from the bottom. Client-aligned
// ones take what is left: in a 300-pixel window with 40 used at the top and 30 at the bottom, that
// is y 40 and height 230. The qualified call skips any SetBounds override.
void TWinControl::AlignControls() {
    if (FAligning || !FWidget)
        return;
    FAligning = true;
    QWidget* client = ClientWidget();
    int top = 0;
    int bottom = client->height();
    for (TControl* control : FControls) {
        if (!control->FVisible)
            continue;
        switch (control->FAlign) {
        case alTop:
            control->TControl::SetBounds(0, top, client->width(), control->FHeight);
            top += control->FHeight;
            break;
        case alBottom:
            bottom -= control->FHeight;
            control->TControl::SetBounds(0, bottom, client->width(), control->FHeight);
            break;
        default:
            break;
        }
    }
    for (TControl* control : FControls)
        if (control->FVisible && control->FAlign == alClient)
            control->TControl::SetBounds(0, top, client->width(), std::max(0, bottom - top));
    FAligning = false;
}

// Only the exposed part of the background is filled, with the control's Color.
void TWinControl::PaintWindow(QPainter& painter, const QRect& exposed) {
    painter.fillRect(exposed, ColorToQColor(Color));
}

void TWinControl::PaintControls(QPainter& painter, const QRect& exposed) {
    PaintControls(painter, QRegion(exposed));
}

// The exposed region is clipped to the viewport. At 100 % a window point is a board point plus the
// scroll position. An identical earlier paint lets collection skip the known-hidden start of the
// remembered cell. The painter is moved by minus the scroll, so controls draw at board
// coordinates, and restored on both paths.
void TWinControl::PaintControls(QPainter& painter, const QRegion& exposed) {
    const QRegion shown = FViewport.isValid() ? exposed.intersected(FViewport) : exposed;
    if (shown.isEmpty())
        return;
    if (FZoom != 100) {
        PaintZoomed(painter, shown);
        return;
    }
    const QRegion board = shown.translated(FScrollPos);
    // The list lives with the window: a paint of a board piled high would otherwise ask the
    // system for megabytes of fresh pages each time.
    std::vector<TGraphicControl*>& controls = FPaintControls;
    // Each control's clip is its bounds within the part of the board the window shows; the
    // exposed region itself clips underneath, as the paint's own clip.
    const QRect showing = (FViewport.isValid() ? FViewport.translated(FScrollPos)
                                               : QRect(FScrollPos, ClientWidget()->size()))
                              .intersected(board.boundingRect());
    const bool smoothText = IsScaledSurface(painter);
    const bool remembered = FPaintMemo.Valid && FPaintMemo.Board == board &&
                            FPaintMemo.Showing == showing && FPaintMemo.SmoothText == smoothText;
    CollectGraphics(board, controls, remembered ? FPaintMemo.Skip : ListSkip{}, &FPaintFrom);
    if (controls.empty())
        return;
    // Controls wholly under others are left out, as those outside the exposed part are.
    const std::vector<bool> hidden = HiddenControls(controls, showing, smoothText);
    RememberPaint(board, showing, smoothText, hidden);
    painter.save();
    painter.translate(-FScrollPos);
    try {
        // Each control paints once per paint, whatever parts of it are exposed, so the state its
        // canvas carries from paint to paint is the same as when the whole window is painted.
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (!hidden[i])
                controls[i]->PaintOnSurface(painter, showing, &FEllipses);
            else if (controls[i]->PaintBounds().intersects(showing))
                controls[i]->PaintLeftOut();
    } catch (...) {
        painter.restore();
        throw;
    }
    painter.restore();
}

// Each exposed rectangle is turned into a board area, with no memo or ellipse cache. The transform
// sends board point b to (b - origin) × scale + origin - scroll, as WindowPoint does. At 200 %
// with origin (100, 100) and no scroll, board (150, 100) lands at window (200, 100).
void TWinControl::PaintZoomed(QPainter& painter, const QRegion& shown) {
    QRegion board;
    for (const QRect& part : shown)
        board += BoardRect(part);
    std::vector<TGraphicControl*>& controls = FPaintControls;
    const QRect showing = BoardRect(FViewport.isValid() ? FViewport : ClientWidget()->rect())
                              .intersected(board.boundingRect());
    CollectGraphics(board, controls, ListSkip{}, nullptr);
    if (controls.empty())
        return;
    // Drawn at the zoomed size, every line and letter sharp; ellipses are drawn afresh rather
    // than copied from the cache of 100 % ones. The map is smoothed only where it shrinks.
    const bool smoothText = IsScaledSurface(painter);
    const std::vector<bool> hidden = HiddenControls(controls, showing, smoothText);
    const qreal scale = FZoom / 100.0;
    painter.save();
    painter.translate(FZoomOrigin - FScrollPos);
    painter.scale(scale, scale);
    painter.translate(-FZoomOrigin);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, FZoom < 100);
    try {
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (!hidden[i])
                controls[i]->PaintOnSurface(painter, showing, nullptr);
            else if (controls[i]->PaintBounds().intersects(showing))
                controls[i]->PaintLeftOut();
    } catch (...) {
        painter.restore();
        throw;
    }
    painter.restore();
}

namespace {

// Rounds toward minus infinity: -7 / 2 gives -3 with remainder -1 and signs that differ, so -4.
// CeilDiv(7, 2) is -FloorDiv(-7, 2), that is 4.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }
int Clamp(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, -kCoordLimit, kCoordLimit));
}

} // namespace

// A percent below 1 becomes 1, so BoardPoint never divides by zero. The whole window is repainted
// and the paint memo dropped.
void TWinControl::SetZoom(int percent, QPoint origin) {
    if (percent == FZoom && origin == FZoomOrigin)
        return;
    FZoom = std::max(1, percent);
    FZoomOrigin = origin;
    FPaintMemo.Valid = false;
    if (FWidget)
        ClientWidget()->update();
}

// The scroll is in window pixels and is added before scaling about the zoom origin. At 200 % with
// origin 100 and no scroll, window 200 and 201 both give board 150. The result is clamped to the
// coordinate limit.
QPoint TWinControl::BoardPoint(QPoint window) const {
    if (FZoom == 100)
        return window + FScrollPos;
    const auto axis = [&](int w, int s, int a) {
        return Clamp(FloorDiv((std::int64_t{w} + s - a) * 100, FZoom) + a);
    };
    return {axis(window.x(), FScrollPos.x(), FZoomOrigin.x()),
            axis(window.y(), FScrollPos.y(), FZoomOrigin.y())};
}

// Rounds down, so each board pixel lands on the first window pixel it covers.
QPoint TWinControl::WindowPoint(QPoint board) const {
    if (FZoom == 100)
        return board - FScrollPos;
    const auto axis = [&](int b, int s, int a) {
        return Clamp(FloorDiv((std::int64_t{b} - a) * FZoom, 100) + a - s);
    };
    return {axis(board.x(), FScrollPos.x(), FZoomOrigin.x()),
            axis(board.y(), FScrollPos.y(), FZoomOrigin.y())};
}

// The left and top edges round down and the edge past right and bottom rounds up, so every window
// pixel the board rectangle touches in part is covered. At 50 %, board x 3 to 4 gives window x 1
// to 2.
QRect TWinControl::WindowRect(const QRect& board) const {
    if (FZoom == 100 || board.isEmpty())
        return board.translated(-FScrollPos);
    const auto from = [&](std::int64_t b, int s, int a) {
        return FloorDiv((b - a) * FZoom, 100) + a - s;
    };
    const auto to = [&](std::int64_t b, int s, int a) {
        return CeilDiv((b - a) * FZoom, 100) + a - s;
    };
    const std::int64_t left = from(board.left(), FScrollPos.x(), FZoomOrigin.x());
    const std::int64_t top = from(board.top(), FScrollPos.y(), FZoomOrigin.y());
    const std::int64_t right = to(std::int64_t{board.right()} + 1, FScrollPos.x(), FZoomOrigin.x());
    const std::int64_t bottom =
        to(std::int64_t{board.bottom()} + 1, FScrollPos.y(), FZoomOrigin.y());
    return SafeRect(left, top, right - left, bottom - top);
}

// Rounds outward the same way, from window pixels to the board area they show.
QRect TWinControl::BoardRect(const QRect& window) const {
    if (FZoom == 100 || window.isEmpty())
        return window.translated(FScrollPos);
    const auto from = [&](std::int64_t w, int s, int a) {
        return FloorDiv((w + s - a) * 100, FZoom) + a;
    };
    const auto to = [&](std::int64_t w, int s, int a) {
        return CeilDiv((w + s - a) * 100, FZoom) + a;
    };
    const std::int64_t left = from(window.left(), FScrollPos.x(), FZoomOrigin.x());
    const std::int64_t top = from(window.top(), FScrollPos.y(), FZoomOrigin.y());
    const std::int64_t right =
        to(std::int64_t{window.right()} + 1, FScrollPos.x(), FZoomOrigin.x());
    const std::int64_t bottom =
        to(std::int64_t{window.bottom()} + 1, FScrollPos.y(), FZoomOrigin.y());
    return SafeRect(left, top, right - left, bottom - top);
}

// Declining here makes the surface scroll instead.
bool TWinControl::WheelZoom(QPoint, QPoint) { return false; }

// The memo records the top key at its paint. A child keyed above it, such as one newly inserted
// with the next key, leaves the memo in place; any change to a child at or below it drops the
// memo.
void TWinControl::ChildChanged(const TControl* child) {
    // Controls that came after the paint lie above everything it found hidden.
    if (child->FStackKey <= FPaintMemo.TopKey)
        FPaintMemo.Valid = false;
}

// The memo stays invalid unless collection reported one ordered cell. Entries becomes the smallest
// cell place among the painted controls, or the list's size when none painted. With places 0 to 3
// and the first two hidden, the next identical paint starts that list at entry 2.
void TWinControl::RememberPaint(const QRegion& board, const QRect& showing, bool smoothText,
                                const std::vector<bool>& hidden) {
    FPaintMemo.Valid = false;
    if (!FPaintFrom.List)
        return;
    // Every entry of the cell's list before the first one that paints was hidden or not shown.
    std::size_t entries = FPaintFrom.List->size();
    for (std::size_t i = 0; i < hidden.size(); ++i)
        if (!hidden[i] && FPaintFrom.Places[i] != kNoPlace)
            entries = std::min(entries, FPaintFrom.Places[i]);
    FPaintMemo = {true, {FPaintFrom.List, entries}, board, showing, smoothText, FTopKey};
}

// Delta is old minus new. Scrolling from (0, 0) to (30, 0) moves the shown pixels 30 left, and
// only the 30-pixel strip on the right is painted. A move as large as the area in either axis
// repaints it whole. Without a widget only the position is stored.
void TWinControl::SetScrollPos(QPoint pos) {
    if (pos == FScrollPos)
        return;
    const QPoint delta = FScrollPos - pos;
    FScrollPos = pos;
    QWidget* client = FWidget ? ClientWidget() : nullptr;
    if (!client)
        return;
    // What stays in view is moved on the screen; only the strip that comes into view is painted.
    const QRect area = FViewport.isValid() ? FViewport : client->rect();
    if (std::abs(delta.x()) >= area.width() || std::abs(delta.y()) >= area.height())
        client->update(area);
    else
        client->scroll(delta.x(), delta.y(), area);
}

// Given in window pixels; an invalid rectangle means the whole client widget.
void TWinControl::SetViewport(const QRect& viewport) {
    if (viewport == FViewport)
        return;
    FViewport = viewport;
    if (FWidget)
        ClientWidget()->update();
}

bool TWinControl::WheelScroll(QPoint, bool) { return false; }

bool TWinControl::DragScrollToward(QPoint) { return false; }

// The board rectangle is turned into window pixels and clipped to the viewport. Nothing is asked
// for when it falls outside. A ControlSurface merges the requests, and any other widget is updated
// directly.
void TWinControl::InvalidateRect(const QRect& board) {
    if (!FWidget || board.isEmpty())
        return;
    QRect rect = WindowRect(board);
    if (FViewport.isValid()) {
        rect = rect.intersected(FViewport);
        if (rect.isEmpty())
            return;
    }
    if (auto* surface = dynamic_cast<ControlSurface*>(ClientWidget()))
        surface->Invalidate(rect);
    else
        ClientWidget()->update(rect);
}
