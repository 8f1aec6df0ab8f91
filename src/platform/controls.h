// Controls: windowless graphic controls drawn by their parent, and windowed controls backed by a
// QWidget. Graphic controls always lie below the windowed children of the same parent.
#pragma once

#include "platform/events.h"
#include "platform/graphicindex.h"
#include "render/ellipsecache.h"
#include "render/graphics.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QPainter;

class TWinControl;
class TGraphicControl;
class TForm;

enum TMouseButton { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32,
                      ssDouble = 64;
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TDragMode { dmManual = 0, dmAutomatic = 1 };
enum TDragKind { dkDrag = 0, dkDock = 1 };
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
using TCursor = int;
constexpr TCursor crDefault = 0, crNoDrop = -13, crDrag = -12;
using TAnchors = unsigned;
constexpr TAnchors akLeft = 1, akTop = 2, akRight = 4, akBottom = 8;

using TNotifyEvent = TEvent<void(TObject* Sender)>;
using TMouseEvent =
    TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TEvent<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TDragOverEvent =
    TEvent<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = TEvent<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TStartDragEvent = TEvent<void(TObject* Sender)>;
using TEndDragEvent = TEvent<void(TObject* Sender, TObject* Target, int X, int Y)>;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
    void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
    void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
    void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const {
        return {FLeft, FTop, WrapAdd(FLeft, FWidth), WrapAdd(FTop, FHeight)};
    }

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* parent);
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool value);
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign value);

    AnsiString Hint;
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool value) {
        FShowHint = value;
        ParentShowHint = false;
    }
    bool ParentShowHint = true;
    // The text a tooltip shows over the control, when it shows one.
    virtual bool Tooltip(AnsiString& text) const {
        if (!ShowHint() || Hint.empty())
            return false;
        text = Hint;
        return true;
    }
    // Whether Tooltip's text is UTF-8 (typed in characters beyond Windows-1252).
    virtual bool TooltipIsUtf8() const { return false; }
    TCursor Cursor = crDefault;
    TColor Color = clBtnFace;

    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TCursor DragCursor = crDrag;
    TDragKind DragKind = dkDrag;
    TDragMode DragMode() const { return FDragMode; }
    virtual void SetDragMode(TDragMode value) { FDragMode = value; }
    TStartDragEvent OnStartDrag;
    TEndDragEvent OnEndDrag;
    TDragDropEvent OnDragDrop;
    TDragOverEvent OnDragOver;

    // Shows the control's current state at once.
    virtual void Repaint();
    virtual void Invalidate();
    void BringToFront();
    void SendToBack();
    TPoint ClientToScreen(TPoint point) const;
    TPoint ScreenToClient(TPoint point) const;
    // Immediate starts the drag at the press; otherwise after the mouse moved Threshold pixels.
    void BeginDrag(bool Immediate, int Threshold = -1);
    bool Dragging() const;

    // The platform calls these when the mouse or a drag reaches the control.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void Click();
    virtual void DblClick();
    // Without an OnDragOver handler the control refuses every drop.
    virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
    virtual void DragDrop(TObject* source, int x, int y);

    // The form the control lies on, or nullptr.
    TForm* ParentForm() const;
    virtual bool IsWindowed() const { return false; }
    // How many times the control asked to be shown again; tests read it.
    int RepaintCount() const { return FRepaintCount; }

protected:
    virtual void BoundsChanged(const QRect& old);
    virtual void VisibleChanged() {}

    int FLeft = 0;
    int FTop = 0;
    int FWidth = 0;
    int FHeight = 0;

private:
    friend class TWinControl;
    TWinControl* FParent = nullptr;
    bool FVisible = true;
    bool FShowHint = false;
    TAlign FAlign = alNone;
    TDragMode FDragMode = dmManual;
    int FRepaintCount = 0;
    // Place in the parent's stacking order: higher lies above.
    std::int64_t FStackKey = 0;
    friend class TGraphicIndex;
    // The last collection of the parent's graphic children that took this control.
    std::uint64_t FCollected = 0;
};

