#include "app/CSPlayer.h"

#include "base/sysutils.h"

#include <cmath>
#include <typeinfo>

namespace {

// Tokens are made with a windowed owner, which is also where they are shown.
TWinControl* OwnerAsParent(TComponent* owner) { return dynamic_cast<TWinControl*>(owner); }

// What every kind copies from its template besides its look.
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

// A label's text holds only line breaks when every line is empty.
bool AllEmpty(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); i += 2)
        if (text.compare(i, 2, "\r\n") != 0)
            return false;
    return true;
}

} // namespace

// ---- TTokenControl

TTokenControl::TTokenControl(TComponent* AOwner, board::TokenKind kind)
    : TGraphicControl(AOwner), FOwn(std::make_unique<TOwn>()) {
    FOwn->Token.Kind = kind;
    FToken = &FOwn->Token;
    FFont = &FOwn->Font;
    SetParent(OwnerAsParent(AOwner));
}

TTokenControl::~TTokenControl() = default;

board::Token& TTokenControl::Own() {
    if (!FOwn || FToken != &FOwn->Token)
        throw Exception("A placed token changes only through the board");
    return FOwn->Token;
}

void TTokenControl::SetSelected(bool value) {
    FSelected = value;
    Repaint();
}

void TTokenControl::SetFont(const TFont& value) {
    if (!FOwn || FFont != &FOwn->Font)
        throw Exception("A placed token's font is its template's");
    FOwn->Font.Assign(value);
    Repaint();
}

void TTokenControl::Show(const board::Token* token) {
    FToken = token;
    // A control made from a template draws with the template's font: it keeps nothing of its own.
    if (FOwn && FFont != &FOwn->Font)
        FOwn.reset();
}

void TTokenControl::Follow(int originX, int originY) {
    SetBounds(WrapAdd(FToken->X, originX), WrapAdd(FToken->Y, originY), FToken->Width,
              FToken->Height);
    Repaint();
}

bool TTokenControl::Tooltip(AnsiString& text) const {
    // Only a placed token's hint shows, and only when there is one.
    if ((FOwn && FToken == &FOwn->Token) || FToken->Hint.empty())
        return TGraphicControl::Tooltip(text);
    text = FToken->ShownHint();
    return true;
}

bool TTokenControl::TooltipIsUtf8() const {
    return !(FOwn && FToken == &FOwn->Token) && FToken->ShowsUnicode();
}

void TTokenControl::AssignLook(const TTokenControl& Template) {
    SetHeight(Template.Height());
    SetWidth(Template.Width());
    FSelected = Template.FSelected;
    if (FOwn)
        FOwn->Font.Assign(*Template.FFont);
    if (&Template != this) {
        board::Token& own = Own();
        own.Number = Template.FToken->Number;
        own.Background = Template.FToken->Background;
        own.GrenadeType = Template.FToken->GrenadeType;
        own.Text = Template.FToken->Text;
    }
    AssignControl(*this, Template);
    Repaint();
}

TTokenControl* MakeTokenControl(TComponent* owner, const TTokenControl& Template) {
    TTokenControl* control = nullptr;
    switch (Template.Token().Kind) {
    case board::TokenKind::Player:
        control = new TCSPlayer(owner);
        break;
    case board::TokenKind::Label:
        control = new TCSBomspot(owner);
        break;
    case board::TokenKind::Grenade:
        control = new TCSGrenade(owner);
        break;
    }
    // Every control made from the palette's template draws with the template's font.
    control->FFont = Template.FFont;
    AssignControl(*control, Template);
    return control;
}

// ---- TCSPlayer

TCSPlayer::TCSPlayer(TComponent* AOwner) : TTokenControl(AOwner, board::TokenKind::Player) {
    SetHeight(20);
    SetWidth(20);
    FOwn->Token.Background = clBlue;
    FOwn->Font.Color = clWhite;
}

TCSPlayer::~TCSPlayer() = default;

void TCSPlayer::SetNumber(int value) {
    Own().Number = value;
    Repaint();
}

void TCSPlayer::SetBackground(TColor value) {
    Own().Background = value;
    Repaint();
}

void TCSPlayer::AssignFrom(TCSPlayer* Template) { AssignLook(*Template); }

void TCSPlayer::PaintOn(TCanvas* Canvas, int X, int Y, bool Selected) {
    PaintPlayer(*Canvas, {X, Y, Width(), Height()}, FToken->Number, FToken->Background, *FFont,
                Selected);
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
           other->FToken->Number == FToken->Number && other->FSelected == FSelected &&
           SameGlyphs(*other->FFont, *FFont);
}

void TCSPlayer::PaintLeftOut() {
    // A disc sets every pen, brush and font it draws with before it draws: a canvas it has not
    // made yet would look no different after a paint, and is not made for one (a file can pile a
    // million discs). One it has takes on what a paint leaves, drawing nothing.
    if (ExistingCanvas())
        PaintOn(Canvas(), 0, 0, FSelected);
}

// ---- TCSBomspot

