#include "render/boardpicture.h"

#include "base/classes.h"
#include "board/boarddocument.h"
#include "io/largepages.h"
#include "render/drawingpaint.h"
#include "render/ellipsecache.h"

#include <QPainter>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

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

// How many rows from the top of the picture the map's own rows can stand for, unchanged: its
// pixels are those a band would copy from it, byte for byte, and it is at least as wide.
int RowsTheMapHoldsWhole(const board::Document& document) {
    const QImage& map = document.Map();
    if (map.isNull() || map.depth() != 32 || map.width() < document.MapWidth())
        return 0;
    return std::min(map.height(), document.MapHeight());
}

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

namespace {

// Shapes cut by the edge of what is drawn on can come out a pixel different along that edge.
// Each band is therefore drawn with a few more rows above and below it than it hands on, so
// its own rows are drawn exactly as in the whole picture.
constexpr int kMargin = 4;

// Rows of the drawings, transparent where no drawing is: every band takes its rows from the same
// tiles, since antialiased lines come out slightly different with the area they are drawn on. The
// last two are kept, as neighbouring bands share them; each drawer of bands has its own.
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

// What one thread draws bands with, kept from band to band.
struct BandDrawer {
    explicit BandDrawer(int width) : Tiles(width) {}
    TCanvas Canvas;
    DrawingTiles Tiles;
    // A board holds many discs of a few looks: each is drawn once and then copied.
    TEllipseCache Ellipses;
};

// Rows of the picture handed on together, and the picture row of the first.
struct BandPiece {
    QImage Rows;
    int Top;
};
// A band is handed on in at most three pieces: rows nothing is drawn on come straight from the
// map, without a copy, around the rows tokens and drawings touch.
using BandPieces = std::vector<BandPiece>;

// What composing the bands needs, worked out once: the tokens that show and, for every band, those
// that meet the rows drawn for it, in item-list order. Any band can then be drawn by itself.
class BandPlan {
public:
    BandPlan(const board::Document& document, int bandRows, BandOrder order)
        : FDocument(document), FWidth(document.MapWidth()), FHeight(document.MapHeight()),
          FBandRows(std::clamp(bandRows, 1, std::max(1, FHeight))), FOrder(order),
          FVisible(Plan(document, FFonts)), FBandCount((FHeight + FBandRows - 1) / FBandRows),
          FMeeting(static_cast<std::size_t>(std::max(0, FBandCount))) {
        for (const Visible& token : FVisible) {
            const int first = std::clamp((token.Top - kMargin) / FBandRows - 1, 0, FBandCount - 1);
            const int last =
                std::clamp((token.Bottom + kMargin) / FBandRows + 1, 0, FBandCount - 1);
            for (int b = first; b <= last; ++b)
                if (token.Top < DrawnBottom(b) && token.Bottom > DrawnTop(b))
                    FMeeting[static_cast<std::size_t>(b)].push_back(&token);
        }
        // Drawings lie between the map and the tokens.
        FDrawingBounds.reserve(document.Drawings().size());
        for (const board::Drawing& drawing : document.Drawings())
            FDrawingBounds.push_back(DrawingBounds(drawing));
    }

    BandDrawer NewDrawer() const { return BandDrawer(FWidth); }

    int Count() const { return FBandCount; }

    // A picture to draw bands in; any number of them may be drawn at once, each in its own.
    QImage NewBuffer() const {
        // A band is written afresh for every picture; in large pages its memory comes at the cost
        // of a page fault or two instead of hundreds.
        QImage drawn = NewPictureInLargePages(FWidth, std::min(FHeight, FBandRows + 2 * kMargin),
                                              QImage::Format_RGB32);
        if (drawn.isNull())
            throw EOutOfResources("Not enough memory for a band of " + std::to_string(FWidth) +
                                  " x " + std::to_string(drawn.height()) + " pixels");
        return drawn;
    }

