// Painting the board on screen, each measure held against its floor in the same run:
//   bytes per token      the process's resident memory with 100,000 painted tokens on the board,
//                        less the same board empty, per token; floor: 1 KiB
//   first paint          the first paint of the whole board with 100,000 tokens, against a plain
//                        QPainter loop drawing the same map, discs, boxes and texts onto an image
//   repaint after move   moving one token by its width and painting what changed on that board,
//                        against the same on a board with 100 tokens as dense around it
//   scroll step          one wheel step down an 8192 x 8192 map with 10,000 tokens in a window
//                        of 1276 x 1000, against a plain QPainter blit of the visible area
// The ratios are printed at the end, one line per measure.
#include "app/main.h"
#include "benchboard.h"
#include "benchprogram.h"
#include "io/ansi.h"
#include "io/bmpfile.h"
#include "offscreenscreens.h"
#include "palettetokens.h"
#include "platform/application.h"
#include "platform/formscroll.h"
#include "platform/interaction.h"
#include "temporaryhome.h"

#include "ratioreporter.h"
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The large board for the memory, first-paint and move measures.
constexpr int kManyTokens = 100000;
// The small board, whose tokens fill only a patch.
constexpr int kFewTokens = 100;
constexpr int kBoardSide = 4096;
// The scroll measure uses a larger map with fewer tokens.
constexpr int kScrollSide = 8192;
constexpr int kScrollTokens = 10000;
// The 100-token board has its tokens in a patch as dense as the 100,000-token board is.
constexpr int kPatchLeft = 1000;
// Placement spreads 100,000 tokens over about 4136 × 4136 pixels (0.00585 per square pixel). One
// hundred tokens in 130 × 130 gives 0.00592, close to the same density.
constexpr int kPatchTop = 1000;
constexpr int kPatchSide = 130;

