#include "render/boardpicture.h"

#include "base/classes.h"
#include "board/boarddocument.h"
#include "render/drawingpaint.h"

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

    DrawingTiles NewTiles() const { return DrawingTiles(FWidth); }

    int Count() const { return FBandCount; }

    // A picture to draw bands in; any number of them may be drawn at once, each in its own.
    QImage NewBuffer() const {
        QImage drawn(FWidth, std::min(FHeight, FBandRows + 2 * kMargin), QImage::Format_RGB32);
        if (drawn.isNull())
            throw EOutOfResources("Not enough memory for a band of " + std::to_string(FWidth) +
                                  " x " + std::to_string(drawn.height()) + " pixels");
        return drawn;
    }

    // Draws the n-th band handed on into `drawn` and returns a view of its own rows in it, and
    // the picture row of its top.
    std::pair<QImage, int> Draw(int n, QImage& drawn, TCanvas& canvas, DrawingTiles& tiles) const {
        const int b = FOrder == BandOrder::TopFirst ? n : FBandCount - 1 - n;
        const int top = DrawnTop(b);
        const int rows = DrawnBottom(b) - top;
        // Views of the band's own pixels: writing through them copies nothing.
        QImage area(drawn.bits(), FWidth, rows, drawn.bytesPerLine(), QImage::Format_RGB32);
        CopyMapRows(FDocument, area, top);
        const auto& tokens = FMeeting[static_cast<std::size_t>(b)];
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
                const QImage& image = tiles.Tile(tile, [&](QImage& onto) {
                    QPainter onTile(&onto);
                    for (std::size_t d = 0; d < FDrawingBounds.size(); ++d)
                        if (meets(FDrawingBounds[d], tileTop, kDrawingTile))
                            PaintDrawing(onTile, FDocument.Drawings()[d], QPoint(0, -tileTop));
                });
                painter.drawImage(QPoint(0, tileTop - top), image);
            }
            // The tokens are drawn in the picture's coordinates, moved up by whole rows.
            canvas.BeginPaint(&painter, QPoint(0, -top), area.rect());
            for (const Visible* token : tokens) {
                Restore(canvas, token->Before);
                const board::Token& drawnToken = FDocument.At(token->Index);
                PaintBoardToken(canvas, drawnToken, PictureBox(drawnToken), FFonts, false, nullptr,
                                token->Lines.get());
            }
            canvas.EndPaint();
        }
        const int bandTop = b * FBandRows;
        const int bandHeight = std::min(FBandRows, FHeight - bandTop);
        return {QImage(drawn.constScanLine(bandTop - top), FWidth, bandHeight, drawn.bytesPerLine(),
                       QImage::Format_RGB32),
                bandTop};
    }

private:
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
};

} // namespace

void ComposeInBands(const board::Document& document, int bandRows, BandOrder order,
                    const BandHandler& onBand) {
    if (document.MapWidth() <= 0 || document.MapHeight() <= 0)
        return;
    const BandPlan plan(document, bandRows, order);
    QImage drawn = plan.NewBuffer();
    TCanvas canvas;
    DrawingTiles tiles = plan.NewTiles();
    for (int n = 0; n < plan.Count(); ++n) {
        const auto [band, top] = plan.Draw(n, drawn, canvas, tiles);
        onBand(band, top);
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
    std::vector<std::pair<QImage, int>> drawn(kAhead);

    std::mutex lock;
    std::condition_variable changed;
    int composed = 0;  // bands drawn and waiting in their buffers
    int handled = 0;   // bands the handler is done with
    bool stop = false; // the handler failed: draw nothing more
    std::exception_ptr failure;

    std::thread composer([&] {
        try {
            TCanvas canvas;
            DrawingTiles tiles = plan.NewTiles();
            for (int n = 0; n < plan.Count(); ++n) {
                {
                    std::unique_lock<std::mutex> guard(lock);
                    changed.wait(guard, [&] { return stop || n - handled < kAhead; });
                    if (stop)
                        return;
                }
                auto result =
                    plan.Draw(n, buffers[static_cast<std::size_t>(n % kAhead)], canvas, tiles);
                std::lock_guard<std::mutex> guard(lock);
                drawn[static_cast<std::size_t>(n % kAhead)] = std::move(result);
                composed = n + 1;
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
        composer.join();
    };
    try {
        for (int n = 0; n < plan.Count(); ++n) {
            std::pair<QImage, int> band;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return failure || composed > n; });
                if (composed <= n)
                    break;
                band = drawn[static_cast<std::size_t>(n % kAhead)];
            }
            onBand(band.first, band.second);
            std::lock_guard<std::mutex> guard(lock);
            handled = n + 1;
            changed.notify_all();
        }
    } catch (...) {
        finish();
        throw;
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
                       for (int y = 0; y < band.height(); ++y)
                           std::memcpy(picture.scanLine(top + y), band.constScanLine(y),
                                       static_cast<std::size_t>(band.bytesPerLine()));
                   });
    return picture;
}
