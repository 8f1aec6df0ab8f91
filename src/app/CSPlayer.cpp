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

// The box of a token leaves out its last column and row.
void BoxCorners(int X, int Y, int width, int height, int& right, int& bottom) {
    right = Coord(std::int64_t{X} + width - 1);
    bottom = Coord(std::int64_t{Y} + height - 1);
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
    Canvas->Brush.Color = FBackground;
    if (Selected) {
        Canvas->Pen.Width = 2;
        Canvas->Pen.Color = clYellow;
    } else {
        Canvas->Pen.Width = 1;
        Canvas->Pen.Color = clBlack;
    }
    int right = 0;
    int bottom = 0;
    BoxCorners(X, Y, Width(), Height(), right, bottom);
    Canvas->Ellipse(Coord(X), Coord(Y), right, bottom);
    Canvas->Font.Assign(FFont);
    const AnsiString S = IntToStr(FNumber);
    // Halves are truncated toward zero, also when the text is wider than the disc.
    const int DX = (Width() - Canvas->TextWidth(S) - 1) / 2;
    const int DY = (Height() - Canvas->TextHeight(S) - 1) / 2;
    Canvas->TextOut(Coord(std::int64_t{X} + DX), Coord(std::int64_t{Y} + DY), S);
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
    TCanvas* canvas = Canvas();
    canvas->Font.Assign(FFont);
    const int step = canvas->TextHeight("X") + 2;
    SetHeight(step + 2);
    for (int i = 0; i < FTextLines.Count(); ++i) {
        const int width = canvas->TextWidth(FTextLines[i]) + 4;
        if (width > Width())
            SetWidth(width);
        if (i > 0)
            SetHeight(WrapAdd(Height(), step));
    }
    Repaint();
}

void TCSBomspot::SetText(const AnsiString& S) {
    TStringList lines;
    std::size_t start = 0;
    do {
        const std::size_t cr = S.find('\r', start);
        const std::size_t end = cr == AnsiString::npos ? S.size() : cr;
        lines.Add(S.substr(start, end - start));
        start = end + 1;
        if (cr != AnsiString::npos && start < S.size() && S[start] == '\n')
            ++start;
    } while (start < S.size());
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
    Canvas->Font.Assign(FFont);
    const int step = Canvas->TextHeight("X") + 2;
    Canvas->Pen.Color = clBlack;
    Canvas->Brush.Color = FBackground;
    int right = 0;
    int bottom = 0;
    BoxCorners(X, Y, Width(), Height(), right, bottom);
    Canvas->Rectangle(Coord(X), Coord(Y), right, bottom);
    if (Selected) {
        Canvas->Brush.Color = clYellow;
        Canvas->FrameRect({Coord(X), Coord(Y), right, bottom});
        Canvas->Brush.Color = FBackground;
    }
    for (int i = 0; i < FTextLines.Count(); ++i)
        Canvas->TextOut(Coord(std::int64_t{X} + 2),
                        Coord(std::int64_t{Y} + 2 + std::int64_t{i} * step), FTextLines[i]);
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
    AnsiString letter;
    switch (FGrenadeType) {
    case gtHighExplosive:
        Canvas->Brush.Color = clRed;
        letter = "H";
        break;
    case gtFlashBang:
        Canvas->Brush.Color = clGray;
        letter = "F";
        break;
    case gtSmoke:
        Canvas->Brush.Color = clGreen;
        letter = "S";
        break;
    default:
        // An unknown kind keeps whatever brush the canvas holds and shows no letter.
        break;
    }
    int right = 0;
    int bottom = 0;
    BoxCorners(X, Y, Width(), Height(), right, bottom);
    Canvas->Rectangle(Coord(X), Coord(Y), right, bottom);
    Canvas->Pen.Color = clWhite;
    const int lineEnd = Coord(std::int64_t{X} + Width() - 2);
    Canvas->MoveTo(Coord(std::int64_t{X} + 1), Coord(std::int64_t{Y} + 2));
    Canvas->LineTo(lineEnd, Coord(std::int64_t{Y} + 2));
    Canvas->MoveTo(Coord(std::int64_t{X} + 1), Coord(std::int64_t{Y} + 4));
    Canvas->LineTo(lineEnd, Coord(std::int64_t{Y} + 4));
    Canvas->Font.Color = clWhite;
    const int DX = (Width() - Canvas->TextWidth(letter) - 1) / 2;
    Canvas->TextOut(Coord(std::int64_t{X} + DX), Coord(std::int64_t{Y} + 6), letter);
    if (Selected) {
        Canvas->Brush.Color = clYellow;
        Canvas->FrameRect({Coord(X), Coord(Y), right, bottom});
    }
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
