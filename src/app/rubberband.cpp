#include "app/rubberband.h"

#include "platform/application.h"

#include <QTimer>
#include <cstdlib>

namespace {

// A press that moves less than this is a click, which selects nothing and unselects nothing.
constexpr int kBandThreshold = 3;
constexpr int kScrollInterval = 30; // milliseconds, as a dragged token scrolls

} // namespace

TRubberBand::TRubberBand(TComponent* AOwner)
    : TGraphicControl(AOwner), FTimer(std::make_unique<QTimer>()) {
    FTimer->setInterval(kScrollInterval);
    QObject::connect(FTimer.get(), &QTimer::timeout,
                     [this] { Application->Dispatch([this] { ScrollStep(); }); });
}

TRubberBand::~TRubberBand() { FTimer->stop(); }

void TRubberBand::Start(TWinControl* form, QPoint boardPoint, bool adding) {
    FForm = form;
    FAnchor = FEnd = boardPoint;
    FAdding = adding;
    FActive = true;
    FShown = false;
}

void TRubberBand::Track(QPoint boardPoint, QPoint globalPoint) {
    if (!FActive)
        return;
    FEnd = boardPoint;
    FGlobal = globalPoint;
    if (!FShown &&
        std::abs(FEnd.x() - FAnchor.x()) + std::abs(FEnd.y() - FAnchor.y()) < kBandThreshold)
        return;
    if (!FShown) {
        FShown = true;
        SetParent(FForm);
    }
    Place();
    if (!FTimer->isActive())
        FTimer->start();
}

bool TRubberBand::Finish() {
    FTimer->stop();
    const bool shown = FShown;
    FActive = false;
    FShown = false;
    SetParent(nullptr);
    return shown;
}

QRect TRubberBand::Area() const {
    return QRect(QPoint(std::min(FAnchor.x(), FEnd.x()), std::min(FAnchor.y(), FEnd.y())),
                 QPoint(std::max(FAnchor.x(), FEnd.x()), std::max(FAnchor.y(), FEnd.y())));
}

void TRubberBand::Place() {
    const QRect area = Area();
    SetBounds(area.left(), area.top(), area.width(), area.height());
    // Above every token, also those dropped since the band started.
    BringToFront();
}

void TRubberBand::ScrollStep() {
    if (!FActive || !FForm) {
        FTimer->stop();
        return;
    }
    const QPoint point = FForm->ClientWidget()->mapFromGlobal(FGlobal);
    if (!FForm->DragScrollToward(point)) {
        FTimer->stop();
        return;
    }
    // The board moved under the resting pointer: the band reaches the point now under it.
    FEnd = FForm->BoardPoint(point);
    Place();
    if (OnScrolled)
        OnScrolled();
}

void TRubberBand::Paint() {
    // Two frames, dark outside and light inside, show on any map.
    TCanvas* canvas = Canvas();
    canvas->Brush.Color = clBlack;
    canvas->FrameRect({0, 0, Width(), Height()});
    if (Width() > 2 && Height() > 2) {
        canvas->Brush.Color = clWhite;
        canvas->FrameRect({1, 1, Width() - 1, Height() - 1});
    }
}
