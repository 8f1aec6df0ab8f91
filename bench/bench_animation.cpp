// Playback and the animated export, each held against its floor in the same run:
//   playback frame      one frame of playback in the window, composed over the visible map and
//                       painted, on a 1024 x 768 board of two steps with 1,000 tokens that all
//                       move, against a plain repaint of the same board's map area in the same
//                       window
//   animation export    a three-step plan of 1,000 tokens on a 1024 x 768 map written as an
//                       animated GIF, against as many single-picture exports (Save as Image, JPEG)
//                       of the same board as the animation has frames
// The ratios are printed at the end, one line per measure.
#include "app/main.h"
#include "app/playback.h"
#include "benchboard.h"
#include "benchprogram.h"
#include "io/ansi.h"
#include "io/bmpfile.h"
#include "offscreenscreens.h"
#include "palettetokens.h"
#include "ratioreporter.h"
#include "render/animationexport.h"
#include "render/boardexport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTokens = 1000;
constexpr int kMapWidth = 1024;
constexpr int kMapHeight = 768;

// A board of players, labels and grenades spread over the map, and three steps of it: in each
// step after the first, every token stands somewhere else, a tenth of them leave and as many come.
struct Plan {
    QImage Map;
    board::Document Document;
    std::vector<board::StepView> Steps;

    Plan() {
        const QImage square = DrawPatternedMap(kMapWidth);
        // The pattern is cropped from its top-left corner to the map's 1024 x 768, the same crop
        // the window's map uses, so both boards draw the same picture.
        Map = square.copy(0, 0, kMapWidth, kMapHeight);
        Document.Reset("bench", Map, kMapWidth, kMapHeight);
        for (int i = 0; i < kTokens; ++i) {
            board::Token token;
            token.Id = Document.NewId();
            // Taking the position modulo the map size less 20 keeps each token's corner at least
            // 20 pixels from the right and bottom edges; for example, i = 30 gives X = 1110 % 1004
            // = 106.
            token.X = (i * 37) % (kMapWidth - 20);
            token.Y = (i * 91) % (kMapHeight - 20);
            // Two of every four indices fall to the default case, so half the tokens are grenades,
            // a quarter players and a quarter labels.
            switch (i % 4) {
            case 0:
                token.Kind = board::TokenKind::Player;
                token.Width = token.Height = 20;
                token.Number = i % 5 + 1;
                // Players sit at multiples of 4, and i % 8 alternates between 4 and 0 among them,
                // so half take 0x0000FF and half 0xFF0000 (i = 4 gives the first, i = 8 the
                // second).
                token.Background = i % 8 ? 0x0000FF : 0xFF0000;
                break;
            case 1:
                token.Kind = board::TokenKind::Label;
                token.Width = 40;
                token.Height = 20;
                token.Text = "bsa\r\n";
                token.Background = 0;
                break;
            default:
                token.Kind = board::TokenKind::Grenade;
                token.Width = 16;
                token.Height = 23;
                token.GrenadeType = static_cast<std::uint8_t>(i % 3);
                break;
            }
            Document.Add(token);
        }
        // The first step is the document's tokens as added, in the same order, so step index i and
        // document index i are the same token.
        board::StepView step;
        for (int i = 0; i < Document.Count(); ++i)
            step.Tokens.push_back(Document.At(i));
        Steps.push_back(step);
        // The step is carried from one pass to the next, so the second and third steps build on
        // the one before rather than on the first.
        for (int s = 1; s < 3; ++s) {
            for (std::size_t i = 0; i < step.Tokens.size(); ++i) {
                board::Token& token = step.Tokens[i];
                // Token 0, at X = 0, moves to (0 + 61 + 0) % 1004 = 61 in step 1, and then to (61
                // + 122 + 0) % 1004 = 183 in step 2.
                token.X = (token.X + 61 * s + static_cast<int>(i % 7) * 9) % (kMapWidth - 20);
                token.Y = (token.Y + 43 * s + static_cast<int>(i % 5) * 11) % (kMapHeight - 20);
            }
            // A fresh Id makes the token at that index a different token from the previous step's;
            // starting at s picks indices 1, 11, 21, … in step 1 and 2, 12, 22, … in step 2, 100
            // of the 1,000 each time.
            for (std::size_t i = static_cast<std::size_t>(s); i < step.Tokens.size(); i += 10)
                step.Tokens[i].Id = Document.NewId();
            Steps.push_back(step);
        }
    }
    // The frame map points at this Plan's own Map, so the Plan must outlive any use of what this
    // returns.
    FrameMap Frames() const { return {&Map, Map.size()}; }
};

