// The zoomed board's repaint, held against the same repaint at 100 % in the same run: a window of
// 1276 x 1000 over a 4096 x 4096 map with 10,000 tokens, painted whole at 50 %, 100 % and 200 %.
//   50 % / 100 %    twice the board's area shows, smoothed, with four times the tokens in it
//   200 % / 100 %   a quarter of the area shows, the map scaled with sharp pixels, every token
//                   drawn at twice its size
// The ratios are printed at the end, one line per zoom.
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
#include "ratioreporter.h"
#include "temporaryhome.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

constexpr int kSide = 4096;
constexpr int kTokens = 10000;

} // namespace

int main(int argc, char** argv) {
    BenchProgram program(argc, argv, [](const QTemporaryDir& home) {
        UseOffscreenScreens(home, {QRect(0, 0, 1280, 1024)});
    });
    benchmark::Initialize(&argc, argv);
    Application->SetInteraction(std::make_unique<SilentInteraction>());
    const QString folder = program.Home();
    QFile(folder + "/kelvoran").open(QIODevice::WriteOnly);
    Application->SetExeName(FromNativePath(folder + "/kelvoran"));
    const AnsiString mapPath = FromNativePath(folder + "/map.bmp");
    WriteBitmapFile(DrawPatternedMap(kSide), mapPath);

    auto form = std::make_unique<TDlgKelvoran>(Application);
    form->AfterConstruction();
    if (!form->LoadMap(mapPath))
        return 1;
    form->Show();
    form->Handle()->resize(1276, 1000);
    std::uint32_t state = 2024;
    const auto next = [&](int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
    };
    for (int i = 0; i < kTokens; ++i)
        PlacePaletteToken(*form, i, form->MainImage->Left() + next(kSide),
                          form->MainImage->Top() + next(kSide));
    QApplication::processEvents();
    QImage picture(form->ClientWidget()->size(), QImage::Format_RGB32);

    for (const int zoom : {100, 50, 200}) {
        benchmark::RegisterBenchmark(("Repaint_" + std::to_string(zoom)).c_str(),
                                     [&, zoom](benchmark::State& run) {
                                         // The same board centre in the window's middle.
                                         form->SetZoomAt(zoom);
                                         form->Scroller()->ScrollTo(QPoint(
                                             kSide * zoom / 200 - 600, kSide * zoom / 200 - 450));
                                         QApplication::processEvents();
                                         for (auto _ : run)
                                             form->ClientWidget()->render(&picture);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(1.0);
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ratio = [&](const char* ours, const char* text) {
        const auto a = reporter.Times.find(ours);
        const auto b = reporter.Times.find("Repaint_100");
        if (a == reporter.Times.end() || b == reporter.Times.end() || b->second <= 0)
            return;
        std::printf("%s = %.2f (%.3g / %.3g)\n", text, a->second / b->second, a->second, b->second);
    };
    ratio("Repaint_50", "zoomed repaint at 50 % / at 100 %");
    ratio("Repaint_200", "zoomed repaint at 200 % / at 100 %");
    form.reset();
    return 0;
}
