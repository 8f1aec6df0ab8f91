/*
 * Builds forms on Qt widgets: each TForm owns a FormWindow that lays an optional menu bar over the
 * client surface and passes the window's resize, show, close and key events to the form through
 * Application->Dispatch. SetClientSize turns a client size into a window size, FitOnScreen cuts a
 * sizeable window to its screen, and TFormScroller scrolls what no longer fits. Closing asks
 * CloseQuery, except during RunModalLoop, where it sets mrCancel and the loop processes events
 * until a ModalResult is set or the application terminates.
 */
#include "platform/application.h"

#include "io/ansi.h"
#include "platform/formscroll.h"
#include "platform/menus.h"
#include "platform/stdctrls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {

// The top-level window of a form: an optional menu bar above the client area.
class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm* form) : FForm(form) {}

    void SetClient(QWidget* client) { FClient = client; }
    void SetMenuBar(QMenuBar* bar) { FMenuBar = bar; }
    int MenuHeight() const { return FMenuBar ? FMenuBar->sizeHint().height() : 0; }

    // The menu bar spans the top at its preferred height and the client takes the rest; a window
    // shorter than the bar leaves the client zero high, not negative.
    void LayOut() {
        const int menuHeight = MenuHeight();
        if (FMenuBar)
            FMenuBar->setGeometry(0, 0, width(), menuHeight);
        if (FClient)
            FClient->setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight));
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // Laid out first, so the form's scroller measures the client at its new size.
        LayOut();
        Application->Dispatch([this] { FForm->WindowResized(); });
    }

    void showEvent(QShowEvent*) override {
        // The window handle may not exist yet, and the flag makes the screen connection once
        // however often the window is shown.
        if (!FScreenWatched && windowHandle()) {
            FScreenWatched = true;
            // Queued: the window system is still moving the window when it reports the screen.
            QObject::connect(
                windowHandle(), &QWindow::screenChanged, this,
                [this] { Application->Dispatch([this] { FForm->WindowScreenChanged(); }); },
                Qt::QueuedConnection);
        }
        // The frame is known once the window is shown: it may no longer fit.
        Application->Dispatch([this] { FForm->WindowScreenChanged(); });
    }

    void closeEvent(QCloseEvent* event) override {
        // The form decides: its close query may keep the window open.
        event->ignore();
        Application->Dispatch([this] { FForm->Close(); });
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Esc, Return and Enter go straight to the dialog buttons; KeyDown and OnKeyDown never see
        // them.
        if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
            event->key() == Qt::Key_Enter) {
            Application->Dispatch([&] { FForm->DialogKey(event->key()); });
            return;
        }
        TShiftState shift = 0;
        if (event->modifiers() & Qt::ShiftModifier)
            shift |= ssShift;
        if (event->modifiers() & Qt::ControlModifier)
            shift |= ssCtrl;
        if (event->modifiers() & Qt::AltModifier)
            shift |= ssAlt;
        bool taken = false;
        Application->Dispatch(
            [&] { taken = FForm->KeyDown(event->key(), shift, event->isAutoRepeat()); });
        if (taken)
            return;
        QWidget::keyPressEvent(event);
    }

private:
    TForm* FForm;
    QWidget* FClient = nullptr;
    QMenuBar* FMenuBar = nullptr;
    bool FScreenWatched = false;
};

// The frame's width on each side, from the gaps between the outer and inner rectangles; their
// inclusive right and bottom edges cancel in the differences.
QMargins FrameMargins(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                    frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

FormWindow* WindowOf(const TForm* form) { return static_cast<FormWindow*>(form->Handle()); }

// Depth first through the children in order: the first visible button flagged Cancel (or Default)
// wins, nested windowed controls are searched in turn, nullptr means none.
TButton* FindButton(const TWinControl* parent, bool cancel) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* control = parent->Controls(i);
        if (auto* button = dynamic_cast<TButton*>(control)) {
            if (button->Visible() && (cancel ? button->Cancel : button->Default))
                return button;
        } else if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
            if (TButton* found = FindButton(windowed, cancel))
                return found;
        }
    }
    return nullptr;
}

} // namespace

// ---- TForm

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, new FormWindow(this)) {
    // The client surface is parented and registered before the scroller is made, since the
    // scroller puts its bars on ClientWidget.
    QWidget* client = CreateControlSurface(this);
    client->setParent(Handle());
    SetClientWidget(client);
    WindowOf(this)->SetClient(client);
    client->show();
    FScroller = std::make_unique<TFormScroller>(this);
    Font.Color = clWindowText;
}

// DoDestroy's flag makes OnDestroy run only once, also when it was called before the destructor.
TForm::~TForm() { DoDestroy(); }

