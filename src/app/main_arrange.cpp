// Arranging the selected tokens without the mouse: the selection as a set of ids, bringing them to
// the front or sending them to the back, and nudging them with the arrow keys. The arrow keys
// scroll the board when nothing is selected, as PageUp and PageDown do on a board of one step (on
// a board of several they go from step to step).
#include "app/main.h"

#include "app/drawingtools.h"

#include "platform/formscroll.h"

#include <QAbstractSlider>
#include <QScrollBar>
#include <unordered_set>

namespace {

// The nudges of one held arrow key join into one step.
constexpr int kNudgeStep = 1;

std::uint64_t Key(board::TokenId id) { return static_cast<std::uint64_t>(id); }

} // namespace

void TDlgKelvoran::CreateEditingItems() {
    AddItem(Edit1, N10, "N10", "-");
    AddItem(Edit1, mnu_Cut, "mnu_Cut", "Cut", scCtrl | 'X')->OnClick = [this](TObject* s) {
        mnu_CutClick(s);
    };
    AddItem(Edit1, mnu_Copy, "mnu_Copy", "Copy", scCtrl | 'C')->OnClick = [this](TObject* s) {
        mnu_CopyClick(s);
    };
    AddItem(Edit1, mnu_Paste, "mnu_Paste", "Paste", scCtrl | 'V')->OnClick = [this](TObject* s) {
        mnu_PasteClick(s);
    };
    AddItem(Edit1, mnu_Duplicate, "mnu_Duplicate", "Duplicate", scCtrl | 'D')->OnClick =
        [this](TObject* s) { mnu_DuplicateClick(s); };
    AddItem(Edit1, mnu_CopyPicture, "mnu_CopyPicture", "Copy board as picture",
            scCtrl | scShift | 'C')
        ->OnClick = [this](TObject* s) { mnu_CopyPictureClick(s); };
    AddItem(Edit1, N11, "N11", "-");
    AddItem(Edit1, mnu_BringToFront, "mnu_BringToFront", "Bring to front")->OnClick =
        [this](TObject* s) { mnu_BringToFrontClick(s); };
    AddItem(Edit1, mnu_SendToBack, "mnu_SendToBack", "Send to back")->OnClick = [this](TObject* s) {
        mnu_SendToBackClick(s);
    };

    OnKeyDown = [this](TObject* sender, int& key, TShiftState shift) {
        FormKeyDown(sender, key, shift);
    };
    MainImage->OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift, int x,
                                    int y) { MainImageMouseDown(sender, button, shift, x, y); };
    MainImage->OnMouseMove = [this](TObject* sender, TShiftState shift, int x, int y) {
        MainImageMouseMove(sender, shift, x, y);
    };
    MainImage->OnMouseUp = [this](TObject* sender, TMouseButton button, TShiftState shift, int x,
                                  int y) { MainImageMouseUp(sender, button, shift, x, y); };
}

std::vector<board::TokenId> TDlgKelvoran::SelectedIds() const {
    std::vector<board::TokenId> ids;
    if (!FItems)
        return ids;
    for (TObject* item : *FItems)
        if (IsSelectedToken(item))
            ids.push_back(static_cast<const TTokenControl*>(item)->Id());
    return ids;
}

void TDlgKelvoran::SelectIds(const std::vector<board::TokenId>& ids, bool add) {
    std::unordered_set<std::uint64_t> chosen;
    for (board::TokenId id : ids)
        chosen.insert(Key(id));
    for (TObject* item : *FItems) {
        const bool wanted = chosen.count(Key(static_cast<const TTokenControl*>(item)->Id())) > 0;
        if (wanted || !add)
            SetTokenSelected(item, wanted);
    }
}

// Restacking changes what lies on top on screen, never the item list: Save writes the same bytes,
// and an export draws in the same order, as after a drop.
void TDlgKelvoran::mnu_BringToFrontClick(TObject*) {
    std::vector<board::TokenId> raised;
    for (int i = 0; i < FDocument.Count(); ++i) {
        const board::TokenId id = FDocument.Stacked(i).Id;
        if (IsSelectedToken(ControlOf(id)))
            raised.push_back(id);
    }
    TBoardStep step(*FHistory, "Bring to front");
    bool changed = false;
    // Bottom first, each to the top: they keep their order among themselves.
    for (board::TokenId id : raised)
        changed = !board::ChangesNothing(FDocument.Restack(id, FDocument.Count() - 1)) || changed;
    if (changed)
        SetModified();
}

void TDlgKelvoran::mnu_SendToBackClick(TObject*) {
    std::vector<board::TokenId> lowered;
    for (int i = FDocument.Count(); i-- > 0;) {
        const board::TokenId id = FDocument.Stacked(i).Id;
        if (IsSelectedToken(ControlOf(id)))
            lowered.push_back(id);
    }
    TBoardStep step(*FHistory, "Send to back");
    bool changed = false;
    for (board::TokenId id : lowered)
        changed = !board::ChangesNothing(FDocument.Restack(id, 0)) || changed;
    if (changed)
        SetModified();
}

void TDlgKelvoran::FormKeyDown(TObject*, int& Key, TShiftState Shift) {
    if (Shift & (ssCtrl | ssAlt))
        return;
    int dx = 0;
    int dy = 0;
    switch (Key) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // On a board of several steps they go from step to step.
        if (FDocument.StepCount() > 1) {
            ShowStep(FDocument.CurrentStep() + (Key == Qt::Key_PageUp ? -1 : 1));
            Key = 0;
            return;
        }
        Scroller()->VerticalBar()->triggerAction(Key == Qt::Key_PageUp
                                                     ? QAbstractSlider::SliderPageStepSub
                                                     : QAbstractSlider::SliderPageStepAdd);
        Key = 0;
        return;
    default:
        return;
    }
    Key = 0;
    if (HasSelection()) {
        const int step = (Shift & ssShift) ? 10 : 1;
        NudgeSelected(dx * step, dy * step, KeyRepeating());
        return;
    }
    QScrollBar* bar = dx ? Scroller()->HorizontalBar() : Scroller()->VerticalBar();
    bar->triggerAction((dx ? dx : dy) < 0 ? QAbstractSlider::SliderSingleStepSub
                                          : QAbstractSlider::SliderSingleStepAdd);
}

void TDlgKelvoran::NudgeSelected(int dx, int dy, bool repeat) {
    if (!HasSelection())
        return;
    const std::vector<board::TokenId> ids = SelectedIds();
    TBoardStep step(*FHistory, "Nudge");
    step.SetKind(kNudgeStep, repeat);
    for (board::TokenId id : ids) {
        const board::Token& token = *FDocument.Find(id);
        FDocument.Move(id, WrapAdd(token.X, dx), WrapAdd(token.Y, dy));
    }
    if (FDrawingTools)
        FDrawingTools->MoveSelectedBy(dx, dy);
    SetModified();
}
