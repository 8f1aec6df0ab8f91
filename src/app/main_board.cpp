// Placing and moving tokens with the mouse: palette and placed tokens share one handler of each
// kind and tell themselves apart by their parent, the palette strip or the window itself.
#include "app/main.h"

#include "app/custominput.h"
#include "app/drawingtools.h"
#include "render/boardfile.h"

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
        auto* placed = dynamic_cast<TTokenControl*>(token);
        if (!placed)
            return;
        auto* label = dynamic_cast<TCSBomspot*>(placed);
        TBoardStep step(*FHistory, label ? "Edit Text" : "Edit Hint");
        std::string unicode = placed->Token().Unicode;
        if (label) {
            AnsiString value = label->Token().Text;
            EditString("Text", value, unicode);
            SetLabelText(label, value, unicode);
        } else {
            // The dialog does not say whether it was confirmed: a cancelled edit stores the old
            // hint again, and the board counts as changed either way.
            AnsiString value = placed->Token().Hint;
            EditString("Hint", value, unicode);
            FDocument.SetHintOf(placed->Id(), value, unicode);
        }
        SetModified();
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
    // The map's own point, exact at every zoom (the way through the screen would round it).
    const TPoint P = {WrapAdd(MainImage->Left(), X), WrapAdd(MainImage->Top(), Y)};
    auto* source = dynamic_cast<TTokenControl*>(Source);
    if (!source)
        return;
    // One drop is one step, however many tokens it moves.
    const bool New = source->Parent() != this;
    TBoardStep step(*FHistory, New ? "Place" : "Move");
    TTokenControl* T = source;
    if (!New) {
        // A placed token is its own template here: the copy changes nothing on it.
        if (auto* player = dynamic_cast<TCSPlayer*>(source))
            player->AssignFrom(player);
        else if (auto* grenade = dynamic_cast<TCSGrenade*>(source))
            grenade->AssignFrom(grenade);
    } else {
        board::Token made = TokenFrom(*source, 0, 0);
        if (source == CSBomspot_CustomText) {
            // A new label joins the board only once its text is settled.
            auto dialog = std::make_unique<TDlgCustomInput>(this);
            if (dialog->ShowModal() != mrOk)
                return;
            // Starting from width 1 lets the label be exactly as wide as its widest line.
            made.Width = 1;
            made.Text = dialog->ed_Custom->Lines().Text();
            if (const std::string typed = TypedUnicode(*dialog->ed_Custom); !typed.empty()) {
                TStringList lines;
                lines.SetText(typed);
                made.Unicode = lines.Text();
            }
            MeasureLabelToken(made, source->Font());
        }
        // Where the drop puts it, from the start: on a board of several steps the steps after
        // this one take the token where it is placed, not where it was made.
        made.X = WrapSub(WrapSub(P.X, made.Width / 2), OriginX());
        made.Y = WrapSub(WrapSub(P.Y, made.Height / 2), OriginY());
        T = Place(std::move(made));
    }

    const int OldLeft = T->Left();
    const int OldTop = T->Top();
    // Halves are truncated, as integer division does.
    MoveToken(T, WrapSub(P.X, T->Width() / 2), WrapSub(P.Y, T->Height() / 2));
    const int DLeft = WrapSub(T->Left(), OldLeft);
    const int DTop = WrapSub(T->Top(), OldTop);
    FDocument.Restack(T->Id(), FDocument.Count() - 1);
    if (New)
        SetModified();
    else
        MoveSelectedBy(DLeft, DTop, T);
}

void TDlgKelvoran::CSPlayer1DragOver(TObject* Sender, TObject* Source, int, int, TDragState,
                                     bool& Accept) {
    // A token takes only itself, so no token is ever dropped onto another one.
    Accept = Source == Sender;
}

void TDlgKelvoran::CSPlayer1DragDrop(TObject*, TObject* Source, int X, int Y) {
    auto* token = dynamic_cast<TTokenControl*>(Source);
    if (!token || token->Parent() != this)
        return;
    // A release where the press was moves nothing: a click is no change to the board.
    if (X == FDownX && Y == FDownY)
        return;
    // Press and release both lie in the token: it moves by the distance between them.
    TBoardStep step(*FHistory, "Move");
    const int OldLeft = token->Left();
    const int OldTop = token->Top();
    MoveToken(token, WrapSub(WrapAdd(OldLeft, X), FDownX), WrapSub(WrapAdd(OldTop, Y), FDownY));
    MoveSelectedBy(WrapSub(token->Left(), OldLeft), WrapSub(token->Top(), OldTop), token);
}

void TDlgKelvoran::MoveSelectedBy(int DX, int DY, TControl* Moved) {
    for (int i = 0; i < FItems->Count(); ++i) {
        TObject* item = FItems->Items(i);
        if (item == Moved || !IsSelectedToken(item))
            continue;
        auto* token = static_cast<TTokenControl*>(item);
        MoveToken(token, WrapAdd(token->Left(), DX), WrapAdd(token->Top(), DY));
    }
    FDrawingTools->MoveSelectedBy(DX, DY);
    // Also a move by nothing, or with nothing selected, counts as a change.
    SetModified();
}