// The window with a 1024 x 768 map and 1,000 tokens of the palette spread over it, and a second
// step in which every token stands elsewhere.
class Window {
public:
    explicit Window(const QString& folder) {
        // The program's name is set inside the temporary folder, where main has already created an
        // empty file of that name.
        Application->SetExeName(FromNativePath(folder + "/kelvoran"));
        FForm = std::make_unique<TDlgKelvoran>(Application);
        FForm->AfterConstruction();
        const AnsiString mapPath = FromNativePath(folder + "/window.bmp");
        // The map goes through a BMP file and LoadMap, as a user's map would, and construction
        // stops with an exception if it does not load.
        WriteBitmapFile(DrawPatternedMap(kMapWidth).copy(0, 0, kMapWidth, kMapHeight), mapPath);
        if (!FForm->LoadMap(mapPath))
            throw Exception("the map did not load");
        FForm->Show();
        TDlgKelvoran& f = *FForm;
        std::vector<TTokenControl*> placed;
        for (int i = 0; i < kTokens; ++i)
            placed.push_back(PlacePaletteToken(f, i, f.OriginX() + (i * 37) % (kMapWidth - 20),
                                               f.OriginY() + (i * 91) % (kMapHeight - 20)));
        // Triggering the New Step menu action makes the second step current, so the moves that
        // follow belong to it and not to the first step.
        f.mnu_NewStep->Action()->trigger();
        for (int i = 0; i < kTokens; ++i)
            f.MoveToken(placed[static_cast<std::size_t>(i)],
                        f.OriginX() + (i * 53 + 200) % (kMapWidth - 20),
                        f.OriginY() + (i * 71 + 150) % (kMapHeight - 20));
        // Returning to step 0 before the events are processed leaves the window showing the first
        // step with its pending painting done, the state that playback starts from.
        f.ShowStep(0);
        QApplication::processEvents();
    }
    TDlgKelvoran& Form() { return *FForm; }
    QRect MapArea() {
        return FForm->WindowRect(QRect(FForm->OriginX(), FForm->OriginY(), kMapWidth, kMapHeight));
    }

private:
    std::unique_ptr<TDlgKelvoran> FForm;
};

} // namespace

int main(int argc, char** argv) {
    BenchProgram program(argc, argv, [](const QTemporaryDir& home) {
        // One 1920 x 1200 offscreen screen is large enough for the 1024 x 768 map area.
        UseOffscreenScreens(home, {QRect(0, 0, 1920, 1200)});
    });
    benchmark::Initialize(&argc, argv);
    // Silent interaction keeps a message box or dialog from waiting for input during the runs.
    Application->SetInteraction(std::make_unique<SilentInteraction>());
    const QString folder = program.Home();
    QFile(folder + "/kelvoran").open(QIODevice::WriteOnly);
    Window window(folder);
    TPlaybackSession& session = *window.Form().PlaybackSession();
    qint64 now = 0;
    // Playback reads time through this clock, so the benchmark sets each frame's time itself;
    // `now` must live as long as the session uses the clock.
    session.Clock = [&] { return now; };
    const Plan plan;
    const AnimationTiming timing;
    // The floor exports one JPEG per animation frame, so this count comes from the same step count
    // and timing the GIF export uses.
    const int frames = AnimationFrameCount(static_cast<int>(plan.Steps.size()), timing);
    const AnsiString gif = FromNativePath(folder + "/plan.gif");
    const AnsiString jpg = FromNativePath(folder + "/board.jpg");

    int playbackFrames = 0;
    benchmark::RegisterBenchmark("Playback_frame_1000tokens",
                                 [&](benchmark::State& state) {
                                     // Playback starts afresh in each repetition and is stopped at
                                     // its end.
                                     session.Play();
                                     TPlayback* playback = session.Playback();
                                     QWidget* surface = playback ? playback->Surface() : nullptr;
                                     if (!surface) {
                                         state.SkipWithError("playback did not start");
                                         return;
                                     }
                                     int frame = 0;
                                     for (auto _ : state) {
                                         // Through the glide and back, a frame of a 60 Hz display
                                         // at a time.
                                         now = (frame++ * 16) % 900;
                                         playback->Tick();
                                         surface->repaint();
                                     }
                                     // Only the last repetition's count survives to be printed.
                                     playbackFrames = playback->FramesPainted();
                                     session.Stop();
                                     // Showing step 0 and resetting the clock returns the window
                                     // to the state the next repetition or benchmark expects.
                                     window.Form().ShowStep(0);
                                     now = 0;
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("Floor_Repaint_same_board_1000tokens",
                                 [&](benchmark::State& state) {
                                     QWidget* client = window.Form().ClientWidget();
                                     const QRect area = window.MapArea();
                                     for (auto _ : state)
                                         client->repaint(area);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("AnimationExport_3steps_1000tokens",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state)
                                         ExportAnimation(plan.Frames(), plan.Steps, gif, timing);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("Floor_SaveAsImage_Jpeg_same_number_of_frames",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state)
                                         for (int i = 0; i < frames; ++i)
                                             ExportBoardPicture(plan.Document, jpg);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // When either time is missing or not positive, as after a skipped benchmark, no line is
    // printed for that measure.
    const auto ratio = [&](const char* text, const char* ours, const char* floor) {
        const double a = reporter.Times[ours];
        const double b = reporter.Times[floor];
        if (a > 0 && b > 0)
            std::printf("%s = %.2f (%.1f ms / %.1f ms; processor time %.1f ms / %.1f ms)\n", text,
                        a / b, a, b, reporter.CpuTimes[ours], reporter.CpuTimes[floor]);
    };
    ratio("playback frame / plain repaint of the board", "Playback_frame_1000tokens",
          "Floor_Repaint_same_board_1000tokens");
    if (reporter.Times["Playback_frame_1000tokens"] > 0)
        std::printf("playback: %.1f frames a second at most (%d frames painted in the last run)\n",
                    1000.0 / reporter.Times["Playback_frame_1000tokens"], playbackFrames);
    ratio("animated GIF export / as many JPEG exports", "AnimationExport_3steps_1000tokens",
          "Floor_SaveAsImage_Jpeg_same_number_of_frames");
    // The size is that of the GIF left by the last export run.
    std::printf("the animation: %d frames of %d x %d, %lld bytes\n", frames, kMapWidth, kMapHeight,
                static_cast<long long>(QFileInfo(ToNativePath(gif)).size()));
    return 0;
}
