// A left press on bare map, dragged, draws a rectangle; on release the tokens it touches become the
// selection, or join it when Ctrl is held. A click without dragging changes nothing, as it always
// did.
#include "app/main.h"

#include "app/drawingtools.h"
#include "app/rubberband.h"

void TDlgKelvoran::MainImageMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int X,
                                      int Y) {
    if (Button != mbLeft)
        return;
    if (!FRubberBand) {
        FRubberBand = new TRubberBand(this);
        FRubberBand->Name = "RubberBand";
    }
    FRubberBand->Start(this, {WrapAdd(MainImage->Left(), X), WrapAdd(MainImage->Top(), Y)},
                       (Shift & ssCtrl) != 0);
}

void TDlgKelvoran::MainImageMouseMove(TObject*, TShiftState Shift, int X, int Y) {
    if (!FRubberBand || !FRubberBand->Active())
        return;
    if (!(Shift & ssLeft)) {
        // The release went elsewhere (another window took it): the band ends without selecting.
        FRubberBand->Finish();
        return;
    }
    const TPoint global = MainImage->ClientToScreen({X, Y});
    FRubberBand->Track({WrapAdd(MainImage->Left(), X), WrapAdd(MainImage->Top(), Y)},
                       {global.X, global.Y});
}

void TDlgKelvoran::MainImageMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                    int Y) {
    if (Button != mbLeft || !FRubberBand || !FRubberBand->Active())
        return;
    MainImageMouseMove(Sender, Shift | ssLeft, X, Y);
    const QRect area = FRubberBand->Area();
    const bool adding = FRubberBand->Adding();
    if (!FRubberBand->Finish())
        return;
    std::vector<board::TokenId> touched;
    for (TObject* item : *FItems) {
        const auto* token = static_cast<const TTokenControl*>(item);
        if (SafeRect(token->Left(), token->Top(), token->Width(), token->Height()).intersects(area))
            touched.push_back(token->Id());
    }
    SelectIds(touched, adding);
    if (FDrawingTools)
        FDrawingTools->SelectTouched(area.translated(-MainImage->Left(), -MainImage->Top()),
                                     adding);
}