// Returns resident bytes from the second field of /proc/self/statm times the page size, or 0 if
// the file cannot be read.
long ResidentBytes() {
    // Freed heap pages are returned to the system first, so resident size reflects memory still in
    // use rather than what the allocator kept.
    malloc_trim(0);
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// The main window shown with a square map of its own and tokens of every kind in the order a
// board file would have them.
class Board {
public:
    // Creates and shows the form, loads a patterned square map and places the tokens. Pending
    // events are processed before returning, so a measurement starts from a settled window.
    Board(const QString& folder, int side, int tokens, bool patch = false) : FPatch(patch) {
        // The executable's name points into the benchmark folder, where main creates the file of
        // that name.
        Application->SetExeName(FromNativePath(folder + "/kelvoran"));
        FForm = std::make_unique<TDlgKelvoran>(Application);
        FForm->AfterConstruction();
        const AnsiString mapPath = FromNativePath(folder + QStringLiteral("/map%1.bmp").arg(side));
        // Each map size is written once and reused by every later board of that size.
        if (!QFile::exists(folder + QStringLiteral("/map%1.bmp").arg(side)))
            WriteBitmapFile(DrawPatternedMap(side), mapPath);
        // A map that fails to load throws, which ends the run rather than measuring an empty
        // board.
        if (!FForm->LoadMap(mapPath))
            throw Exception("the map did not load");
        FForm->Show();
        Place(tokens);
        QApplication::processEvents();
    }

    TDlgKelvoran& Form() { return *FForm; }
    QWidget* Surface() { return FForm->ClientWidget(); }

    // Adds tokens without clearing existing ones. The memory measure relies on this to place
    // 100,000 tokens on a board first shown empty.
    void Place(int tokens) {
        TDlgKelvoran& f = *FForm;
        // Token positions are the map's offset in the form plus a position on the map.
        const int side = f.MainImage->Width();
        for (int i = 0; i < tokens; ++i) {
            int left = 0;
            int top = 0;
            if (FPatch) {
                // Next(130) - 10 puts patch tokens between 990 and 1119 pixels from the map's
                // corner on each axis.
                left = f.MainImage->Left() + kPatchLeft + Next(kPatchSide) - 10;
                top = f.MainImage->Top() + kPatchTop + Next(kPatchSide) - 10;
            } else {
                // Spread tokens fall from 20 pixels before the map's edge to 19 pixels past the
                // far edge.
                left = f.MainImage->Left() + Next(side + 40) - 20;
                top = f.MainImage->Top() + Next(side + 40) - 20;
            }
            // The loop index is passed along, so which palette token is placed depends on i.
            PlacePaletteToken(f, i, left, top);
        }
    }

    // Paints the whole client area as a first showing does.
    void PaintWhole(QImage& into) { Surface()->render(&into); }

private:
    // A linear congruential generator with a fixed seed, so every board places its tokens at the
    // same positions on every run. It drops the lowest eight bits before taking the remainder.
    int Next(int range) {
        FState = FState * 1664525u + 1013904223u;
        return static_cast<int>((FState >> 8) % static_cast<std::uint32_t>(range));
    }
    std::uint32_t FState = 2024;
    bool FPatch = false;
    std::unique_ptr<TDlgKelvoran> FForm;
};

// The same map and tokens drawn with nothing but QPainter calls: the map, then per token its disc
// or box, its lines and its texts, with the fonts the tokens use.
void PlainLoop(TDlgKelvoran& form, const QImage& map, QImage& into) {
    // The plain loop paints over the same image every iteration, as the first-paint benchmark
    // paints one fresh image.
    QPainter painter(&into);
    // The client area's background grey goes in first, then the map at the same offset the form
    // uses.
    painter.fillRect(into.rect(), QColor(212, 208, 200));
    painter.drawImage(form.MainImage->Left(), form.MainImage->Top(), map);
    // It walks the form's own item list, so the plain loop draws exactly the tokens the board
    // holds, in the same order.
    for (TObject* item : *form.FItems) {
        if (auto* player = dynamic_cast<TCSPlayer*>(item)) {
            // A rectangle one pixel smaller than the token, drawn with a 1-pixel pen, covers the
            // token's width and height.
            const QRect box(player->Left(), player->Top(), player->Width() - 1,
                            player->Height() - 1);
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(ColorToQColor(player->Background()));
            painter.drawEllipse(box);
            painter.setFont(player->Font().ToQFont());
            painter.setPen(ColorToQColor(player->Font().Color));
            // The number's baseline sits 3 pixels below the box top plus the font's ascent.
            painter.drawText(box.left() + 6, box.top() + 3 + player->Font().Metrics().ascent(),
                             QString::number(player->Number()));
        } else if (auto* label = dynamic_cast<TCSBomspot*>(item)) {
            const QRect box(label->Left(), label->Top(), label->Width() - 1, label->Height() - 1);
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(ColorToQColor(label->Background()));
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            painter.setFont(label->Font().ToQFont());
            painter.setPen(ColorToQColor(label->Font().Color));
            const TStrings& lines = label->Lines();
            // Label lines are 15 pixels apart, each with the same ascent offset.
            for (int i = 0; i < lines.Count(); ++i)
                painter.drawText(box.left() + 2,
                                 box.top() + 2 + i * 15 + label->Font().Metrics().ascent(),
                                 ToQString(lines[i]));
        } else if (auto* grenade = dynamic_cast<TCSGrenade*>(item)) {
            const QRect box(grenade->Left(), grenade->Top(), grenade->Width() - 1,
                            grenade->Height() - 1);
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(QColor(Qt::red));
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            painter.setPen(QPen(Qt::white, 1));
            painter.drawLine(box.left() + 1, box.top() + 2, box.right() - 1, box.top() + 2);
            painter.drawLine(box.left() + 1, box.top() + 4, box.right() - 1, box.top() + 4);
            // The grenade's letter is drawn in the first player token's font.
            painter.setFont(form.CSPlayer1->Font().ToQFont());
            painter.drawText(box.left() + 4, box.top() + 6 + 11, QStringLiteral("H"));
        }
    }
}

} // namespace

