// The rectangle a press on bare map draws while the mouse is dragged: it lies above every token,
// follows the pointer, and scrolls the board while the pointer rests near the board's edge, as a
// dragged token does.
#pragma once

#include "platform/controls.h"

#include <QPoint>
#include <QRect>
#include <functional>
#include <memory>

class QTimer;

class TRubberBand : public TGraphicControl {
public:
    explicit TRubberBand(TComponent* AOwner);
    ~TRubberBand() override;

    // Starts at a point of the form's board; the band shows once the pointer has moved a little.
    void Start(TWinControl* form, QPoint boardPoint, bool adding);
    // The pointer is at a point of the board, at a place of the screen.
    void Track(QPoint boardPoint, QPoint globalPoint);
    // Takes the band off the board; returns whether it had shown.
    bool Finish();
    bool Active() const { return FActive; }
    bool Adding() const { return FAdding; }
    // The board's pixels the band covers, both corners included.
    QRect Area() const;

    // Runs after the board scrolled under the resting pointer.
    std::function<void()> OnScrolled;

    void Paint() override;

private:
    void ScrollStep();
    void Place();

    TWinControl* FForm = nullptr;
    QPoint FAnchor;
    QPoint FEnd;
    QPoint FGlobal;
    bool FActive = false;
    bool FShown = false;
    bool FAdding = false;
    std::unique_ptr<QTimer> FTimer;
};
