#include "render/boardpicture.h"

#include "base/classes.h"
#include "board/boarddocument.h"
#include "render/drawingpaint.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// What a token finds on the canvas when its turn comes: everything the drawing rules read.
struct CanvasState {
    TColor PenColor = clBlack;
    int PenWidth = 1;
    TColor BrushColor = clWhite;
    TFont Font;
    TPoint PenPos;
};

CanvasState StateOf(const TCanvas& canvas) {
    CanvasState state;
    state.PenColor = canvas.Pen.Color;
    state.PenWidth = canvas.Pen.Width;
    state.BrushColor = canvas.Brush.Color;
    state.Font.Assign(canvas.Font);
    state.PenPos = canvas.PenPos;
    return state;
}

void Restore(TCanvas& canvas, const CanvasState& state) {
    canvas.Pen.Color = state.PenColor;
    canvas.Pen.Width = state.PenWidth;
    canvas.Brush.Color = state.BrushColor;
    canvas.Font.Assign(state.Font);
    canvas.PenPos = state.PenPos;
}

// A token that shows in the picture: which one, the rows it may touch, the canvas it meets, and
// a label's lines, split once for every band it meets.
struct Visible {
    int Index;
    int Top;
    int Bottom; // one past the last row
    CanvasState Before;
    std::unique_ptr<TStringList> Lines;
};

// Walks the tokens once on a canvas that draws nothing, to learn what each one finds on the
// canvas and which rows it may touch. Tokens that touch nothing of the picture are left out; the
// state they leave is still passed on.
std::vector<Visible> Plan(const board::Document& document, const TokenFonts& fonts) {
    std::vector<Visible> visible;
    TCanvas canvas;
    const QRect picture(0, 0, document.MapWidth(), document.MapHeight());
    for (int i = 0; i < document.Count(); ++i) {
        const board::Token& token = document.At(i);
        CanvasState before = StateOf(canvas);
        std::unique_ptr<TStringList> lines;
        if (token.Kind == board::TokenKind::Label) {
            lines = std::make_unique<TStringList>();
            board::LinesOfText(token.ShownText(), *lines);
        }
        QRect touched;
        PaintBoardToken(canvas, token, PictureBox(token), fonts, false, &touched, lines.get());
        if (touched.intersects(picture))
            visible.push_back(
                {i, touched.top(), touched.bottom() + 1, std::move(before), std::move(lines)});
    }
    return visible;
}

void CopyMapRows(const board::Document& document, QImage& band, int top) {
    const QImage* map = document.Map().isNull() ? nullptr : &document.Map();
    const int width = document.MapWidth();
    const int mapWidth = map ? std::min(map->width(), width) : 0;
    for (int y = 0; y < band.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(band.scanLine(y));
        const int row = top + y;
        int x = 0;
        if (map && row < map->height() && mapWidth > 0) {
            std::memcpy(out, map->constScanLine(row), static_cast<std::size_t>(mapWidth) * 4);
            x = mapWidth;
        }
        // Where the map ends, the picture is white, as a new picture starts.
        std::fill(out + x, out + width, QRgb{0xFFFFFFFF});
    }
}

// Rows of the drawings, transparent where no drawing is: every band takes its rows from the same
// tiles. The last two are kept, as neighbouring bands share them.
constexpr int kDrawingTile = 64;

class DrawingTiles {
public:
    explicit DrawingTiles(int width) : FWidth(width) {}
    template <class Draw> const QImage& Tile(int index, Draw draw) {
        for (Entry& entry : FEntries)
            if (entry.Index == index)
                return entry.Image;
        Entry& entry = FEntries[FNext];
        FNext = 1 - FNext;
        entry.Index = index;
        if (entry.Image.isNull()) {
            entry.Image = QImage(FWidth, kDrawingTile, QImage::Format_ARGB32_Premultiplied);
            if (entry.Image.isNull())
                throw EOutOfResources("Not enough memory for drawings " + std::to_string(FWidth) +
                                      " pixels wide");
        }
        entry.Image.fill(Qt::transparent);
        draw(entry.Image);
        return entry.Image;
    }

private:
    struct Entry {
        int Index = -1;
        QImage Image;
    };
    int FWidth;
    Entry FEntries[2];
    int FNext = 0;
};

} // namespace

TokenBox PictureBox(const board::Token& token) {
    return {token.X, token.Y, token.Width, token.Height};
}

void PaintBoardToken(TCanvas& canvas, const board::Token& token, const TokenBox& box,
                     const TokenFonts& fonts, bool selected, QRect* touched,
                     const TStrings* lines) {
    switch (token.Kind) {
    case board::TokenKind::Player:
        PaintPlayer(canvas, box, token.Number, token.Background, fonts.Player, selected, touched);
        break;
    case board::TokenKind::Label:
        if (lines) {
            PaintLabel(canvas, box, *lines, token.Background, fonts.Label, selected, touched,
                       token.ShowsUnicode());
        } else {
            TStringList split;
            board::LinesOfText(token.ShownText(), split);
            PaintLabel(canvas, box, split, token.Background, fonts.Label, selected, touched,
                       token.ShowsUnicode());
        }
        break;
    case board::TokenKind::Grenade:
        PaintGrenade(canvas, box, token.GrenadeType, selected, touched);
        break;
    }
}