// A windowless control: its parent paints it, in stacking order, on its own surface.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;
    // The canvas lives as long as the control, so pen, brush and font carry from paint to paint.
    TCanvas* Canvas();
    virtual void Paint() {}
    // A paint left the control out, wholly under others: its canvas takes on what that paint
    // would have left in it, so its next paint looks as if none had been left out. By default it
    // paints with its canvas bound to nothing, which draws nothing.
    virtual void PaintLeftOut() { Paint(); }

    // Called by the parent's surface with its painter; ellipses may come from the window's cache.
    void PaintOnSurface(QPainter& painter, const QRect& exposed, TEllipseCache* ellipses = nullptr);

    // The rectangle painting is clipped to, on the parent's board.
    QRect PaintBounds() const { return SafeRect(FLeft, FTop, FWidth, FHeight); }
    // Where this control's paint surely leaves opaque pixels, whatever lies under it and whatever
    // its canvas holds, on the parent's board; empty where nothing is sure.
    virtual QRect OpaqueArea() const { return QRect(); }
    // Whether `above`, painted over this control, paints every pixel this control paints.
    virtual bool CoveredBy(const TGraphicControl& above, bool smoothText) const {
        (void)above;
        (void)smoothText;
        return false;
    }

protected:
    // The canvas as its last paint left it, or nullptr before the first paint.
    const TCanvas* ExistingCanvas() const { return FCanvas.get(); }
    // A canvas is made at its first use; a control that set up its canvas before then sets it
    // up here.
    virtual void CanvasMade(TCanvas& canvas) { (void)canvas; }

private:
    std::unique_ptr<TCanvas> FCanvas;
};

// A control with a window of its own; its graphic children are drawn on that window.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    QWidget* Handle() const { return FWidget; }
    // The widget that holds the client area (a form's lies below its menu bar).
    QWidget* ClientWidget() const { return FClient ? FClient : FWidget.data(); }
    bool IsWindowed() const override { return true; }
    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int index) const { return FControls.at(static_cast<std::size_t>(index)); }
    // The topmost visible graphic control at a point of the window, or nullptr. The point is where
    // the window shows it, so the scroll position counts.
    TGraphicControl* GraphicControlAt(QPoint point) const;
    // The windowed descendant (or this control) at a point of the client area.
    TControl* ControlAtPos(QPoint point) const;
    // A child's place in the stacking order, bottom first; -1 for a control that is no child.
    int ControlIndex(const TControl* control) const;
    // Moves a child to a place in the stacking order, as BringToFront does to the top place.
    void SetControlIndex(TControl* control, int index);
    int ClientWidth() const;
    int ClientHeight() const;
    void SetParent(TWinControl* parent) override;
    void SetVisible(bool value) override;
    void Repaint() override;
    void Invalidate() override;
    void SetFocus();

    // Lays the aligned children out in the client area.
    void AlignControls();
    // Paints the window's own face; graphic children come on top.
    virtual void PaintWindow(QPainter& painter, const QRect& exposed);
    // Paints the graphic children that meet the exposed part of the window, each once, bottom
    // first.
    void PaintControls(QPainter& painter, const QRect& exposed);
    void PaintControls(QPainter& painter, const QRegion& exposed);
    // Invalidates part of the client area, given as the graphic children's positions are.
    void InvalidateRect(const QRect& rect);

    // The graphic children lie on a board that can scroll under the window while the windowed
    // children stay put: their positions never change, the window shows the board from ScrollPos
    // on, inside the viewport. Client coordinates (ClientToScreen, ScreenToClient, the children's
    // Left and Top) are board coordinates.
    QPoint ScrollPos() const { return FScrollPos; }
    void SetScrollPos(QPoint pos);
    // Where the board shows, in the window's own coordinates; an empty one means everywhere.
    QRect Viewport() const { return FViewport; }
    void SetViewport(const QRect& viewport);
    // The wheel over the window: true when it scrolled something.
    virtual bool WheelScroll(QPoint angleDelta, bool horizontal);
    // A drag whose pointer is at a point of the window (its own coordinates) may scroll the board
    // toward the point; true when it did.
    virtual bool DragScrollToward(QPoint point);
    // The graphic children meeting a rectangle of the board, bottom first.
    std::vector<TGraphicControl*> GraphicControlsIn(const QRect& area) const;

    // The board shows at Zoom percent around ZoomOrigin, a point of the board that the window
    // shows in the same place at every zoom while nothing is scrolled; ScrollPos counts the
    // window's pixels. At 100 every pixel is where it is without zoom.
    int Zoom() const { return FZoom; }
    QPoint ZoomOrigin() const { return FZoomOrigin; }
    void SetZoom(int percent, QPoint origin);
    // The board's pixel under a point of the window.
    QPoint BoardPoint(QPoint window) const;
    // The point of the window where a board pixel's top-left corner shows.
    QPoint WindowPoint(QPoint board) const;
    // The window's pixels that show any part of a rectangle of the board, and the board's pixels
    // that show in any part of a rectangle of the window.
    QRect WindowRect(const QRect& board) const;
    QRect BoardRect(const QRect& window) const;
    // The wheel with Ctrl over a point of the window: true when it zoomed.
    virtual bool WheelZoom(QPoint angleDelta, QPoint point);

