// The program's own drag and drop between its controls (not the desktop's): a drag starts at a
// control, the control under the pointer is asked whether it accepts, and releasing the left or
// right button drops on it. Esc cancels.
#pragma once

class TControl;

#include <QBasicTimer>
#include <QObject>
#include <QPoint>

class TDragManager : public QObject {
public:
    TDragManager() = default;
    ~TDragManager() override;

    // Immediate starts at once; otherwise the drag starts when the mouse has moved Threshold
    // pixels along either axis (a negative Threshold means the system's distance). A drag that is
    // already running is left alone.
    void BeginDrag(TControl* source, bool immediate, int threshold);
    // Ends the drag without a drop.
    void CancelDrag();
    // The control being dragged, also while a delayed drag waits for the mouse to move.
    TControl* Source() const { return FSource; }
    bool Active() const { return FSource != nullptr && FStarted; }
    // The accepting target under the pointer during a drag, or nullptr.
    TControl* Target() const { return FTarget; }

    // The surfaces report every press, move and release, so a drag knows where it starts.
    void NoteMouse(QPoint global) { FMouse = global; }
    void ControlDestroyed(const TControl* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // While the pointer rests near an edge of a scrolled board, the board keeps scrolling.
    void timerEvent(QTimerEvent* event) override;

private:
    void Start();
    void MoveTo(QPoint global);
    void Drop(QPoint global);
    // Takes the drag down: the event filter, the cursor and the state.
    void Finish();
    // Tells the control under the pointer that the drag left it.
    void LeaveOver();
    TControl* ControlUnder(QPoint global, QPoint& local) const;
    void ShowCursor(bool accepted);

    TControl* FSource = nullptr;
    // The control under the pointer that was last asked, and the one of them that accepted.
    TControl* FOver = nullptr;
    TControl* FTarget = nullptr;
    QPoint FTargetPoint;
    // The source while its drop and end-of-drag handlers run; cleared if a handler frees it.
    TControl* FEnding = nullptr;
    bool FStarted = false;
    int FThreshold = 5;
    QPoint FStart;
    QPoint FMouse;
    bool FCursorShown = false;
    QBasicTimer FScrollTimer;
};
