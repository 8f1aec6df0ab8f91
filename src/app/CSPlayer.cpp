#include "app/CSPlayer.h"

#include "base/sysutils.h"

#include <cmath>
#include <typeinfo>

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

// The box a token's frame or disc fills: its bounds without the last column and row.
QRect FrameArea(const TGraphicControl& token) {
    const QRect bounds = token.PaintBounds();
    return QRect(bounds.left(), bounds.top(), bounds.width() - 1, bounds.height() - 1);
}

// Glyphs take the same pixels in fonts of the same face, height and style, whatever their colour.
bool SameGlyphs(const TFont& a, const TFont& b) {
    return a.Name == b.Name && a.Height == b.Height && a.Style == b.Style;
}

// The control above as a token of this one's own kind, or nullptr.
template <class Token> const Token* SameKind(const Token& token, const TGraphicControl& above) {
    return typeid(above) == typeid(token) ? static_cast<const Token*>(&above) : nullptr;
}

bool SameLines(const TStrings& a, const TStrings& b) {
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

bool AllEmpty(const TStrings& lines) {
    for (int i = 0; i < lines.Count(); ++i)
        if (!lines[i].empty())
            return false;
    return true;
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

QRect TCSPlayer::OpaqueArea() const {
    // The largest rectangle inside the disc, less a pixel on every side for the rasterizer.
    const QRect disc = FrameArea(*this);
    const double outside = (1.0 - std::sqrt(0.5)) / 2.0;
    const int dx = static_cast<int>(std::ceil(disc.width() * outside)) + 1;
    const int dy = static_cast<int>(std::ceil(disc.height() * outside)) + 1;
    return disc.adjusted(dx, dy, -dx, -dy);
}

bool TCSPlayer::CoveredBy(const TGraphicControl& above, bool smoothText) const {
    // A disc with the same number in the same place paints the same pixels; only a smooth
    // glyph's edges would blend with the number under it.
    const auto* other = SameKind(*this, above);
    return other && !smoothText && other->PaintBounds() == PaintBounds() &&
           other->FNumber == FNumber && other->FSelected == FSelected &&
           SameGlyphs(other->FFont, FFont);
}

void TCSPlayer::PaintLeftOut() {
    // A disc sets every pen, brush and font it draws with before it draws: a canvas it has not
    // made yet would look no different after a paint, and is not made for one (a file can pile a
    // million discs). One it has takes on what a paint leaves, drawing nothing.
    if (ExistingCanvas())
        PaintOn(Canvas(), 0, 0, FSelected);
}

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
    // The token's canvas keeps the font it was measured with. A token never painted has no
    // canvas yet (a file can hold a million of them): it gets the font when it is made.
    if (ExistingCanvas())
        Canvas()->Font.Assign(FFont);
    else
        FMeasured = true;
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

void TCSBomspot::CanvasMade(TCanvas& canvas) {
    if (FMeasured)
        canvas.Font.Assign(FFont);
}

QRect TCSBomspot::OpaqueArea() const { return FrameArea(*this); }

bool TCSBomspot::CoveredBy(const TGraphicControl& above, bool smoothText) const {
    const auto* other = SameKind(*this, above);
    return other && (!smoothText || AllEmpty(FTextLines)) &&
           other->PaintBounds() == PaintBounds() && SameGlyphs(other->FFont, FFont) &&
           SameLines(other->FTextLines, FTextLines);
}

void TCSBomspot::PaintLeftOut() {
    // As with a disc: a label sets what it draws with first.
    if (ExistingCanvas())
        PaintOn(Canvas(), 0, 0, FSelected);
}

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

namespace {

bool HasLetter(TGrenadeType type) {
    return type == gtHighExplosive || type == gtFlashBang || type == gtSmoke;
}

} // namespace

QRect TCSGrenade::OpaqueArea() const { return FrameArea(*this); }

bool TCSGrenade::CoveredBy(const TGraphicControl& above, bool smoothText) const {
    const auto* other = SameKind(*this, above);
    if (!other || other->PaintBounds() != PaintBounds())
        return false;
    const bool letter = HasLetter(FGrenadeType);
    if (letter != HasLetter(other->FGrenadeType) || (letter && smoothText) ||
        (letter && other->FGrenadeType != FGrenadeType))
        return false;
    // The stripes and the letter are drawn with the pen and font the token's own canvas holds.
    const TCanvas fresh;
    const TCanvas& mine = ExistingCanvas() ? *ExistingCanvas() : fresh;
    const TCanvas& theirs = other->ExistingCanvas() ? *other->ExistingCanvas() : fresh;
    return mine.Pen.Width == theirs.Pen.Width && SameGlyphs(mine.Font, theirs.Font);
}

void TCSGrenade::PaintLeftOut() {
    // A grenade's frame takes the pen its last paint left, and a kind beyond the three keeps the
    // brush: what a paint leaves shows in the next one.
    PaintOn(Canvas(), 0, 0, FSelected);
}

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
