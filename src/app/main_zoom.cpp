// Zoom: the View menu's steps, Ctrl and the wheel around the pointer, Fit, and the zoom in a status
// panel of its own at the bar's right end. Zoom changes only what the window shows: the tokens
// keep their map pixels, and Save and Save as Image never see it.
#include "app/main.h"

#include "base/sysutils.h"

#include <QWidget>
#include <algorithm>
#include <iterator>

namespace {

constexpr int kZoomSteps[] = {25, 33, 50, 67, 75, 100, 125, 150, 200, 300, 400};
constexpr int kMinZoom = 25;
constexpr int kMaxZoom = 400;
// VK_ADD, VK_SUBTRACT and VK_OEM_PLUS, the key of "=" and "+".
constexpr int kKeyPlus = 107;
constexpr int kKeyMinus = 109;
constexpr int kKeyEquals = 187;

int StepFrom(int zoom, bool in) {
    if (in) {
        for (int step : kZoomSteps)
            if (step > zoom)
                return step;
        return kMaxZoom;
    }
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < zoom)
            return *it;
    return kMinZoom;
}

} // namespace

void TDlgKelvoran::CreateViewMenu() {
    TMenuItem* root = MainMenu1->Items();
    AddItem(root, View1, "View1", "View");
    AddItem(View1, mnu_ZoomIn, "mnu_ZoomIn", "Zoom in", scCtrl | kKeyPlus)->OnClick =
        [this](TObject* s) { mnu_ZoomInClick(s); };
    mnu_ZoomIn->SetSecondaryShortCuts({scCtrl | kKeyEquals});
    AddItem(View1, mnu_ZoomOut, "mnu_ZoomOut", "Zoom out", scCtrl | kKeyMinus)->OnClick =
        [this](TObject* s) { mnu_ZoomOutClick(s); };
    AddItem(View1, mnu_ActualSize, "mnu_ActualSize", "Actual size", scCtrl | '0')->OnClick =
        [this](TObject* s) { mnu_ActualSizeClick(s); };
    AddItem(View1, mnu_Fit, "mnu_Fit", "Fit")->OnClick = [this](TObject* s) { mnu_FitClick(s); };

    StatusBar->AddPanel(50, true);
    StatusBar->SetPanelText(kZoomPanel, "100 %");
    OnWheelZoom = [this](TObject*, int delta, QPoint point) {
        SetZoomAt(StepFrom(Zoom(), delta > 0), point);
    };
}

void TDlgKelvoran::SetZoomAt(int percent, QPoint windowPoint) {
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    ZoomAround(percent, windowPoint);
    StatusBar->SetPanelText(kZoomPanel, IntToStr(percent) + " %");
}

void TDlgKelvoran::SetZoomAt(int percent) {
    const QRect board =
        Viewport().isValid()
            ? Viewport()
            : QRect(0, Panel1->Height(), ClientWidth(),
                    std::max(0, ClientHeight() - Panel1->Height() - StatusBar->Height()));
    SetZoomAt(percent, board.center());
}

void TDlgKelvoran::mnu_ZoomInClick(TObject*) { SetZoomAt(StepFrom(Zoom(), true)); }

void TDlgKelvoran::mnu_ZoomOutClick(TObject*) { SetZoomAt(StepFrom(Zoom(), false)); }

void TDlgKelvoran::mnu_ActualSizeClick(TObject*) { SetZoomAt(100); }

void TDlgKelvoran::mnu_FitClick(TObject*) {
    if (MainImage->Width() <= 0 || MainImage->Height() <= 0)
        return;
    // The whole map with its margin, in the room between the strips.
    const int top = Panel1->Height();
    const int roomWidth = ClientWidth();
    const int steps = StepPanel->Visible() ? StepPanel->Height() : 0;
    const int roomHeight = std::max(1, ClientHeight() - top - steps - StatusBar->Height());
    const int width = MainImage->Left() + MainImage->Width() + MainImage->Left();
    const int height = MainImage->Top() - top + MainImage->Height() + MainImage->Left();
    const int percent =
        static_cast<int>(std::min(static_cast<long long>(roomWidth) * 100 / width,
                                  static_cast<long long>(roomHeight) * 100 / height));
    SetZoomAt(percent, QPoint(0, top));
}
