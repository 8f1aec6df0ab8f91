// The placed tokens' controls follow the board document: one control for each token on the board,
// in the document's item-list order in FItems and in its stacking order on the window.
#include "app/main.h"

#include "app/drawingtools.h"
#include "render/boardfile.h"

namespace {

// FParked is keyed by this integer form of a token id, here and in StepShown, so a parked control
// is found again by the id its token comes back with.
std::uint64_t Key(board::TokenId id) { return static_cast<std::uint64_t>(id); }

} // namespace

// Board coordinates are relative to the map image's top-left corner on the window; TokenFrom and
// MoveToken subtract this origin, and Follow is given it to place a control.
int TDlgKelvoran::OriginX() const { return MainImage->Left(); }

int TDlgKelvoran::OriginY() const { return MainImage->Top(); }

// A copy of the template's token with its id, place and hint cleared, but with the template
// control's current width and height, so a new token starts as large as the template shows.
board::Token TDlgKelvoran::TokenLook(const TTokenControl& Template) const {
    board::Token token = Template.Token();
    token.Id = {};
    token.X = 0;
    token.Y = 0;
    token.Width = Template.Width();
    token.Height = Template.Height();
    token.Hint.clear();
    return token;
}

// Window coordinates become board coordinates by subtracting the origin: a left of 130 with the
// map at 10 gives X 120.
board::Token TDlgKelvoran::TokenFrom(const TTokenControl& Template, int left, int top) {
    board::Token token = TokenLook(Template);
    token.Id = FDocument.NewId();
    token.X = WrapSub(left, OriginX());
    token.Y = WrapSub(top, OriginY());
    return token;
}

TTokenControl* TDlgKelvoran::Place(board::Token token) {
    // The id is read before the token is moved into the document.
    const board::TokenId id = token.Id;
    FDocument.Add(std::move(token));
    // The control is whatever FControls holds for this id once the document has taken the token.
    return ControlOf(id);
}

TTokenControl* TDlgKelvoran::ControlOf(board::TokenId id) const { return FControls.Find(id); }

// Only the document changes here; the control moves when Applied receives the resulting MoveToken
// and calls Follow.
void TDlgKelvoran::MoveToken(TTokenControl* token, int left, int top) {
    FDocument.Move(token->Id(), WrapSub(left, OriginX()), WrapSub(top, OriginY()));
}

// A copy of the token is measured with the new text in the label's font, and the document then
// takes both the text and the measured size.
void TDlgKelvoran::SetLabelLines(TCSBomspot* label, const TStrings& lines) {
    board::Token measured = label->Token();
    measured.Text = lines.Text();
    MeasureLabelToken(measured, label->Font());
    FDocument.SetTextOf(label->Id(), measured.Text);
    FDocument.Resize(label->Id(), measured.Width, measured.Height);
}

void TDlgKelvoran::SetLabelText(TCSBomspot* label, const AnsiString& text,
                                const std::string& unicode) {
    TStringList lines;
    SplitLabelText(text, lines);
    board::Token measured = label->Token();
    measured.Text = lines.Text();
    measured.Unicode.clear();
    // With no typed text, the token's Unicode stays cleared.
    if (!unicode.empty()) {
        // Split as the Windows-1252 text is: CR and LF are the same bytes in UTF-8.
        TStringList typed;
        SplitLabelText(unicode, typed);
        measured.Unicode = typed.Text();
    }
    MeasureLabelToken(measured, label->Font());
    FDocument.SetTextOf(label->Id(), measured.Text, measured.Unicode);
    FDocument.Resize(label->Id(), measured.Width, measured.Height);
}

void TDlgKelvoran::SetLabelText(TCSBomspot* label, const AnsiString& text) {
    TStringList lines;
    SplitLabelText(text, lines);
    SetLabelLines(label, lines);
}