void TForm::DoDestroy() {
    if (FDestroyed)
        return;
    FDestroyed = true;
    if (OnDestroy)
        Application->Dispatch([this] { OnDestroy(this); });
}

void TForm::AfterConstruction() {
    if (OnCreate)
        Application->Dispatch([this] { OnCreate(this); });
}

void TForm::SetCaption(const AnsiString& caption) {
    FCaption = caption;
    Handle()->setWindowTitle(ToQString(caption));
}

void TForm::SetClientWidth(int width) { SetClientSize(width, ClientHeight()); }

void TForm::SetClientHeight(int height) { SetClientSize(ClientWidth(), height); }

void TForm::SetClientSize(int width, int height) {
    FormWindow* window = WindowOf(this);
    // The menu bar adds to the height: a 400 by 300 client under a 25 pixel bar asks for a 400 by
    // 325 window, fixed for a dialog, possibly cut to the screen otherwise.
    const int menuHeight = window->MenuHeight();
    if (FBorderStyle == bsDialog)
        window->setFixedSize(width, height + menuHeight);
    else
        FitOnScreen(QSize(width, height + menuHeight));
    window->LayOut();
    // FWidth and FHeight hold the whole window, menu included; SetContent records the requested
    // client size and scrolls back to the top left.
    FWidth = window->width();
    FHeight = window->height();
    FScroller->SetContent(QSize(width, height));
}

void TForm::FitOnScreen(QSize wanted) {
    QWidget* window = Handle();
    const QScreen* screen = window->screen();
    if (!screen) {
        window->resize(wanted);
        return;
    }
    // Sizes are the desktop's logical pixels, whatever the display's scale.
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameMargins(window);
    const int extent = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
    const QSize size = TFormScroller::FitWindow(wanted, area.size(), frame, extent);
    window->resize(size);
    // A window that got its full size, or one not yet visible, stays where it is.
    if (size == wanted || !window->isVisible())
        return;
    // A window cut to its screen also lies inside it, with its frame.
    const QSize outer(size.width() + frame.left() + frame.right(),
                      size.height() + frame.top() + frame.bottom());
    const QPoint at = window->pos();
    // Clamped into the area: with an area 1920 wide at 0, a 1000-wide outer window at x 1500 moves
    // to 920.
    window->move(
        std::max(area.left(), std::min(at.x(), area.left() + area.width() - outer.width())),
        std::max(area.top(), std::min(at.y(), area.top() + area.height() - outer.height())));
}

void TForm::WindowResized() {
    if (FScroller)
        FScroller->Update();
}

void TForm::WindowScreenChanged() {
    if (FBorderStyle == bsDialog)
        return;
    // Only ever smaller: the user's own size stands where the screen has room for it.
    const QSize size = Handle()->size();
    FitOnScreen(size);
    WindowOf(this)->LayOut();
    FWidth = Handle()->width();
    FHeight = Handle()->height();
    FScroller->Update();
}

bool TForm::WheelScroll(QPoint angleDelta, bool horizontal) {
    return FScroller->Wheel(angleDelta, horizontal);
}

bool TForm::DragScrollToward(QPoint point) { return FScroller->DragToward(point); }

void TForm::ZoomAround(int percent, QPoint windowPoint) {
    int top = 0;
    for (int i = 0; i < ControlCount(); ++i)
        if (Controls(i)->Visible() && Controls(i)->Align() == alTop)
            top += Controls(i)->Height();
    const QPoint origin(0, top);
    // Where the point lies on the board, to the fraction of a pixel, before and after.
    const auto onBoard = [&](int w, int s, int a) {
        return (static_cast<double>(w) + s - a) * 100.0 / Zoom() + a;
    };
    const double x = onBoard(windowPoint.x(), ScrollPos().x(), ZoomOrigin().x());
    const double y = onBoard(windowPoint.y(), ScrollPos().y(), ZoomOrigin().y());
    SetZoom(percent, origin);
    // The bar ranges follow the new zoomed size before ScrollTo clamps to them.
    FScroller->Update();
    const auto scroll = [&](double b, int a, int w) {
        return static_cast<int>(std::lround((b - a) * percent / 100.0 + a - w));
    };
    FScroller->ScrollTo(
        QPoint(scroll(x, origin.x(), windowPoint.x()), scroll(y, origin.y(), windowPoint.y())));
}

