// The picture of a board document: the map, the drawings on it (antialiased, bottom first), and
// every token drawn over them in item-list order, all on
// one canvas, so each token starts with the pen, brush and font the one before it left, and nothing
// is clipped to a token's own bounds. The picture is composed a band of rows at a time, so it is
// never held whole unless the caller asks for it.
#pragma once

#include "render/tokenpaint.h"

#include <QImage>
#include <cstdint>
#include <functional>
#include <vector>

class TStrings;

namespace board {
class Document;
struct Token;
} // namespace board

// The fonts tokens are drawn with: the palette's, one for each kind that writes.
struct TokenFonts {
    TFont Player = PaletteFont(PlayerTemplate::FontColor);
    TFont Label = PaletteFont(LabelTemplate::FontColor);
};

// Bands come top band first, or bottom band first for files that store the bottom row first.
enum class BandOrder { TopFirst, BottomFirst };

// A band holds rows [top, top + band.height()) of the picture, in QImage::Format_RGB32. The band
// is only valid during the call. Rows nothing is drawn on may be the map's own, read in place, so
// a band's bytesPerLine can exceed its width's.
using BandHandler = std::function<void(const QImage& band, int top)>;

constexpr int kDefaultBandRows = 32;

// Calls onBand for every band of at most bandRows rows, covering the picture once. The picture is
// as large as the document's map size; where the map's pixels end it is white.
void ComposeInBands(const board::Document& document, int bandRows, BandOrder order,
                    const BandHandler& onBand);

// As ComposeInBands, with the bands drawn on the caller's thread a few bands ahead of onBand,
// which is called on a thread of its own, so that drawing and what onBand does with a band (an
// encoder, a file) overlap. The bands and their order are the same. The document must not change
// until it returns. What the drawing or onBand throws is thrown here, once both have stopped.
void ComposeInBandsAhead(const board::Document& document, int bandRows, BandOrder order,
                         const BandHandler& onBand);

// The whole picture at once.
QImage ComposeWhole(const board::Document& document);

// Draws one token in the box given, as the picture and the screen do, on any canvas. A label's
// lines are split from its text unless the caller has them already.
void PaintBoardToken(TCanvas& canvas, const board::Token& token, const TokenBox& box,
                     const TokenFonts& fonts, bool selected, QRect* touched = nullptr,
                     const TStrings* lines = nullptr);
// The box a token takes in the picture: its place relative to the map and its size.
TokenBox PictureBox(const board::Token& token);
