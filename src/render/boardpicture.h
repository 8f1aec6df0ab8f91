// The picture of a board: the map with every token drawn on it in item-list order, all on one
// canvas, so each token starts with the pen, brush and font the one before it left, and nothing
// is clipped to a token's own bounds. The picture is composed a band of rows at a time, so it is
// never held whole unless the caller asks for it.
#pragma once

#include "render/tokenpaint.h"

#include <QImage>
#include <cstdint>
#include <functional>
#include <vector>

class TStrings;

enum class TokenKind : std::uint8_t { Player, Label, Grenade };

// One token as the picture needs it. Font and Lines point to storage that outlives the drawing.
struct BoardToken {
    TokenKind Kind = TokenKind::Player;
    std::uint8_t GrenadeType = 0;
    TokenBox Box; // relative to the map's top-left corner
    std::int32_t Number = 0;
    TColor Background = 0;
    const TFont* Font = nullptr;
    const TStrings* Lines = nullptr;
};

struct BoardScene {
    const QImage* Map = nullptr; // QImage::Format_RGB32; may be smaller than the picture
    int Width = 0;
    int Height = 0;
    std::vector<BoardToken> Tokens;
};

// Bands come top band first, or bottom band first for files that store the bottom row first.
enum class BandOrder { TopFirst, BottomFirst };

// A band holds rows [top, top + band.height()) of the picture, in QImage::Format_RGB32. The band
// is only valid during the call.
using BandHandler = std::function<void(const QImage& band, int top)>;

constexpr int kDefaultBandRows = 32;

// Calls onBand for every band of at most bandRows rows, covering the picture once.
void ComposeInBands(const BoardScene& scene, int bandRows, BandOrder order,
                    const BandHandler& onBand);

// The whole picture at once.
QImage ComposeWhole(const BoardScene& scene);

// Draws one token as the picture does, on any canvas.
void PaintBoardToken(TCanvas& canvas, const BoardToken& token, QRect* touched = nullptr);