bool TForm::WheelZoom(QPoint angleDelta, QPoint point) {
    // Only vertical wheel motion zooms, and only with a handler; false leaves the wheel event
    // untaken.
    if (!OnWheelZoom || angleDelta.y() == 0)
        return false;
    OnWheelZoom(this, angleDelta.y(), point);
    return true;
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    FBorderStyle = style;
    // The window flags depend on the style, Qt::Dialog or Qt::Window, so the icons are applied
    // again.
    SetBorderIcons(FBorderIcons);
    if (style == bsDialog)
        Handle()->setFixedSize(Handle()->size());
}

void TForm::SetBorderIcons(TBorderIcons icons) {
    FBorderIcons = icons;
    Qt::WindowFlags flags = (FBorderStyle == bsDialog ? Qt::Dialog : Qt::Window) |
                            Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (icons & biSystemMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (FBorderStyle != bsDialog) {
            if (icons & biMinimize)
                flags |= Qt::WindowMinimizeButtonHint;
            if (icons & biMaximize)
                flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    // Qt hides a window whose flags change, so a visible one is shown again.
    const bool visible = Handle()->isVisible();
    Handle()->setWindowFlags(flags);
    if (visible)
        Handle()->show();
}

void TForm::SetMenu(TMainMenu* menu) {
    FMenu = menu;
    // The client size is read before the bar changes, so the client keeps its size and the window
    // grows or shrinks by the bar.
    const int clientWidth = ClientWidth();
    const int clientHeight = ClientHeight();
    delete FMenuBar;
    FMenuBar = nullptr;
    if (menu) {
        FMenuBar = new QMenuBar(Handle());
        FMenuBar->setNativeMenuBar(false);
        menu->BuildInto(FMenuBar, Handle());
        FMenuBar->show();
    }
    WindowOf(this)->SetMenuBar(FMenuBar);
    SetClientSize(clientWidth, clientHeight);
}

QSize TForm::ContentSize() const { return FScroller->Content(); }

void TForm::PlaceOnScreen() {
    if (FPlaced)
        return;
    FPlaced = true;
    // Only poScreenCenter moves the window, and only on the first showing since FPlaced was
    // cleared.
    if (Position != poScreenCenter)
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = Handle()->frameGeometry().size();
    // QRect::center() lies half a pixel up and left of the true centre: an area of even size
    // would put a window as large as the area one pixel off it.
    Handle()->move(area.topLeft() +
                   QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2));
}

void TForm::Show() {
    PlaceOnScreen();
    SetVisible(true);
    Handle()->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        Handle()->raise();
    Handle()->activateWindow();
}

void TForm::Hide() {
    Handle()->hide();
    SetVisible(false);
}

bool TForm::Showing() const { return Handle()->isVisible(); }

void TForm::Close() {
    // In a modal run the close query is not asked: mrCancel ends RunModalLoop's loop, which hides
    // the form.
    if (FModal) {
        FModalResult = mrCancel;
        return;
    }
    if (!CloseQuery())
        return;
    Hide();
    if (Application->MainForm() == this)
        Application->Terminate();
}

bool TForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

int TForm::ShowModal() { return Application->Interaction().ShowModal(*this); }

int TForm::RunModalLoop() {
    FModal = true;
    FModalResult = mrNone;
    // Each showing is centred afresh.
    FPlaced = false;
    Handle()->setWindowModality(Qt::ApplicationModal);
    // The window that was active gets the keyboard and its hints back afterwards, also where no
    // window manager hands activation on.
    const QPointer<QWidget> previous = QApplication::activeWindow();
    Show();
    while (FModalResult == mrNone && !Application->Terminated())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Termination also ends the run; a run ended without a result reports mrCancel.
    if (FModalResult == mrNone)
        FModalResult = mrCancel;
    Hide();
    Handle()->setWindowModality(Qt::NonModal);
    FModal = false;
    // QPointer turns null if that window was deleted meanwhile; the form itself or a hidden window
    // is not activated.
    if (previous && previous != Handle() && previous->isVisible())
        previous->activateWindow();
    return FModalResult;
}

bool TForm::KeyDown(int key, TShiftState shift, bool autoRepeat) {
    if (!KeyPreview || !OnKeyDown)
        return false;
    // The guard clears FKeyRepeating when the handler returns or throws, so KeyRepeating is true
    // only during OnKeyDown.
    struct Repeat {
        bool& Flag;
        ~Repeat() { Flag = false; }
    } repeat{FKeyRepeating};
    FKeyRepeating = autoRepeat;
    int taken = key;
    OnKeyDown(this, taken, shift);
    return taken == 0;
}

void TForm::DialogKey(int key) {
    // Esc looks for the Cancel button, Return and Enter for the default one; with none, nothing
    // happens.
    TButton* button = FindButton(this, key == Qt::Key_Escape);
    if (button)
        button->Click();
}