    // Draws the n-th band handed on into `drawn` where anything is drawn on it, and puts in
    // `pieces` views of its rows, in the order they are handed on.
    void Draw(int n, QImage& drawn, BandDrawer& drawer, BandPieces& pieces) const {
        pieces.clear();
        const int b = FOrder == BandOrder::TopFirst ? n : FBandCount - 1 - n;
        const int bandTop = b * FBandRows;
        const int bandBottom = std::min(FHeight, bandTop + FBandRows);
        const auto& tokens = FMeeting[static_cast<std::size_t>(b)];
        // The band's own rows that need drawing, [first, last): those a token or a drawing
        // touches, and those the map cannot stand for.
        int first = bandBottom;
        int last = bandTop;
        const auto needs = [&](int top, int bottom) {
            top = std::max(top, bandTop);
            bottom = std::min(bottom, bandBottom);
            if (top < bottom) {
                first = std::min(first, top);
                last = std::max(last, bottom);
            }
        };
        for (const Visible* token : tokens)
            needs(token->Top, token->Bottom);
        for (const QRect& r : FDrawingBounds)
            needs(r.top(), r.bottom() + 1);
        needs(FMapRows, FHeight);
        if (first >= last) {
            pieces.push_back({MapRows(bandTop, bandBottom), bandTop});
            return;
        }
        if (bandTop < first)
            pieces.push_back({MapRows(bandTop, first), bandTop});
        // A few rows beyond those handed on are drawn too (see kMargin).
        const int top = std::max(0, first - kMargin);
        const int rows = std::min(FHeight, last + kMargin) - top;
        // Views of the band's own pixels: writing through them copies nothing.
        QImage area(drawn.bits(), FWidth, rows, drawn.bytesPerLine(), QImage::Format_RGB32);
        CopyMapRows(FDocument, area, top);
        const auto meets = [&](const QRect& r, int from, int count) {
            return r.top() < from + count && r.bottom() >= from;
        };
        const bool drawings = std::any_of(FDrawingBounds.begin(), FDrawingBounds.end(),
                                          [&](const QRect& r) { return meets(r, top, rows); });
        if (!tokens.empty() || drawings) {
            QPainter painter(&area);
            for (int tile = top / kDrawingTile; drawings && tile * kDrawingTile < top + rows;
                 ++tile) {
                const int tileTop = tile * kDrawingTile;
                const QImage& image = drawer.Tiles.Tile(tile, [&](QImage& onto) {
                    QPainter onTile(&onto);
                    for (std::size_t d = 0; d < FDrawingBounds.size(); ++d)
                        if (meets(FDrawingBounds[d], tileTop, kDrawingTile))
                            PaintDrawing(onTile, FDocument.Drawings()[d], QPoint(0, -tileTop));
                });
                painter.drawImage(QPoint(0, tileTop - top), image);
            }
            // The tokens are drawn in the picture's coordinates, moved up by whole rows.
            TCanvas& canvas = drawer.Canvas;
            canvas.BeginPaint(&painter, QPoint(0, -top), area.rect(), &drawer.Ellipses);
            for (const Visible* token : tokens) {
                Restore(canvas, token->Before);
                const board::Token& drawnToken = FDocument.At(token->Index);
                PaintBoardToken(canvas, drawnToken, PictureBox(drawnToken), FFonts, false, nullptr,
                                token->Lines.get());
            }
            canvas.EndPaint();
        }
        pieces.push_back({QImage(drawn.constScanLine(first - top), FWidth, last - first,
                                 drawn.bytesPerLine(), QImage::Format_RGB32),
                          first});
        if (last < bandBottom)
            pieces.push_back({MapRows(last, bandBottom), last});
        if (FOrder == BandOrder::BottomFirst)
            std::reverse(pieces.begin(), pieces.end());
    }

private:
    // The map's own rows [from, to) as the picture's, no pixel copied.
    QImage MapRows(int from, int to) const {
        const QImage& map = FDocument.Map();
        return QImage(map.constScanLine(from), FWidth, to - from, map.bytesPerLine(),
                      QImage::Format_RGB32);
    }
    int DrawnTop(int b) const { return std::max(0, b * FBandRows - kMargin); }
    int DrawnBottom(int b) const { return std::min(FHeight, (b + 1) * FBandRows + kMargin); }

