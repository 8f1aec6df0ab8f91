// The program's own drag and drop between its controls (not the desktop's): a drag starts at a
// control, the control under the pointer is asked whether it accepts, and releasing the left or
// right button drops on it. Esc cancels.
#pragma once

#include "controls.h"

#include <QObject>
#include <QPoint>

class TDragManager : public QObject {
public:
    TDragManager() = default;
    ~TDragManager() override;

    void BeginDrag(TControl* source, bool immediate, int threshold);
    void CancelDrag();
    TControl* Source() const { return FSource; }
    bool Active() const { return FSource != nullptr && FStarted; }
    // The accepting target under the pointer during a drag, or nullptr.
    TControl* Target() const { return FTarget; }

    void NoteMouse(QPoint global) { FMouse = global; }
    void ControlDestroyed(const TControl* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Start();
    void MoveTo(QPoint global);
    void Drop(QPoint global);
    void Finish(TControl* target, QPoint local);
    TControl* ControlUnder(QPoint global, QPoint& local) const;
    void ShowCursor(bool accepted);

    TControl* FSource = nullptr;
    TControl* FTarget = nullptr;
    QPoint FTargetPoint;
    bool FStarted = false;
    int FThreshold = 5;
    QPoint FStart;
    QPoint FMouse;
    bool FCursorShown = false;
};