// Each document operation is turned into the matching view update; a hint change needs none.
void TDlgKelvoran::TFollower::Applied(const board::Operation& operation) {
    TDlgKelvoran& form = FForm;
    struct Visitor {
        TDlgKelvoran& Form;
        void operator()(const board::AddToken& o) const { Form.TokenAdded(o); }
        void operator()(const board::RemoveToken& o) const { Form.TokenRemoved(o); }
        void operator()(const board::MoveToken& o) const {
            Form.ControlOf(o.Id)->Follow(Form.OriginX(), Form.OriginY());
        }
        void operator()(const board::ResizeToken& o) const {
            Form.ControlOf(o.Id)->Follow(Form.OriginX(), Form.OriginY());
        }
        void operator()(const board::RestackToken& o) const {
            Form.Restacked(Form.ControlOf(o.Id), o.To);
        }
        void operator()(const board::SetText& o) const {
            TTokenControl* control = Form.ControlOf(o.Id);
            control->TextChanged();
            control->Repaint();
        }
        void operator()(const board::SetHint&) const {}
        void operator()(const board::AddDrawing&) const { Form.FDrawingTools->DocumentChanged(); }
        void operator()(const board::RemoveDrawing&) const {
            Form.FDrawingTools->DocumentChanged();
        }
        void operator()(const board::ChangeDrawing&) const {
            Form.FDrawingTools->DocumentChanged();
        }
        void operator()(const board::ChangeSteps&) const { Form.StepShown(); }
    };
    std::visit(Visitor{form}, operation);
}

// Every control, parked ones included, is dropped, and the step menu and bar are brought up to
// date.
void TDlgKelvoran::TFollower::Reset() {
    FForm.ControlsCleared();
    FForm.ShowSteps();
}

void TDlgKelvoran::TFollower::StepShown() { FForm.StepShown(); }

// A parked control for the same id is reused, as when a removal is undone or a step is shown
// again; otherwise one is made from the template at the token kind's index.
void TDlgKelvoran::TokenAdded(const board::AddToken& added) {
    const board::Token* token = FDocument.Find(added.Value.Id);
    TTokenControl* control = nullptr;
    if (const auto parked = FParked.find(Key(token->Id)); parked != FParked.end()) {
        control = parked->second;
        FParked.erase(parked);
    } else {
        const TTokenControl* templates[] = {CSPlayer1, CSBomspot1, CSGrenade1};
        control = MakeTokenControl(this, *templates[static_cast<int>(token->Kind)]);
    }
    control->Show(token);
    FControls.Insert(token->Id, control);
    FItems->Insert(added.ListIndex, control);
    control->SetParent(this);
    control->Follow(OriginX(), OriginY());
    // A label's text is laid out again for the token it now shows.
    if (added.Value.Kind == board::TokenKind::Label)
        control->TextChanged();
    Restacked(control, added.StackIndex);
}

// While the history keeps steps, the control is parked so that an undo can put back the same
// control; otherwise it is deleted.
void TDlgKelvoran::TokenRemoved(const board::RemoveToken& removed) {
    TTokenControl* control = FControls.Find(removed.Value.Id);
    FControls.Erase(removed.Value.Id);
    FItems->Extract(removed.ListIndex);
    control->SetParent(nullptr);
    // The document's token is gone: off the board, the control shows nothing until it is back.
    control->Show(nullptr);
    if (FHistory && FHistory->Keeping())
        FParked.emplace(Key(removed.Value.Id), control);
    else
        delete control;
}

// Example: the control at index 2 and the token above at index 5 give a target of 4; taking the
// control out moves the one above to 4, and inserting at 4 leaves the control directly below it.
void TDlgKelvoran::Restacked(TTokenControl* control, int stackIndex) {
    // Just below the token that lies above it in the document, or on top of everything.
    if (stackIndex + 1 >= FDocument.Count()) {
        // A token made or read last is on top already: a long load must not search for it.
        if (ControlCount() == 0 || Controls(ControlCount() - 1) != control)
            control->BringToFront();
        return;
    }
    const TTokenControl* above = ControlOf(FDocument.Stacked(stackIndex + 1).Id);
    int target = ControlIndex(above);
    if (ControlIndex(control) < target)
        --target;
    SetControlIndex(control, target);
}

// The drawing tools are told first; only the parked controls are deleted here.
void TDlgKelvoran::ControlsCleared() {
    if (FDrawingTools)
        FDrawingTools->DocumentChanged();
    FControls.Clear();
    FItems->Clear();
    for (const auto& [id, control] : FParked)
        delete control;
    FParked.clear();
}

// A parked control is deleted only once the document no longer holds its id.
void TDlgKelvoran::ForgetControl(board::TokenId id) {
    if (FDocument.Find(id))
        return;
    if (const auto parked = FParked.find(Key(id)); parked != FParked.end()) {
        delete parked->second;
        FParked.erase(parked);
    }
}