void ComposeInBands(const board::Document& document, int bandRows, BandOrder order,
                    const BandHandler& onBand) {
    const int width = document.MapWidth();
    const int height = document.MapHeight();
    if (width <= 0 || height <= 0)
        return;
    bandRows = std::clamp(bandRows, 1, height);
    const TokenFonts fonts;
    const std::vector<Visible> visible = Plan(document, fonts);

    // Shapes cut by the edge of what is drawn on can come out a pixel different along that edge.
    // Each band is therefore drawn with a few more rows above and below it than it hands on, so
    // its own rows are drawn exactly as in the whole picture.
    constexpr int kMargin = 4;
    const int bandCount = (height + bandRows - 1) / bandRows;
    const auto drawnTop = [&](int b) { return std::max(0, b * bandRows - kMargin); };
    const auto drawnBottom = [&](int b) { return std::min(height, (b + 1) * bandRows + kMargin); };

    // Each band lists the tokens that meet the rows drawn for it, in item-list order.
    std::vector<std::vector<const Visible*>> meeting(static_cast<std::size_t>(bandCount));
    for (const Visible& token : visible) {
        const int first = std::clamp((token.Top - kMargin) / bandRows - 1, 0, bandCount - 1);
        const int last = std::clamp((token.Bottom + kMargin) / bandRows + 1, 0, bandCount - 1);
        for (int b = first; b <= last; ++b)
            if (token.Top < drawnBottom(b) && token.Bottom > drawnTop(b))
                meeting[static_cast<std::size_t>(b)].push_back(&token);
    }

    DrawingTiles drawingTiles(width);
    // Drawings lie between the map and the tokens; each band draws those that meet its rows.
    std::vector<QRect> drawingBounds;
    drawingBounds.reserve(document.Drawings().size());
    for (const board::Drawing& drawing : document.Drawings())
        drawingBounds.push_back(DrawingBounds(drawing));

    QImage drawn(width, std::min(height, bandRows + 2 * kMargin), QImage::Format_RGB32);
    if (drawn.isNull())
        throw EOutOfResources("Not enough memory for a band of " + std::to_string(width) + " x " +
                              std::to_string(drawn.height()) + " pixels");
    TCanvas canvas;
    for (int n = 0; n < bandCount; ++n) {
        const int b = order == BandOrder::TopFirst ? n : bandCount - 1 - n;
        const int top = drawnTop(b);
        const int rows = drawnBottom(b) - top;
        // Views of the band's own pixels: writing through them copies nothing.
        QImage area(drawn.bits(), width, rows, drawn.bytesPerLine(), QImage::Format_RGB32);
        CopyMapRows(document, area, top);
        const auto& tokens = meeting[static_cast<std::size_t>(b)];
        const auto meets = [&](const QRect& r, int from, int count) {
            return r.top() < from + count && r.bottom() >= from;
        };
        const bool drawings = std::any_of(drawingBounds.begin(), drawingBounds.end(),
                                          [&](const QRect& r) { return meets(r, top, rows); });
        if (!tokens.empty() || drawings) {
            QPainter painter(&area);
            // Antialiased lines come out slightly different with the area they are drawn on, so
            // they are drawn on tiles that lie at the same rows whatever the bands.
            for (int tile = top / kDrawingTile; drawings && tile * kDrawingTile < top + rows;
                 ++tile) {
                const int tileTop = tile * kDrawingTile;
                const QImage& image = drawingTiles.Tile(tile, [&](QImage& onto) {
                    QPainter onTile(&onto);
                    for (std::size_t d = 0; d < drawingBounds.size(); ++d)
                        if (meets(drawingBounds[d], tileTop, kDrawingTile))
                            PaintDrawing(onTile, document.Drawings()[d], QPoint(0, -tileTop));
                });
                painter.drawImage(QPoint(0, tileTop - top), image);
            }
            // Tokens are drawn in the picture's coordinates, moved up by whole rows.
            canvas.BeginPaint(&painter, QPoint(0, -top), area.rect());
            for (const Visible* token : tokens) {
                Restore(canvas, token->Before);
                const board::Token& drawn = document.At(token->Index);
                PaintBoardToken(canvas, drawn, PictureBox(drawn), fonts, false, nullptr,
                                token->Lines.get());
            }
            canvas.EndPaint();
        }
        const int bandTop = b * bandRows;
        const int bandHeight = std::min(bandRows, height - bandTop);
        const QImage band(drawn.constScanLine(bandTop - top), width, bandHeight,
                          drawn.bytesPerLine(), QImage::Format_RGB32);
        onBand(band, bandTop);
    }
}

QImage ComposeWhole(const board::Document& document) {
    QImage picture;
    const int width = document.MapWidth();
    const int height = document.MapHeight();
    if (width <= 0 || height <= 0)
        return picture;
    picture = QImage(width, height, QImage::Format_RGB32);
    if (picture.isNull())
        throw EOutOfResources("Not enough memory for a picture of " + std::to_string(width) +
                              " x " + std::to_string(height) + " pixels");
    ComposeInBands(document, kDefaultBandRows, BandOrder::TopFirst,
                   [&](const QImage& band, int top) {
                       for (int y = 0; y < band.height(); ++y)
                           std::memcpy(picture.scanLine(top + y), band.constScanLine(y),
                                       static_cast<std::size_t>(band.bytesPerLine()));
                   });
    return picture;
}
