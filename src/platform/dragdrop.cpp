#include "dragdrop.h"

#include "forms.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

TDragManager::~TDragManager() {
    if (FSource)
        CancelDrag();
}

void TDragManager::BeginDrag(TControl* source, bool immediate, int threshold) {
    if (FSource)
        CancelDrag();
    FSource = source;
    FTarget = nullptr;
    FStarted = false;
    FStart = FMouse;
    FThreshold = threshold < 0 ? QApplication::startDragDistance() : threshold;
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
    TControl* source = FSource;
    Finish(nullptr, {});
    if (source && source->OnEndDrag)
        Application->Dispatch([source] { source->OnEndDrag(source, nullptr, 0, 0); });
}

void TDragManager::ControlDestroyed(const TControl* control) {
    if (control == FTarget)
        FTarget = nullptr;
    if (control == FSource)
        Finish(nullptr, {});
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

void TDragManager::MoveTo(QPoint global) {
    FMouse = global;
    QPoint local;
    TControl* control = ControlUnder(global, local);
    bool accept = false;
    if (control) {
        TControl* source = FSource;
        Application->Dispatch(
            [&] { control->DragOver(source, local.x(), local.y(), dsDragMove, accept); });
    }
    FTarget = accept ? control : nullptr;
    FTargetPoint = local;
    ShowCursor(accept);
}

void TDragManager::Drop(QPoint global) {
    MoveTo(global);
    TControl* source = FSource;
    TControl* target = FTarget;
    const QPoint point = FTargetPoint;
    Finish(target, point);
    if (target) {
        Application->Dispatch([&] { target->DragDrop(source, point.x(), point.y()); });
    }
    if (source && source->OnEndDrag)
        Application->Dispatch([&] { source->OnEndDrag(source, target, point.x(), point.y()); });
}

void TDragManager::Finish(TControl*, QPoint) {
    if (!FSource)
        return;
    qApp->removeEventFilter(this);
    FSource = nullptr;
    FTarget = nullptr;
    FStarted = false;
    if (FCursorShown) {
        QGuiApplication::restoreOverrideCursor();
        FCursorShown = false;
    }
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
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (!FStarted) {
            if ((global - FStart).manhattanLength() < FThreshold)
                return true;
            FMouse = global;
            Start();
            return true;
        }
        MoveTo(global);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton)
            return true;
        if (!FStarted) {
            // The mouse never went far enough: a plain click, and no drag.
            Finish(nullptr, {});
            return false;
        }
        Drop(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            CancelDrag();
        return true;
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}