// The program sets up a temporary home for the run and, through the callback, a single 9000 × 9000
// offscreen screen.
int main(int argc, char** argv) {
    // A screen on which the whole 4096 x 4096 board fits, so a full paint paints all of it.
    BenchProgram program(argc, argv, [](const QTemporaryDir& home) {
        UseOffscreenScreens(home, {QRect(0, 0, 9000, 9000)});
    });
    benchmark::Initialize(&argc, argv);
    Application->SetInteraction(std::make_unique<SilentInteraction>());
    const QString folder = program.Home();
    // Creates an empty file at the path each Board gives as the executable's name.
    QFile(folder + "/kelvoran").open(QIODevice::WriteOnly);

    // Memory first, before other boards leave their traces in the heap.
    double bytesPerToken = 0;
    {
        // This board lives only inside the block, so it is gone before any timed benchmark builds
        // its own.
        Board board(folder, kBoardSide, 0);
        QImage picture(board.Surface()->size(), QImage::Format_RGB32);
        // The empty board is painted first, so buffers every paint needs count in the baseline
        // rather than against the tokens.
        board.PaintWhole(picture);
        const long empty = ResidentBytes();
        board.Place(kManyTokens);
        board.PaintWhole(picture);
        const long full = ResidentBytes();
        // The growth in resident bytes over placing and painting 100,000 tokens, divided per
        // token.
        bytesPerToken = static_cast<double>(full - empty) / kManyTokens;
    }

    // Built with the same pattern and size as the board's map, so the plain loop draws the same
    // picture.
    const QImage boardMap = DrawPatternedMap(kBoardSide);
    std::unique_ptr<Board> many;
    std::unique_ptr<Board> few;

    benchmark::RegisterBenchmark(
        "FirstPaint_100000tokens",
        [&](benchmark::State& state) {
            for (auto _ : state) {
                state.PauseTiming();
                // The previous board is freed before the next is built, so two 100,000-token
                // boards never share the heap.
                many.reset();
                many = std::make_unique<Board>(folder, kBoardSide, kManyTokens);
                QImage picture(many->Surface()->size(), QImage::Format_RGB32);
                // Touched beforehand, like the plain loop's picture that it reuses.
                picture.fill(0);
                state.ResumeTiming();
                many->PaintWhole(picture);
            }
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);

    benchmark::RegisterBenchmark("PlainQPainterLoop_100000tokens",
                                 [&](benchmark::State& state) {
                                     // This uses the board left by the first-paint benchmark, so
                                     // it must run after it. The image is allocated once, outside
                                     // the timed loop.
                                     QImage picture(many->Surface()->size(), QImage::Format_RGB32);
                                     for (auto _ : state)
                                         PlainLoop(many->Form(), boardMap, picture);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);

    // The moved token lies where both boards have the same number of tokens around it, so the
    // two differ only in how many tokens lie elsewhere.
    auto moveOne = [](Board& board, benchmark::State& state) {
        TDlgKelvoran& form = board.Form();
        // At patch offsets 40 and 60 the token sits inside the 990–1119 patch on both boards. Each
        // run adds one more token to the board.
        auto* token = form.NewPlacedToken(form.CSPlayer1, form.MainImage->Left() + kPatchLeft + 40,
                                          form.MainImage->Top() + kPatchTop + 60);
        QApplication::processEvents();
        const int left = token->Left();
        bool away = false;
        for (auto _ : state) {
            // The token alternates between its start and 40 pixels right, so it never drifts
            // however many iterations run.
            away = !away;
            form.MoveToken(token, away ? left + 40 : left, token->Top());
            // The repaint of the changed area happens here, inside the timed iteration.
            QApplication::processEvents();
        }
    };
    benchmark::RegisterBenchmark("RepaintAfterMove_100000tokens",
                                 [&](benchmark::State& state) { moveOne(*many, state); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("RepaintAfterMove_100tokens",
                                 [&](benchmark::State& state) {
                                     // The small board is built on first use, after the large one
                                     // is freed.
                                     if (!few) {
                                         many.reset();
                                         few = std::make_unique<Board>(folder, kBoardSide,
                                                                       kFewTokens, true);
                                     }
                                     moveOne(*few, state);
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MinTime(2.0);

    std::unique_ptr<Board> scrolled;
    auto makeScrolled = [&] {
        if (scrolled)
            return;
        // One board serves all three scroll benchmarks and is built only once. The small board is
        // freed first.
        few.reset();
        scrolled = std::make_unique<Board>(folder, kScrollSide, kScrollTokens);
        // A window of a 1280 x 1024 screen's size.
        scrolled->Form().Handle()->resize(1276, 1000);
        QApplication::processEvents();
        // Both axes start at 3000, in the middle of the map, so steps up and down stay well inside
        // the scroll range.
        scrolled->Form().Scroller()->VerticalBar()->setValue(3000);
        scrolled->Form().Scroller()->HorizontalBar()->setValue(3000);
        QApplication::processEvents();
    };
    // Qt's wheel lines times 20 pixels. For example, 3 lines give a 60-pixel step.
    const int wheelStep = QApplication::wheelScrollLines() * 20;
    benchmark::RegisterBenchmark("ScrollStep_8192_10000tokens",
                                 [&](benchmark::State& state) {
                                     makeScrolled();
                                     QScrollBar* bar = scrolled->Form().Scroller()->VerticalBar();
                                     bool down = false;
                                     for (auto _ : state) {
                                         // Steps alternate down and up, so the position returns to
                                         // 3000 every other iteration.
                                         down = !down;
                                         bar->setValue(bar->value() +
                                                       (down ? wheelStep : -wheelStep));
                                         QApplication::processEvents();
                                     }
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MinTime(2.0);
    // The same step without the scroll bar: what the board itself costs, apart from the style
    // painting the bar's new position.
    benchmark::RegisterBenchmark("ScrollStepBoardOnly_8192_10000tokens",
                                 [&](benchmark::State& state) {
                                     makeScrolled();
                                     TDlgKelvoran& form = scrolled->Form();
                                     const QPoint start = form.ScrollPos();
                                     bool down = false;
                                     for (auto _ : state) {
                                         down = !down;
                                         // The form's scroll position is set directly, bypassing
                                         // the scroll bar widget.
                                         form.SetScrollPos(start + QPoint(0, down ? wheelStep : 0));
                                         QApplication::processEvents();
                                     }
                                     // The start position is restored, so the benchmarks after
                                     // this one see the view where makeScrolled left it.
                                     form.SetScrollPos(start);
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("PlainBlitOfVisibleArea",
                                 [&](benchmark::State& state) {
                                     makeScrolled();
                                     const QImage map = DrawPatternedMap(kScrollSide);
                                     const QRect viewport = scrolled->Form().Viewport();
                                     QImage target(viewport.size(), QImage::Format_RGB32);
                                     // The source rectangle starts at the same 3000, 3000 the
                                     // scrolled board shows, at the viewport's size.
                                     const QRect source(QPoint(3000, 3000), viewport.size());
                                     for (auto _ : state) {
                                         // A painter is made each iteration, so ending it at the
                                         // end of the iteration completes the blit.
                                         QPainter painter(&target);
                                         painter.drawImage(QPoint(0, 0), map, source);
                                     }
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MinTime(2.0);

    // Drawings: the same 10,000 tokens with and without 1,000 drawings over them.
    constexpr int kDrawnTokens = 10000;
    constexpr int kDrawings = 1000;
    std::unique_ptr<Board> drawn;
    // Each call builds a new board, so the two variants never share tokens or drawings.
    const auto makeDrawn = [&](bool withDrawings) {
        drawn.reset();
        drawn = std::make_unique<Board>(folder, kBoardSide, kDrawnTokens);
        if (!withDrawings)
            return;
        board::Document& document = drawn->Form().Document();
        for (int i = 0; i < kDrawings; ++i) {
            board::Drawing drawing;
            drawing.Id = document.NewDrawingId();
            // Tool values cycle through 1 to 3, and widths are 4 for every fourth drawing,
            // otherwise 2.
            drawing.Tool = static_cast<board::DrawingTool>(1 + i % 3);
            drawing.Style = {i % 2 ? clRed : clYellow, static_cast<std::uint8_t>(i % 4 ? 2 : 4),
                             static_cast<board::DrawingDash>(i % 2),
                             static_cast<board::DrawingEnd>(i % 3)};
            // Taking the remainder by 3796 keeps points, up to 220 pixels further, inside the 4096
            // map. For example, i=10 gives x = 3970 % 3796 = 174 and y = 2110.
            const int x = (i * 397) % (kBoardSide - 300);
            const int y = (i * 211) % (kBoardSide - 300);
            drawing.Points = {{x, y}, {x + 150, y + 60}};
            // Arrows get two points, and the other tools a third.
            if (drawing.Tool != board::DrawingTool::Arrow)
                drawing.Points.push_back({x + 220, y + 200});
            document.AddDrawingOnTop(std::move(drawing));
        }
    };
    for (const bool withDrawings : {false, true}) {
        const std::string suffix = withDrawings ? "_10000tokens_1000drawings" : "_10000tokens";
        benchmark::RegisterBenchmark(("FirstPaint" + suffix).c_str(),
                                     [&, withDrawings](benchmark::State& state) {
                                         for (auto _ : state) {
                                             state.PauseTiming();
                                             makeDrawn(withDrawings);
                                             QImage picture(drawn->Surface()->size(),
                                                            QImage::Format_RGB32);
                                             picture.fill(0);
                                             state.ResumeTiming();
                                             drawn->PaintWhole(picture);
                                         }
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark(("Repaint" + suffix).c_str(),
                                     [&, withDrawings](benchmark::State& state) {
                                         // The board is built and painted once before the loop, so
                                         // only repaints of an already painted board are timed.
                                         makeDrawn(withDrawings);
                                         QImage picture(drawn->Surface()->size(),
                                                        QImage::Format_RGB32);
                                         drawn->PaintWhole(picture);
                                         for (auto _ : state)
                                             drawn->PaintWhole(picture);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(2.0);
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    scrolled.reset();
    drawn.reset();

    // Prints ours / floor with both times. It prints nothing if either result is missing or the
    // floor time is not positive.
    const auto ratio = [&](const char* ours, const char* floor, const char* text) {
        const auto a = reporter.Times.find(ours);
        const auto b = reporter.Times.find(floor);
        if (a == reporter.Times.end() || b == reporter.Times.end() || b->second <= 0)
            return;
        std::printf("%s = %.2f (%.3g / %.3g)\n", text, a->second / b->second, a->second, b->second);
    };
    // The measured bytes per token, and their ratio to the 1 KiB floor.
    std::printf("bytes per token = %.0f; / 1 KiB = %.2f\n", bytesPerToken, bytesPerToken / 1024.0);
    ratio("FirstPaint_100000tokens", "PlainQPainterLoop_100000tokens",
          "first paint / plain QPainter loop");
    ratio("RepaintAfterMove_100000tokens", "RepaintAfterMove_100tokens",
          "repaint after a one-token move, 100,000 / 100 tokens");
    ratio("FirstPaint_10000tokens_1000drawings", "FirstPaint_10000tokens",
          "first paint, 10,000 tokens with / without 1,000 drawings");
    ratio("Repaint_10000tokens_1000drawings", "Repaint_10000tokens",
          "repaint, 10,000 tokens with / without 1,000 drawings");
    ratio("ScrollStep_8192_10000tokens", "PlainBlitOfVisibleArea",
          "scroll step / plain blit of the visible area");
    ratio("ScrollStepBoardOnly_8192_10000tokens", "PlainBlitOfVisibleArea",
          "scroll step without the scroll bar's repaint / plain blit of the visible area");
    return 0;
}
