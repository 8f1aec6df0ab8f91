// One crash-recovery snapshot of a 100,000-token board against Save of the same board, in one
// run. The part the user waits for is what runs on the window's thread: reading the board into
// .zol bytes. Encoding, writing and syncing happen on the writer's thread.
#include "app/main.h"
#include "benchboard.h"
#include "benchprogram.h"
#include "format/snapshotformat.h"
#include "format/zolformat.h"
#include "io/ansi.h"
#include "io/safefile.h"
#include "io/snapshotstore.h"
#include "platform/interaction.h"
#include "temporaryhome.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int kTokens = 100000;

struct Fixture {
    QTemporaryDir dir;
    AnsiString file;
    QString snapshotPath;
    TDlgKelvoran* form = nullptr;

    Fixture() {
        Application->SetExeName(FromNativePath(dir.path() + "/kelvoran"));
        const std::string board = MakeBenchBoard(dir.path(), kTokens);
        file = FromNativePath(dir.path() + "/bench.zol");
        WriteWholeFile(file, board);
        snapshotPath = dir.path() + "/state/bench.snapshot";
        QDir().mkpath(dir.path() + "/state");

        Application->SetInteraction(std::make_unique<SilentInteraction>());
        form = new TDlgKelvoran(Application);
        form->AfterConstruction();
        form->Show();
        form->LoadDocument(file);
    }
    ~Fixture() { delete form; }

    // What a snapshot costs the window's thread.
    snapshot::Snapshot ReadBoard() {
        snapshot::Snapshot content;
        content.FilePath = form->FFileName;
        content.MapPath = form->FMapPath;
        content.MapName = form->MapName();
        content.Board = form->DocumentBytes();
        return content;
    }
    // What the writer's thread does with it.
    void WriteOut(const snapshot::Snapshot& content) {
        WriteSnapshotFile(snapshotPath, snapshot::Encode(content));
    }
};

Fixture* Shared() {
    static Fixture* fixture = new Fixture;
    return fixture;
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Save, the window thread's share of a snapshot and the whole snapshot, timed side by side in
// every iteration so that the ratios come from one run on one machine state.
void BM_SnapshotAgainstSave(benchmark::State& state) {
    Fixture& f = *Shared();
    if (f.form->FItems->Count() != kTokens) {
        state.SkipWithError("the board did not load");
        return;
    }
    double save = 0;
    double windowThread = 0;
    double writerThread = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f.form->SaveDocument(f.file);
        const auto t1 = std::chrono::steady_clock::now();
        const snapshot::Snapshot content = f.ReadBoard();
        const auto t2 = std::chrono::steady_clock::now();
        f.WriteOut(content);
        const auto t3 = std::chrono::steady_clock::now();
        save += Ms(t1 - t0);
        windowThread += Ms(t2 - t1);
        writerThread += Ms(t3 - t2);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["save_ms"] = save / n;
    state.counters["snapshot_window_ms"] = windowThread / n;
    state.counters["snapshot_total_ms"] = (windowThread + writerThread) / n;
    state.counters["window_per_save"] = windowThread / save;
    state.counters["snapshot_per_save"] = (windowThread + writerThread) / save;
}
BENCHMARK(BM_SnapshotAgainstSave)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Save(benchmark::State& state) {
    Fixture& f = *Shared();
    for (auto _ : state)
        f.form->SaveDocument(f.file);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_SnapshotWindowThread(benchmark::State& state) {
    Fixture& f = *Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.ReadBoard());
}
BENCHMARK(BM_SnapshotWindowThread)->Unit(benchmark::kMillisecond);

void BM_SnapshotWriterThread(benchmark::State& state) {
    Fixture& f = *Shared();
    const snapshot::Snapshot content = f.ReadBoard();
    for (auto _ : state)
        f.WriteOut(content);
}
BENCHMARK(BM_SnapshotWriterThread)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    BenchProgram program(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete Shared();
    return 0;
}
