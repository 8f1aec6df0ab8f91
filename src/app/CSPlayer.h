// The three kinds of token on the board: numbered player discs, text labels and grenade markers.
// A placed token's control shows a token of the board document and keeps only what is the view's
// own: its place on screen, its selection mark and its canvas. A palette token, or one made on its
// own, holds a token of its own, which its setters change.
#pragma once

#include "board/boarddocument.h"
#include "platform/controls.h"
#include "render/tokenpaint.h"

#include <cstdint>
#include <memory>

class TTokenControl : public TGraphicControl {
public:
    ~TTokenControl() override;

    // The token shown.
    const board::Token& Token() const { return *FToken; }
    board::TokenId Id() const { return FToken->Id; }
    bool Selected() const { return FSelected; }
    void SetSelected(bool value);
    const TFont& Font() const { return *FFont; }
    void SetFont(const TFont& value);

    // From now on the control shows this token of the board document, which must outlive it or
    // be replaced first.
    void Show(const board::Token* token);
    // Takes the document token's place and size on screen, the map's corner at (originX, originY).
    void Follow(int originX, int originY);
    // The token's text changed.
    virtual void TextChanged() {}

    bool Tooltip(AnsiString& text) const override;
    bool TooltipIsUtf8() const override;

protected:
    friend TTokenControl* MakeTokenControl(TComponent* owner, const TTokenControl& Template);
    TTokenControl(TComponent* AOwner, board::TokenKind kind);
    // The token of the control's own, for the setters: a control that shows a document token is
    // changed only through the document.
    board::Token& Own();
    // Copies look and handlers from a template; not the position, the hint or the owner.
    void AssignLook(const TTokenControl& Template);

    // A palette token's, or a token's made on its own: its token and its font.
    struct TOwn {
        board::Token Token;
        TFont Font;
    };
    const board::Token* FToken = nullptr;
    const TFont* FFont = nullptr;
    // Null for a control that shows a document token: a placed token's control is lean.
    std::unique_ptr<TOwn> FOwn;
    bool FSelected = false;
};

class TCSPlayer : public TTokenControl {
public:
    explicit TCSPlayer(TComponent* AOwner);
    ~TCSPlayer() override;

    int Number() const { return FToken->Number; }
    void SetNumber(int value);
    TColor Background() const { return FToken->Background; }
    void SetBackground(TColor value);

    void AssignFrom(TCSPlayer* Template);
    void PaintOn(TCanvas* Canvas, int X, int Y, bool Selected);

    QRect OpaqueArea() const override;
    bool CoveredBy(const TGraphicControl& above, bool smoothText) const override;
    void PaintLeftOut() override;

protected:
    void Paint() override;
};

class TCSBomspot : public TTokenControl {
public:
    explicit TCSBomspot(TComponent* AOwner);
    ~TCSBomspot() override;

    // The lines as the token's text holds them.
    TStringList Lines() const;
    // Copies the lines and sizes the box to them: the height afresh, the width only ever wider.
    void SetTextLines(const TStrings& lines);
    // Replaces the lines without measuring them.
    void SetTextLinesUnmeasured(const TStrings& lines);
    // Lines end at CR or CR LF; a break at the very end starts no further line.
    void SetText(const AnsiString& S);
    TColor Background() const { return FToken->Background; }
    void SetBackground(TColor value);

    void AssignFrom(TCSBomspot* Template);
    void PaintOn(TCanvas* Canvas, int X, int Y, bool Selected);

    QRect OpaqueArea() const override;
    bool CoveredBy(const TGraphicControl& above, bool smoothText) const override;
    void TextChanged() override;
    void PaintLeftOut() override;

protected:
    void Paint() override;
    void CanvasMade(TCanvas& canvas) override;

private:
    bool FMeasured = false;
};

class TCSGrenade : public TTokenControl {
public:
    explicit TCSGrenade(TComponent* AOwner);
    ~TCSGrenade() override;

    TGrenadeType GrenadeType() const { return static_cast<TGrenadeType>(FToken->GrenadeType); }
    // Any byte is kept; kinds beyond the three draw without colour or letter of their own.
    void SetGrenadeType(TGrenadeType value);

    void AssignFrom(TCSGrenade* Template);
    void PaintOn(TCanvas* Canvas, int X, int Y, bool Selected);

    QRect OpaqueArea() const override;
    bool CoveredBy(const TGraphicControl& above, bool smoothText) const override;
    void PaintLeftOut() override;

protected:
    void Paint() override;
};

// A control made to show a document token of the template's kind, with the template's look and
// handlers, owned by the template's owner.
TTokenControl* MakeTokenControl(TComponent* owner, const TTokenControl& Template);

// Whether a selectable token is selected, whichever kind it is; false for anything else.
bool IsSelectedToken(const TObject* item);
void SetTokenSelected(TObject* item, bool value);