TCSBomspot::TCSBomspot(TComponent* AOwner) : TTokenControl(AOwner, board::TokenKind::Label) {
    SetHeight(20);
    SetWidth(40);
    FOwn->Token.Background = clBlack;
    FOwn->Font.Color = clYellow;
}

TCSBomspot::~TCSBomspot() = default;

TStringList TCSBomspot::Lines() const {
    TStringList lines;
    board::LinesOfText(FToken->Text, lines);
    return lines;
}

void TCSBomspot::SetBackground(TColor value) {
    Own().Background = value;
    Repaint();
}

void TCSBomspot::SetTextLinesUnmeasured(const TStrings& lines) {
    Own().Text = lines.Text();
    Repaint();
}

void TCSBomspot::SetTextLines(const TStrings& lines) {
    Own().Text = lines.Text();
    TextChanged();
    int width = Width();
    int height = Height();
    MeasureLabel(*FFont, lines, width, height);
    SetHeight(height);
    if (width != Width())
        SetWidth(width);
    Repaint();
}

void TCSBomspot::TextChanged() {
    // The token's canvas keeps the font it was measured with. A token never painted has no
    // canvas yet (a file can hold a million of them): it gets the font when it is made.
    if (ExistingCanvas())
        Canvas()->Font.Assign(*FFont);
    else
        FMeasured = true;
}

void TCSBomspot::SetText(const AnsiString& S) {
    TStringList lines;
    SplitLabelText(S, lines);
    SetTextLines(lines);
}

void TCSBomspot::AssignFrom(TCSBomspot* Template) { AssignLook(*Template); }

void TCSBomspot::PaintOn(TCanvas* Canvas, int X, int Y, bool Selected) {
    // Text typed in characters beyond Windows-1252 shows as typed.
    if (FToken->ShowsUnicode()) {
        TStringList lines;
        board::LinesOfText(FToken->ShownText(), lines);
        PaintLabel(*Canvas, {X, Y, Width(), Height()}, lines, FToken->Background, *FFont, Selected,
                   nullptr, true);
        return;
    }
    PaintLabel(*Canvas, {X, Y, Width(), Height()}, Lines(), FToken->Background, *FFont, Selected);
}

void TCSBomspot::Paint() { PaintOn(Canvas(), 0, 0, FSelected); }

void TCSBomspot::CanvasMade(TCanvas& canvas) {
    if (FMeasured)
        canvas.Font.Assign(*FFont);
}

QRect TCSBomspot::OpaqueArea() const { return FrameArea(*this); }

bool TCSBomspot::CoveredBy(const TGraphicControl& above, bool smoothText) const {
    const auto* other = SameKind(*this, above);
    return other && (!smoothText || AllEmpty(FToken->Text)) &&
           other->PaintBounds() == PaintBounds() && SameGlyphs(*other->FFont, *FFont) &&
           other->FToken->Text == FToken->Text;
}

void TCSBomspot::PaintLeftOut() {
    // As with a disc: a label sets what it draws with first.
    if (ExistingCanvas())
        PaintOn(Canvas(), 0, 0, FSelected);
}

// ---- TCSGrenade

TCSGrenade::TCSGrenade(TComponent* AOwner) : TTokenControl(AOwner, board::TokenKind::Grenade) {
    SetHeight(23);
    SetWidth(16);
}

TCSGrenade::~TCSGrenade() = default;

void TCSGrenade::SetGrenadeType(TGrenadeType value) {
    Own().GrenadeType = value;
    Repaint();
}

void TCSGrenade::AssignFrom(TCSGrenade* Template) { AssignLook(*Template); }

void TCSGrenade::PaintOn(TCanvas* Canvas, int X, int Y, bool Selected) {
    PaintGrenade(*Canvas, {X, Y, Width(), Height()}, FToken->GrenadeType, Selected);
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
    const TGrenadeType mine = GrenadeType();
    const TGrenadeType theirs = other->GrenadeType();
    const bool letter = HasLetter(mine);
    if (letter != HasLetter(theirs) || (letter && smoothText) || (letter && theirs != mine))
        return false;
    // The stripes and the letter are drawn with the pen and font the token's own canvas holds.
    const TCanvas fresh;
    const TCanvas& own = ExistingCanvas() ? *ExistingCanvas() : fresh;
    const TCanvas& their = other->ExistingCanvas() ? *other->ExistingCanvas() : fresh;
    return own.Pen.Width == their.Pen.Width && SameGlyphs(own.Font, their.Font);
}

void TCSGrenade::PaintLeftOut() {
    // A grenade's frame takes the pen its last paint left, and a kind beyond the three keeps the
    // brush: what a paint leaves shows in the next one.
    PaintOn(Canvas(), 0, 0, FSelected);
}

bool IsSelectedToken(const TObject* item) {
    const auto* token = dynamic_cast<const TTokenControl*>(item);
    return token && token->Selected();
}

void SetTokenSelected(TObject* item, bool value) {
    if (auto* token = dynamic_cast<TTokenControl*>(item))
        token->SetSelected(value);
}
