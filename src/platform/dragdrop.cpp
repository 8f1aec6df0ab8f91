#include "platform/dragdrop.h"

#include "platform/application.h"
#include "platform/controls.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWidget>
#include <cstdlib>

namespace {

constexpr int kScrollInterval = 30; // milliseconds

} // namespace

TDragManager::~TDragManager() {
    // The application goes away: no handler may run any more.
    Finish();
}

void TDragManager::BeginDrag(TControl* source, bool immediate, int threshold) {
    if (FSource || !source)
        return;
    FSource = source;
    FOver = nullptr;
    FTarget = nullptr;
    FStarted = false;
    FStart = FMouse;
    FThreshold = threshold < 0 ? QApplication::startDragDistance() : threshold;
    // The whole application's input passes here while the drag runs: the drag owns the mouse and
    // Esc, wherever the pointer is.
    qApp->installEventFilter(this);
    if (immediate)
        Start();
}

void TDragManager::Start() {
    FStarted = true;
    if (FSource->OnStartDrag) {
        TControl* source = FSource;
        Application->Dispatch([source] { source->OnStartDrag(source); });
    }
    if (FSource)
        MoveTo(FMouse);
}

void TDragManager::CancelDrag() {
    if (!FSource)
        return;
    TControl* source = FSource;
    const bool started = FStarted;
    LeaveOver();
    Finish();
    if (!started)
        return;
    FEnding = source;
    if (source->OnEndDrag)
        Application->Dispatch([source] { source->OnEndDrag(source, nullptr, 0, 0); });
    FEnding = nullptr;
}

void TDragManager::ControlDestroyed(const TControl* control) {
    if (control == FEnding)
        FEnding = nullptr;
    if (control == FOver)
        FOver = nullptr;
    if (control == FTarget)
        FTarget = nullptr;
    if (control == FSource)
        Finish();
}

TControl* TDragManager::ControlUnder(QPoint global, QPoint& local) const {
    TForm* form = FSource ? FSource->ParentForm() : nullptr;
    if (!form || !form->Showing())
        return nullptr;
    QWidget* client = form->ClientWidget();
    const QPoint point = client->mapFromGlobal(global);
    if (!client->rect().contains(point))
        return nullptr;
    TControl* control = form->ControlAtPos(point);
    const TPoint inControl = control->ScreenToClient({global.x(), global.y()});
    local = QPoint(inControl.X, inControl.Y);
    return control;
}

void TDragManager::LeaveOver() {
    TControl* over = FOver;
    FOver = nullptr;
    FTarget = nullptr;
    if (!over || !FSource)
        return;
    TControl* source = FSource;
    const QPoint point = FTargetPoint;
    bool accept = false;
    Application->Dispatch(
        [&] { over->DragOver(source, point.x(), point.y(), dsDragLeave, accept); });
}

void TDragManager::MoveTo(QPoint global) {
    FMouse = global;
    QPoint local;
    TControl* control = ControlUnder(global, local);
    if (control != FOver)
        LeaveOver();
    if (!FSource)
        return;
    const TDragState state = control == FOver ? dsDragMove : dsDragEnter;
    FOver = control;
    FTargetPoint = local;
    bool accept = false;
    if (control) {
        TControl* source = FSource;
        Application->Dispatch(
            [&] { control->DragOver(source, local.x(), local.y(), state, accept); });
    }
    // A handler may have ended the drag or freed the control it was asked about.
    if (!FSource)
        return;
    FTarget = accept && control && FOver == control ? control : nullptr;
    ShowCursor(FTarget != nullptr);
    if (!FScrollTimer.isActive())
        FScrollTimer.start(kScrollInterval, this);
}

void TDragManager::timerEvent(QTimerEvent* event) {
    if (event->timerId() != FScrollTimer.timerId())
        return QObject::timerEvent(event);
    TForm* form = FSource && FStarted ? FSource->ParentForm() : nullptr;
    bool scrolled = false;
    if (form && form->Showing()) {
        const QPoint point = form->ClientWidget()->mapFromGlobal(FMouse);
        Application->Dispatch([&] { scrolled = form->DragScrollToward(point); });
    }
    if (!scrolled) {
        FScrollTimer.stop();
        return;
    }
    // The board moved under the resting pointer: the target and its point are asked again.
    MoveTo(FMouse);
}

void TDragManager::Drop(QPoint global) {
    // The release point decides, even when no move reported it.
    MoveTo(global);
    if (!FSource)
        return;
    TControl* source = FSource;
    TControl* target = FTarget;
    const QPoint point = FTargetPoint;
    // The drag is over before the drop runs: a drop may open a dialog that needs the mouse.
    Finish();
    FEnding = source;
    if (target)
        Application->Dispatch([&] { target->DragDrop(source, point.x(), point.y()); });
    if (FEnding && FEnding->OnEndDrag) {
        // A drag that found no taker ends nowhere, at no point.
        TControl* ending = FEnding;
        const QPoint end = target ? point : QPoint();
        Application->Dispatch([&] { ending->OnEndDrag(ending, target, end.x(), end.y()); });
    }
    FEnding = nullptr;
}

void TDragManager::Finish() {
    if (!FSource)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    FScrollTimer.stop();
    FSource = nullptr;
    FOver = nullptr;
    FTarget = nullptr;
    FStarted = false;
    if (FCursorShown && qApp)
        QGuiApplication::restoreOverrideCursor();
    FCursorShown = false;
}

void TDragManager::ShowCursor(bool accepted) {
    const QCursor cursor(accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    if (FCursorShown) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
        FCursorShown = true;
    }
}

bool TDragManager::eventFilter(QObject* watched, QEvent* event) {
    if (!FSource || !watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        event->accept();
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (FStarted) {
            MoveTo(global);
        } else {
            FMouse = global;
            if (std::abs(global.x() - FStart.x()) >= FThreshold ||
                std::abs(global.y() - FStart.y()) >= FThreshold)
                Start();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) {
            event->accept();
            return true;
        }
        if (!FStarted) {
            // The mouse never went far enough: a plain click, and no drag.
            Finish();
            return false;
        }
        event->accept();
        Drop(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        event->accept();
        return true;
    case QEvent::KeyPress:
        event->accept();
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            CancelDrag();
        return true;
    case QEvent::ShortcutOverride:
        // Accepted, so no menu shortcut runs a command in the middle of a drag; the key then
        // arrives as a key press and ends here.
        event->accept();
        return true;
    case QEvent::KeyRelease:
        event->accept();
        return true;
    default:
        return false;
    }
}
