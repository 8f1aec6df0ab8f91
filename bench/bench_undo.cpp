// Undoing a group move of 10,000 selected tokens, held against the move itself in the same run:
// the move is the drop handler as a drag ends on the map, the undo is the Edit menu's Undo. Both
// run on the offscreen main window with the tokens on a map; the ratio is printed at the end.
#include "app/main.h"
#include "benchprogram.h"
#include "io/ansi.h"
#include "platform/application.h"
#include "platform/interaction.h"
#include "temporaryhome.h"

#include "ratioreporter.h"
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kTokens = 10000;

// Nothing here may ask anything; a question is remembered and reported instead of a time.
class NoQuestions : public TInteraction {
public:
    std::string Unexpected;
    int MessageBox(const AnsiString& text, const AnsiString&, int) override {
        Unexpected = text;
        return IDOK;
    }
    void ShowMessage(const AnsiString& text) override { Unexpected = text; }
    bool ExecuteFileDialog(TFileDialog&) override { return Unexpected = "file dialog", false; }
    int ShowModal(TForm&) override { return Unexpected = "modal form", mrCancel; }
};

// The main window with a 1024 x 768 map and 10,000 selected tokens, plus one unselected player
// that is dragged: every drop moves it and, by the same offset, all the selected ones.
class Board {
public:
    explicit Board(const QString& folder) {
        QFile(folder + "/kelvoran").open(QIODevice::WriteOnly);
        Application->SetExeName(FromNativePath(folder + "/kelvoran"));
        FForm = std::make_unique<TDlgKelvoran>(Application);
        FForm->AfterConstruction();
        FForm->Show();
        QImage map(1024, 768, QImage::Format_RGB32);
        map.fill(QColor(196, 178, 128));
        map.save(folder + "/bench.bmp", "BMP");
        if (!FForm->LoadMap(FromNativePath(folder + "/bench.bmp")))
            throw Exception("the map did not load");
        TDlgKelvoran& f = *FForm;
        for (int i = 0; i < kTokens; ++i) {
            TTokenControl* token = nullptr;
            const int left = 8 + (i * 37) % 1000;
            const int top = 40 + (i * 91) % 740;
            switch (i % 3) {
            case 0:
                token = f.NewPlacedToken(f.CSPlayer1, left, top);
                break;
            case 1:
                token = f.NewPlacedToken(f.CSBomspot1, left, top);
                break;
            default:
                token = f.NewPlacedToken(f.CSGrenade1, left, top);
                break;
            }
            SetTokenSelected(token, true);
        }
        Dragged = f.NewPlacedToken(f.CSPlayer6, 500, 400);
    }
    ~Board() {
        FForm.reset();
        Application->SetExeName({});
    }

    TDlgKelvoran& Form() { return *FForm; }

    // One drag's drop on the map, at whichever of two points the dragged token is not centred
    // on, so every drop moves the whole group.
    void Move() {
        const bool atFar = Dragged->Left() == 600 + FForm->MainImage->Left() - Dragged->Width() / 2;
        FForm->MainImageDragDrop(FForm->MainImage, Dragged, atFar ? 400 : 600, atFar ? 380 : 420);
        QApplication::processEvents();
    }

    void Undo() {
        FForm->mnu_Undo->Click();
        QApplication::processEvents();
    }

    TCSPlayer* Dragged = nullptr;

private:
    std::unique_ptr<TDlgKelvoran> FForm;
};

} // namespace

int main(int argc, char** argv) {
    BenchProgram program(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto questions = std::make_unique<NoQuestions>();
    NoQuestions& asked = *questions;
    Application->SetInteraction(std::move(questions));
    auto board = std::make_unique<Board>(program.Home());

    // The floor: the move as the user makes it, with its step joining the history.
    benchmark::RegisterBenchmark("GroupMove_10000tokens",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state)
                                         board->Move();
                                     if (!asked.Unexpected.empty())
                                         state.SkipWithError(asked.Unexpected.c_str());
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);

    benchmark::RegisterBenchmark("UndoGroupMove_10000tokens",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         state.PauseTiming();
                                         board->Move();
                                         state.ResumeTiming();
                                         board->Undo();
                                     }
                                     if (!asked.Unexpected.empty())
                                         state.SkipWithError(asked.Unexpected.c_str());
                                     else if (board->Form().mnu_Undo->Caption() != "Undo Move")
                                         state.SkipWithError("the undo took no group move back");
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto undo = reporter.Times.find("UndoGroupMove_10000tokens");
    const auto move = reporter.Times.find("GroupMove_10000tokens");
    if (undo != reporter.Times.end() && move != reporter.Times.end() && move->second > 0)
        std::printf("undo / move = %.2f (%.2f ms / %.2f ms) for %d tokens moved in one step\n",
                    undo->second / move->second, undo->second, move->second, kTokens + 1);
    board.reset();
    return 0;
}
