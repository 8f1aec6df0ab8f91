// Placing and moving tokens with the mouse: palette and placed tokens share one handler of each
// kind and tell themselves apart by their parent, the palette strip or the window itself.
#include "app/main.h"

#include "app/custominput.h"

#include <memory>

namespace {

bool IsToken(const TObject* object) {
    return dynamic_cast<const TCSPlayer*>(object) || dynamic_cast<const TCSBomspot*>(object) ||
           dynamic_cast<const TCSGrenade*>(object);
}

} // namespace

void TDlgKelvoran::CSPlayer2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift,
                                      int X, int Y) {
    FDownX = X;
    FDownY = Y;
    auto* token = dynamic_cast<TControl*>(Sender);
    if (!token)
        return;
    if (token->Parent() != this) {
        // A palette token only ever starts a drag, Ctrl or not.
        if (Button == mbLeft)
            token->BeginDrag(true, -1);
        return;
    }
    if ((Shift & ssCtrl) && Button == mbLeft) {
        // Selecting is no change to the board and starts no drag.
        SetTokenSelected(token, !IsSelectedToken(token));
    } else if (Button == mbRight) {
        // One edit is one step; a cancelled one counts where measuring the text again resized
        // a label.
        const bool isLabel = dynamic_cast<TCSBomspot*>(token) != nullptr;
        TBoardStep step(*FHistory, isLabel ? "Edit Text" : "Edit Hint");
        FHistory->Editing(token);
        if (auto* label = dynamic_cast<TCSBomspot*>(token)) {
            AnsiString value = label->GetTextLines()->Text();
            EditString("Text", value);
            label->SetText(value);
            SetModified();
        } else if (dynamic_cast<TCSPlayer*>(token) || dynamic_cast<TCSGrenade*>(token)) {
            // The dialog does not say whether it was confirmed: a cancelled edit stores the old
            // hint again, and the board counts as changed either way.
            AnsiString value = token->Hint;
            EditString("Hint", value);
            token->Hint = value;
            token->SetShowHint(!value.empty());
            SetModified();
        }
    } else if (Button == mbLeft) {
        // At once, at the press: a click without moving is a drop of the token on itself.
        token->BeginDrag(true, -1);
    }
}

void TDlgKelvoran::MainImageDragOver(TObject*, TObject* Source, int, int, TDragState,
                                     bool& Accept) {
    Accept = IsToken(Source);
}

void TDlgKelvoran::MainImageDragDrop(TObject*, TObject* Source, int X, int Y) {
    const TPoint P = ScreenToClient(MainImage->ClientToScreen({X, Y}));
    bool New = false;
    TControl* T = nullptr;
    // A placed player or grenade is its own template here: the copy changes nothing on it.
    if (auto* player = dynamic_cast<TCSPlayer*>(Source)) {
        if (player->Parent() == this) {
            player->AssignFrom(player);
            T = player;
        } else {
            T = NewPlacedToken(player);
            New = true;
        }
    } else if (auto* grenade = dynamic_cast<TCSGrenade*>(Source)) {
        if (grenade->Parent() == this) {
            grenade->AssignFrom(grenade);
            T = grenade;
        } else {
            T = NewPlacedToken(grenade);
            New = true;
        }
    } else if (auto* label = dynamic_cast<TCSBomspot*>(Source)) {
        if (label->Parent() == this) {
            T = label;
        } else {
            // A new label joins the board only once its text is settled; until then it is freed
            // on every way out.
            std::unique_ptr<TCSBomspot> made(new TCSBomspot(this));
            made->SetParent(this);
            made->AssignFrom(label);
            if (label == CSBomspot_CustomText) {
                auto dialog = std::make_unique<TDlgCustomInput>(this);
                if (dialog->ShowModal() != mrOk) {
                    made.reset();
                    return;
                }
                // Starting from width 1 lets the label be exactly as wide as its widest line.
                made->SetWidth(1);
                made->SetTextLines(dialog->ed_Custom->Lines());
            }
            FItems->Add(made.get());
            T = made.release();
            New = true;
        }
    }
    if (!T)
        return;

    // One drop is one step, however many tokens it moves.
    TBoardStep step(*FHistory, New ? "Place" : "Move");
    const int OldLeft = T->Left();
    const int OldTop = T->Top();
    FHistory->Moving(T);
    // Halves are truncated, as integer division does.
    T->SetLeft(WrapSub(P.X, T->Width() / 2));
    T->SetTop(WrapSub(P.Y, T->Height() / 2));
    const int DLeft = WrapSub(T->Left(), OldLeft);
    const int DTop = WrapSub(T->Top(), OldTop);
    FHistory->Raising(T);
    T->BringToFront();
    if (New) {
        FHistory->Placed(T);
        SetModified();
    } else {
        MoveSelectedBy(DLeft, DTop, T);
    }
}

void TDlgKelvoran::CSPlayer1DragOver(TObject* Sender, TObject* Source, int, int, TDragState,
                                     bool& Accept) {
    // A token takes only itself, so no token is ever dropped onto another one.
    Accept = Source == Sender;
}

void TDlgKelvoran::CSPlayer1DragDrop(TObject*, TObject* Source, int X, int Y) {
    auto* token = dynamic_cast<TControl*>(Source);
    if (!token || token->Parent() != this)
        return;
    // A release where the press was moves nothing: a click is no change to the board.
    if (X == FDownX && Y == FDownY)
        return;
    // Press and release both lie in the token: it moves by the distance between them.
    TBoardStep step(*FHistory, "Move");
    const int OldLeft = token->Left();
    const int OldTop = token->Top();
    FHistory->Moving(token);
    token->SetLeft(WrapSub(WrapAdd(OldLeft, X), FDownX));
    token->SetTop(WrapSub(WrapAdd(OldTop, Y), FDownY));
    MoveSelectedBy(WrapSub(token->Left(), OldLeft), WrapSub(token->Top(), OldTop), token);
}

void TDlgKelvoran::MoveSelectedBy(int DX, int DY, TControl* Moved) {
    for (TObject* item : *FItems) {
        if (item == Moved || !IsSelectedToken(item))
            continue;
        auto* token = static_cast<TControl*>(item);
        FHistory->Moving(token);
        token->SetLeft(WrapAdd(token->Left(), DX));
        token->SetTop(WrapAdd(token->Top(), DY));
    }
    // Also a move by nothing, or with nothing selected, counts as a change.
    SetModified();
}
