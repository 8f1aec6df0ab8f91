// Playback and the animated export, each held against its floor in the same run:
//   animation export    a three-step plan of 1,000 tokens on a 1024 x 768 map written as an
//                       animated GIF, against as many single-picture exports (Save as Image, JPEG)
//                       of the same board as the animation has frames
// The ratios are printed at the end, one line per measure.
#include "benchboard.h"
#include "benchprogram.h"
#include "io/ansi.h"
#include "ratioreporter.h"
#include "render/animationexport.h"
#include "render/boardexport.h"

#include <QFileInfo>
#include <QTemporaryDir>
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
        Map = square.copy(0, 0, kMapWidth, kMapHeight);
        Document.Reset("bench", Map, kMapWidth, kMapHeight);
        for (int i = 0; i < kTokens; ++i) {
            board::Token token;
            token.Id = Document.NewId();
            token.X = (i * 37) % (kMapWidth - 20);
            token.Y = (i * 91) % (kMapHeight - 20);
            switch (i % 4) {
            case 0:
                token.Kind = board::TokenKind::Player;
                token.Width = token.Height = 20;
                token.Number = i % 5 + 1;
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
        board::StepView step;
        for (int i = 0; i < Document.Count(); ++i)
            step.Tokens.push_back(Document.At(i));
        Steps.push_back(step);
        for (int s = 1; s < 3; ++s) {
            for (std::size_t i = 0; i < step.Tokens.size(); ++i) {
                board::Token& token = step.Tokens[i];
                token.X = (token.X + 61 * s + static_cast<int>(i % 7) * 9) % (kMapWidth - 20);
                token.Y = (token.Y + 43 * s + static_cast<int>(i % 5) * 11) % (kMapHeight - 20);
            }
            for (std::size_t i = static_cast<std::size_t>(s); i < step.Tokens.size(); i += 10)
                step.Tokens[i].Id = Document.NewId();
            Steps.push_back(step);
        }
    }
    FrameMap Frames() const { return {&Map, Map.size()}; }
};

} // namespace

int main(int argc, char** argv) {
    BenchProgram program(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString folder = program.Home();
    const Plan plan;
    const AnimationTiming timing;
    const int frames = AnimationFrameCount(static_cast<int>(plan.Steps.size()), timing);
    const AnsiString gif = FromNativePath(folder + "/plan.gif");
    const AnsiString jpg = FromNativePath(folder + "/board.jpg");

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

    const auto ratio = [&](const char* text, const char* ours, const char* floor) {
        const double a = reporter.Times[ours];
        const double b = reporter.Times[floor];
        if (a > 0 && b > 0)
            std::printf("%s = %.2f (%.1f ms / %.1f ms; processor time %.1f ms / %.1f ms)\n", text,
                        a / b, a, b, reporter.CpuTimes[ours], reporter.CpuTimes[floor]);
    };
    ratio("animated GIF export / as many JPEG exports", "AnimationExport_3steps_1000tokens",
          "Floor_SaveAsImage_Jpeg_same_number_of_frames");
    std::printf("the animation: %d frames of %d x %d, %lld bytes\n", frames, kMapWidth, kMapHeight,
                static_cast<long long>(QFileInfo(ToNativePath(gif)).size()));
    return 0;
}
