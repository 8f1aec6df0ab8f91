#include "render/boardpicture.h"

#include "base/classes.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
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

// A token that shows in the picture: which one, the rows it may touch, and the canvas it meets.
struct Visible {
    std::size_t Index;
    int Top;
    int Bottom; // one past the last row
    CanvasState Before;
};

// Walks the tokens once on a canvas that draws nothing, to learn what each one finds on the
// canvas and which rows it may touch. Tokens that touch nothing of the picture are left out; the
// state they leave is still passed on.
std::vector<Visible> Plan(const BoardScene& scene) {
    std::vector<Visible> visible;
    TCanvas canvas;
    const QRect picture(0, 0, scene.Width, scene.Height);
    for (std::size_t i = 0; i < scene.Tokens.size(); ++i) {
        CanvasState before = StateOf(canvas);
        QRect touched;
        PaintBoardToken(canvas, scene.Tokens[i], &touched);
        if (touched.intersects(picture))
            visible.push_back({i, touched.top(), touched.bottom() + 1, std::move(before)});
    }
    return visible;
}

void CopyMapRows(const BoardScene& scene, QImage& band, int top) {
    const QImage* map = scene.Map;
    const int mapWidth = map ? std::min(map->width(), scene.Width) : 0;
    for (int y = 0; y < band.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(band.scanLine(y));
        const int row = top + y;
        int x = 0;
        if (map && row < map->height() && mapWidth > 0) {
            std::memcpy(out, map->constScanLine(row), static_cast<std::size_t>(mapWidth) * 4);
            x = mapWidth;
        }
        // Where the map ends, the picture is white, as a new picture starts.
        std::fill(out + x, out + scene.Width, QRgb{0xFFFFFFFF});
    }
}

} // namespace

void PaintBoardToken(TCanvas& canvas, const BoardToken& token, QRect* touched) {
    switch (token.Kind) {
    case TokenKind::Player:
        PaintPlayer(canvas, token.Box, token.Number, token.Background, *token.Font, false, touched);
        break;
    case TokenKind::Label:
        PaintLabel(canvas, token.Box, *token.Lines, token.Background, *token.Font, false, touched);
        break;
    case TokenKind::Grenade:
        PaintGrenade(canvas, token.Box, token.GrenadeType, false, touched);
        break;
    }
}

void ComposeInBands(const BoardScene& scene, int bandRows, BandOrder order,
                    const BandHandler& onBand) {
    if (scene.Width <= 0 || scene.Height <= 0)
        return;
    bandRows = std::clamp(bandRows, 1, scene.Height);
    const std::vector<Visible> visible = Plan(scene);

    // Shapes cut by the edge of what is drawn on can come out a pixel different along that edge.
    // Each band is therefore drawn with a few more rows above and below it than it hands on, so
    // its own rows are drawn exactly as in the whole picture.
    constexpr int kMargin = 4;
    const int bandCount = (scene.Height + bandRows - 1) / bandRows;
    const auto drawnTop = [&](int b) { return std::max(0, b * bandRows - kMargin); };
    const auto drawnBottom = [&](int b) {
        return std::min(scene.Height, (b + 1) * bandRows + kMargin);
    };

    // Each band lists the tokens that meet the rows drawn for it, in item-list order.
    std::vector<std::vector<const Visible*>> meeting(static_cast<std::size_t>(bandCount));
    for (const Visible& token : visible) {
        const int first = std::clamp((token.Top - kMargin) / bandRows - 1, 0, bandCount - 1);
        const int last = std::clamp((token.Bottom + kMargin) / bandRows + 1, 0, bandCount - 1);
        for (int b = first; b <= last; ++b)
            if (token.Top < drawnBottom(b) && token.Bottom > drawnTop(b))
                meeting[static_cast<std::size_t>(b)].push_back(&token);
    }

    QImage drawn(scene.Width, std::min(scene.Height, bandRows + 2 * kMargin), QImage::Format_RGB32);
    if (drawn.isNull())
        throw EOutOfResources("Not enough memory for a band of " + std::to_string(scene.Width) +
                              " x " + std::to_string(drawn.height()) + " pixels");
    TCanvas canvas;
    for (int n = 0; n < bandCount; ++n) {
        const int b = order == BandOrder::TopFirst ? n : bandCount - 1 - n;
        const int top = drawnTop(b);
        const int rows = drawnBottom(b) - top;
        // Views of the band's own pixels: writing through them copies nothing.
        QImage area(drawn.bits(), scene.Width, rows, drawn.bytesPerLine(), QImage::Format_RGB32);
        CopyMapRows(scene, area, top);
        const auto& tokens = meeting[static_cast<std::size_t>(b)];
        if (!tokens.empty()) {
            // The tokens are drawn in the picture's coordinates, moved up by whole rows.
            QPainter painter(&area);
            canvas.BeginPaint(&painter, QPoint(0, -top), area.rect());
            for (const Visible* token : tokens) {
                Restore(canvas, token->Before);
                PaintBoardToken(canvas, scene.Tokens[token->Index]);
            }
            canvas.EndPaint();
        }
        const int bandTop = b * bandRows;
        const int bandHeight = std::min(bandRows, scene.Height - bandTop);
        const QImage band(drawn.constScanLine(bandTop - top), scene.Width, bandHeight,
                          drawn.bytesPerLine(), QImage::Format_RGB32);
        onBand(band, bandTop);
    }
}

QImage ComposeWhole(const BoardScene& scene) {
    QImage picture;
    if (scene.Width <= 0 || scene.Height <= 0)
        return picture;
    picture = QImage(scene.Width, scene.Height, QImage::Format_RGB32);
    if (picture.isNull())
        throw EOutOfResources("Not enough memory for a picture of " + std::to_string(scene.Width) +
                              " x " + std::to_string(scene.Height) + " pixels");
    ComposeInBands(scene, kDefaultBandRows, BandOrder::TopFirst, [&](const QImage& band, int top) {
        for (int y = 0; y < band.height(); ++y)
            std::memcpy(picture.scanLine(top + y), band.constScanLine(y),
                        static_cast<std::size_t>(band.bytesPerLine()));
    });
    return picture;
}
