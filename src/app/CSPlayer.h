// The three kinds of token on the board: numbered player discs, text labels and grenade markers.
// Each draws itself with PaintOn, on its own canvas on screen or on any canvas for export.
#pragma once

#include "platform/controls.h"
#include "render/tokenpaint.h"

#include <cstdint>

class TCSPlayer : public TGraphicControl {
public:
    explicit TCSPlayer(TComponent* AOwner);
    ~TCSPlayer() override;

    int Number() const { return FNumber; }
    void SetNumber(int value);
    TColor Background() const { return FBackground; }
    void SetBackground(TColor value);
    bool Selected() const { return FSelected; }
    void SetSelected(bool value);
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& value);

    // Copies look and handlers from a template; not the position, the hint or the owner.
    void AssignFrom(TCSPlayer* Template);
    void PaintOn(TCanvas* Canvas, int X, int Y, bool Selected);

    QRect OpaqueArea() const override;
    bool CoveredBy(const TGraphicControl& above, bool smoothText) const override;
    void PaintLeftOut() override;

protected:
    void Paint() override;

private:
    std::int32_t FNumber = 0;
    TColor FBackground = 0;
    TFont FFont;
    bool FSelected = false;
};

class TCSBomspot : public TGraphicControl {
public:
    explicit TCSBomspot(TComponent* AOwner);
    ~TCSBomspot() override;

    // The token's own list, not a copy.
    TStrings* GetTextLines() { return &FTextLines; }
    // Copies the lines and sizes the box to them: the height afresh, the width only ever wider.
    void SetTextLines(const TStrings& lines);
    // Lines end at CR or CR LF; a break at the very end starts no further line.
    void SetText(const AnsiString& S);
    TColor Background() const { return FBackground; }
    void SetBackground(TColor value);
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& value);
    bool Selected() const { return FSelected; }
    void SetSelected(bool value);

    void AssignFrom(TCSBomspot* Template);
    void PaintOn(TCanvas* Canvas, int X, int Y, bool Selected);

    QRect OpaqueArea() const override;
    bool CoveredBy(const TGraphicControl& above, bool smoothText) const override;
    void PaintLeftOut() override;

protected:
    void Paint() override;
    void CanvasMade(TCanvas& canvas) override;

private:
    TColor FBackground = 0;
    TFont FFont;
    bool FSelected = false;
    bool FMeasured = false;
    TStringList FTextLines;
};

class TCSGrenade : public TGraphicControl {
public:
    explicit TCSGrenade(TComponent* AOwner);
    ~TCSGrenade() override;

    bool Selected() const { return FSelected; }
    void SetSelected(bool value);
    TGrenadeType GrenadeType() const { return FGrenadeType; }
    // Any byte is kept; kinds beyond the three draw without colour or letter of their own.
    void SetGrenadeType(TGrenadeType value);

    void AssignFrom(TCSGrenade* Template);
    void PaintOn(TCanvas* Canvas, int X, int Y, bool Selected);

    QRect OpaqueArea() const override;
    bool CoveredBy(const TGraphicControl& above, bool smoothText) const override;
    void PaintLeftOut() override;

protected:
    void Paint() override;

private:
    bool FSelected = false;
    TGrenadeType FGrenadeType = gtHighExplosive;
};

// Whether a selectable token is selected, whichever kind it is; false for anything else.
bool IsSelectedToken(const TObject* item);
void SetTokenSelected(TObject* item, bool value);
