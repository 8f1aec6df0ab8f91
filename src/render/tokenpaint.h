// How the three kinds of token draw themselves, on any canvas: a control's own surface on screen
// or a picture being exported. Each leaves its pen, brush and font on the canvas, so what one
// token leaves decides how the next one on the same canvas looks.
#pragma once

#include "render/graphics.h"

#include <cstdint>

class TStrings;

enum TGrenadeType : std::uint8_t { gtHighExplosive = 0, gtFlashBang = 1, gtSmoke = 2 };

// Where a token sits and how big it is, in the canvas's coordinates.
struct TokenBox {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

// Each draw function can also report the pixels it may have touched (text drawn past its box and
// glyph overhang included), united into *touched; a canvas bound to nothing draws nothing and only
// takes on the pen, brush and font the token leaves.
void PaintPlayer(TCanvas& canvas, const TokenBox& box, std::int32_t number, TColor background,
                 const TFont& font, bool selected, QRect* touched = nullptr);
// utf8: the lines are UTF-8 (typed text that Windows-1252 cannot hold), not Windows-1252.
void PaintLabel(TCanvas& canvas, const TokenBox& box, const TStrings& lines, TColor background,
                const TFont& font, bool selected, QRect* touched = nullptr, bool utf8 = false);
// Kinds beyond the three keep the canvas's brush and draw no letter.
void PaintGrenade(TCanvas& canvas, const TokenBox& box, std::uint8_t grenadeType, bool selected,
                  QRect* touched = nullptr);

// A label's size for its lines in its font: the height afresh, the width only ever wider than
// the one it has.
void MeasureLabel(const TFont& font, const TStrings& lines, int& width, int& height,
                  bool utf8 = false);
// Lines end at CR or CR LF; a break at the very end starts no further line; an empty text is one
// empty line.
void SplitLabelText(const AnsiString& text, TStrings& lines);

// The palette's font, in the colour of the token kind.
TFont PaletteFont(TColor color);

// The look of the palette's first player, label and grenade, which every token read from a
// tactics file starts as.
struct PlayerTemplate {
    static constexpr int Width = 20;
    static constexpr int Height = 20;
    static constexpr std::int32_t Number = 1;
    static constexpr TColor Background = clBlue;
    static constexpr TColor FontColor = clWhite;
};
struct LabelTemplate {
    static constexpr int Width = 25;
    static constexpr int Height = 20;
    static constexpr const char* Line = "bsa";
    static constexpr TColor Background = clBlack;
    static constexpr TColor FontColor = clYellow;
};
struct GrenadeTemplate {
    static constexpr int Width = 16;
    static constexpr int Height = 23;
    static constexpr TGrenadeType Type = gtHighExplosive;
};