protected:
    // Subclasses with a widget of their own (buttons, edits, forms) pass it here.
    explicit TWinControl(TComponent* AOwner, QWidget* widget);
    void BoundsChanged(const QRect& old) override;
    void SetClientWidget(QWidget* client) { FClient = client; }

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void Restack(TControl* control, bool toFront);
    // A stacking key for the child at a place of FControls, between the keys of its neighbours.
    std::int64_t KeyBetweenNeighbours(std::size_t index);
    void GraphicBoundsChanged(TControl* control, const QRect& old);
    // A cell list whose first entries need not be looked at.
    struct ListSkip {
        const std::vector<TControl*>* List = nullptr;
        std::size_t Entries = 0;
    };
    // Where a collection found its controls: when they came from one cell's list besides the
    // large controls, and already in stacking order, that list and each control's place in it
    // (kNoPlace for a large control).
    struct CollectedFrom {
        const std::vector<TControl*>* List = nullptr;
        std::vector<std::size_t> Places;
    };
    static constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);
    void CollectGraphics(const QRegion& board, std::vector<TGraphicControl*>& out, ListSkip skip,
                         CollectedFrom* from) const;
    // A child that lay on the board when the last paint was remembered changed.
    void ChildChanged(const TControl* child);
    void RememberPaint(const QRegion& board, const QRect& showing, bool smoothText,
                       const std::vector<bool>& hidden);
    // Paints the graphic children at a zoom other than 100 %.
    void PaintZoomed(QPainter& painter, const QRegion& shown);

    QPointer<QWidget> FWidget;
    QWidget* FClient = nullptr;
    std::vector<TControl*> FControls;
    bool FAligning = false;
    TGraphicIndex FIndex;
    std::int64_t FTopKey = 0;
    std::int64_t FBottomKey = 0;
    QPoint FScrollPos;
    QRect FViewport;
    int FZoom = 100;
    QPoint FZoomOrigin;
    TEllipseCache FEllipses;
    // Numbers the collections, so a control listed in several cells is taken once.
    mutable std::uint64_t FCollections = 0;
    std::vector<TGraphicControl*> FPaintControls;
    CollectedFrom FPaintFrom;
    // What the last paint found under the top of a high pile: the first entries of one cell list
    // were all hidden under controls painted over them, or not shown at all. Until a control
    // that was there then changes, the next paint of the same area starts after them, so
    // tokens read into a pile one after another cost each repaint only what came since.
    struct PaintMemo {
        bool Valid = false;
        ListSkip Skip;
        QRegion Board;
        QRect Showing;
        bool SmoothText = false;
        std::int64_t TopKey = 0;
    } FPaintMemo;
};

// The window that paints a windowed control and its graphic children and feeds them the mouse.
QWidget* CreateControlSurface(TWinControl* control);

// The control that a QWidget belongs to, or nullptr.
TWinControl* ControlOfWidget(const QWidget* widget);
