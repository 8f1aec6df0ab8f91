#include "app/CSPlayer.h"

#include "base/sysutils.h"

namespace {

// Tokens are made with a windowed owner, which is also where they are shown.
TWinControl* OwnerAsParent(TComponent* owner) { return dynamic_cast<TWinControl*>(owner); }

// What every kind copies from its template besides its own values.
void AssignControl(TGraphicControl& token, const TGraphicControl& source) {
    token.SetVisible(source.Visible());
    token.OnMouseDown = source.OnMouseDown;
    token.OnMouseMove = source.OnMouseMove;
    token.OnMouseUp = source.OnMouseUp;
    token.OnClick = source.OnClick;
    token.OnDblClick = source.OnDblClick;
    token.DragCursor = source.DragCursor;
    token.DragKind = source.DragKind;
    token.SetDragMode(source.DragMode());
    token.OnStartDrag = source.OnStartDrag;
    token.OnEndDrag = source.OnEndDrag;
    token.OnDragDrop = source.OnDragDrop;
    token.OnDragOver = source.OnDragOver;
}

} // namespace

// ---- TCSPlayer

TCSPlayer::TCSPlayer(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetParent(OwnerAsParent(AOwner));
    SetHeight(20);
    SetWidth(20);
    SetBackground(clBlue);
    FFont.Color = clWhite;
}

TCSPlayer::~TCSPlayer() = default;

void TCSPlayer::SetNumber(int value) {
    FNumber = value;
    Repaint();
}

void TCSPlayer::SetBackground(TColor value) {
    FBackground = value;
    Repaint();
}

void TCSPlayer::SetSelected(bool value) {
    FSelected = value;
    Repaint();
}

void TCSPlayer::SetFont(const TFont& value) {
    FFont.Assign(value);
    Repaint();
}

void TCSPlayer::AssignFrom(TCSPlayer* Template) {
    SetHeight(Template->Height());
    SetWidth(Template->Width());
    FNumber = Template->FNumber;
    FBackground = Template->FBackground;
    FSelected = Template->FSelected;
    FFont.Assign(Template->FFont);
    AssignControl(*this, *Template);
    Repaint();
}

void TCSPlayer::PaintOn(TCanvas* Canvas, int X, int Y, bool Selected) {
    PaintPlayer(*Canvas, {X, Y, Width(), Height()}, FNumber, FBackground, FFont, Selected);
}

void TCSPlayer::Paint() { PaintOn(Canvas(), 0, 0, FSelected); }

// ---- TCSBomspot

TCSBomspot::TCSBomspot(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetParent(OwnerAsParent(AOwner));
    SetHeight(20);
    SetWidth(40);
    SetBackground(clBlack);
    FFont.Color = clYellow;
}

TCSBomspot::~TCSBomspot() = default;

void TCSBomspot::SetBackground(TColor value) {
    FBackground = value;
    Repaint();
}

void TCSBomspot::SetFont(const TFont& value) {
    FFont.Assign(value);
    Repaint();
}

void TCSBomspot::SetSelected(bool value) {
    FSelected = value;
    Repaint();
}

void TCSBomspot::SetTextLines(const TStrings& lines) {
    if (&lines != &FTextLines) {
        FTextLines.Clear();
        FTextLines.AddStrings(lines);
    }
    // Measured on the token's own canvas, which keeps the font for the next paint.
    Canvas()->Font.Assign(FFont);
    int width = Width();
    int height = Height();
    MeasureLabel(FFont, FTextLines, width, height);
    SetHeight(height);
    if (width != Width())
        SetWidth(width);
    Repaint();
}

void TCSBomspot::SetText(const AnsiString& S) {
    TStringList lines;
    SplitLabelText(S, lines);
    SetTextLines(lines);
}

void TCSBomspot::AssignFrom(TCSBomspot* Template) {
    SetHeight(Template->Height());
    SetWidth(Template->Width());
    FBackground = Template->FBackground;
    FSelected = Template->FSelected;
    FFont.Assign(Template->FFont);
    if (Template != this) {
        FTextLines.Clear();
        FTextLines.AddStrings(Template->FTextLines);
    }
    AssignControl(*this, *Template);
    Repaint();
}

void TCSBomspot::PaintOn(TCanvas* Canvas, int X, int Y, bool Selected) {
    PaintLabel(*Canvas, {X, Y, Width(), Height()}, FTextLines, FBackground, FFont, Selected);
}

void TCSBomspot::Paint() { PaintOn(Canvas(), 0, 0, FSelected); }

// ---- TCSGrenade

TCSGrenade::TCSGrenade(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetParent(OwnerAsParent(AOwner));
    SetHeight(23);
    SetWidth(16);
}

TCSGrenade::~TCSGrenade() = default;

void TCSGrenade::SetSelected(bool value) {
    FSelected = value;
    Repaint();
}

void TCSGrenade::SetGrenadeType(TGrenadeType value) {
    FGrenadeType = value;
    Repaint();
}

void TCSGrenade::AssignFrom(TCSGrenade* Template) {
    SetHeight(Template->Height());
    SetWidth(Template->Width());
    FSelected = Template->FSelected;
    FGrenadeType = Template->FGrenadeType;
    AssignControl(*this, *Template);
    Repaint();
}

void TCSGrenade::PaintOn(TCanvas* Canvas, int X, int Y, bool Selected) {
    PaintGrenade(*Canvas, {X, Y, Width(), Height()}, FGrenadeType, Selected);
}

void TCSGrenade::Paint() { PaintOn(Canvas(), 0, 0, FSelected); }

bool IsSelectedToken(const TObject* item) {
    if (auto* player = dynamic_cast<const TCSPlayer*>(item))
        return player->Selected();
    if (auto* label = dynamic_cast<const TCSBomspot*>(item))
        return label->Selected();
    if (auto* grenade = dynamic_cast<const TCSGrenade*>(item))
        return grenade->Selected();
    return false;
}

void SetTokenSelected(TObject* item, bool value) {
    if (auto* player = dynamic_cast<TCSPlayer*>(item))
        player->SetSelected(value);
    else if (auto* label = dynamic_cast<TCSBomspot*>(item))
        label->SetSelected(value);
    else if (auto* grenade = dynamic_cast<TCSGrenade*>(item))
        grenade->SetSelected(value);
}