    const board::Document& FDocument;
    int FWidth;
    int FHeight;
    int FBandRows;
    BandOrder FOrder;
    TokenFonts FFonts;
    std::vector<Visible> FVisible;
    int FBandCount;
    std::vector<std::vector<const Visible*>> FMeeting;
    std::vector<QRect> FDrawingBounds;
    int FMapRows = RowsTheMapHoldsWhole(FDocument);
};

} // namespace

void ComposeInBands(const board::Document& document, int bandRows, BandOrder order,
                    const BandHandler& onBand) {
    if (document.MapWidth() <= 0 || document.MapHeight() <= 0)
        return;
    const BandPlan plan(document, bandRows, order);
    QImage drawn = plan.NewBuffer();
    BandDrawer drawer = plan.NewDrawer();
    BandPieces pieces;
    for (int n = 0; n < plan.Count(); ++n) {
        plan.Draw(n, drawn, drawer, pieces);
        for (const BandPiece& piece : pieces)
            onBand(piece.Rows, piece.Top);
    }
}

void ComposeInBandsAhead(const board::Document& document, int bandRows, BandOrder order,
                         const BandHandler& onBand) {
    if (document.MapWidth() <= 0 || document.MapHeight() <= 0)
        return;
    const BandPlan plan(document, bandRows, order);
    // One band is drawn while the handler has the one before.
    constexpr int kAhead = 2;
    std::vector<QImage> buffers;
    for (int i = 0; i < kAhead; ++i)
        buffers.push_back(plan.NewBuffer());
    std::vector<BandPieces> drawn(kAhead);

    std::mutex lock;
    std::condition_variable changed;
    int composed = 0;  // bands drawn and waiting in their buffers
    int handled = 0;   // bands the handler is done with
    bool stop = false; // the drawing failed: hand on nothing more
    std::exception_ptr failure;

    // The bands are drawn on this thread and handed on on another: a thread keeps the fonts it
    // has loaded, and this one has most often drawn the same tokens on the screen already, where
    // a new thread would look up and load every face again.
    std::thread handler([&] {
        try {
            BandPieces band;
            for (int n = 0; n < plan.Count(); ++n) {
                {
                    std::unique_lock<std::mutex> guard(lock);
                    changed.wait(guard, [&] { return stop || composed > n; });
                    if (composed <= n)
                        return;
                    std::swap(band, drawn[static_cast<std::size_t>(n % kAhead)]);
                }
                for (const BandPiece& piece : band)
                    onBand(piece.Rows, piece.Top);
                std::lock_guard<std::mutex> guard(lock);
                handled = n + 1;
                changed.notify_all();
            }
        } catch (...) {
            std::lock_guard<std::mutex> guard(lock);
            failure = std::current_exception();
            changed.notify_all();
        }
    });
    const auto finish = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            stop = true;
            changed.notify_all();
        }
        handler.join();
    };
    try {
        BandDrawer drawer = plan.NewDrawer();
        BandPieces pieces;
        for (int n = 0; n < plan.Count(); ++n) {
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return failure || n - handled < kAhead; });
                if (failure)
                    break;
            }
            plan.Draw(n, buffers[static_cast<std::size_t>(n % kAhead)], drawer, pieces);
            std::lock_guard<std::mutex> guard(lock);
            std::swap(drawn[static_cast<std::size_t>(n % kAhead)], pieces);
            composed = n + 1;
            changed.notify_all();
        }
    } catch (...) {
        finish();
        throw;
    }
    // Every band drawn is handed on before the handler stops.
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return failure || handled == composed; });
    }
    finish();
    if (failure)
        std::rethrow_exception(failure);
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
                       // A band may be the map's own rows, which can be wider than the picture.
                       for (int y = 0; y < band.height(); ++y)
                           std::memcpy(picture.scanLine(top + y), band.constScanLine(y),
                                       static_cast<std::size_t>(width) * 4);
                   });
    return picture;
}
