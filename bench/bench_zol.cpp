// Loading a tactics file of 100,000 tokens into the offscreen main window, beside the floor for
// any reader of those bytes: a plain memchr pass over the same content.
#include "app/main.h"
#include "benchboard.h"
#include "benchprogram.h"
#include "format/zolformat.h"
#include "io/ansi.h"
#include "io/safefile.h"
#include "platform/interaction.h"
#include "temporaryhome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

constexpr int kTokens = 100000;

// One instance is shared by all four benchmarks. It keeps the board's bytes in memory so that the
// reader scan and the memchr floor read exactly what the window loads from disk.
struct Fixture {
    QTemporaryDir dir;
    std::string content;
    AnsiString file;
    TDlgKelvoran* form = nullptr;
    SilentInteraction* interaction = nullptr;

    // The silent interaction is installed before the window is built, so any question raised from
    // then on is counted rather than shown. The window is left empty; each load benchmark fills
    // it.
    Fixture() {
        Application->SetExeName(FromNativePath(dir.path() + "/kelvoran"));
        const std::string board = MakeBenchBoard(dir.path(), kTokens);
        content = board;
        file = FromNativePath(dir.path() + "/bench.zol");
        WriteWholeFile(file, content);

        // The raw pointer has to be taken before the move, because afterwards the unique_ptr is
        // empty and Application owns the object. The pointer is kept only to read Asked.
        auto silent = std::make_unique<SilentInteraction>();
        interaction = silent.get();
        Application->SetInteraction(std::move(silent));
        form = new TDlgKelvoran(Application);
        form->AfterConstruction();
        form->Show();
    }
    ~Fixture() { delete form; }
};

// Created on first use and deleted in main once every benchmark has run, while `program` is still
// in scope.
Fixture* Shared() {
    static Fixture* fixture = new Fixture;
    return fixture;
}

void BM_LoadDocument(benchmark::State& state) {
    Fixture& f = *Shared();
    for (auto _ : state) {
        f.form->LoadDocument(f.file);
        // The check runs on every load. A count other than kTokens means records were lost. A
        // nonzero Asked means the load stopped to ask the user something.
        if (f.form->FItems->Count() != kTokens || f.interaction->Asked != 0)
            state.SkipWithError("the board did not load");
    }
    state.SetItemsProcessed(state.iterations() * kTokens);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.content.size()));
    // Inverted, the iteration-invariant rate becomes seconds per token. For example, a 50 ms load
    // of 100,000 tokens gives 500 ns.
    state.counters["ns_per_token"] = benchmark::Counter(
        static_cast<double>(kTokens),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Showing the loaded board: one full paint of the window with every token on it.
void BM_PaintLoadedBoard(benchmark::State& state) {
    Fixture& f = *Shared();
    // This covers running the benchmark on its own through a filter, when no load has filled the
    // window yet.
    if (f.form->FItems->Count() != kTokens)
        f.form->LoadDocument(f.file);
    QWidget* surface = f.form->ClientWidget();
    // grab renders the whole widget into a pixmap, so every iteration is a full paint.
    for (auto _ : state)
        benchmark::DoNotOptimize(surface->grab());
    state.SetItemsProcessed(state.iterations() * kTokens);
    state.counters["ns_per_token"] = benchmark::Counter(
        static_cast<double>(kTokens),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PaintLoadedBoard)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The reader alone: every field and record of the same bytes, no window.
void BM_ReaderScan(benchmark::State& state) {
    Fixture& f = *Shared();
    for (auto _ : state) {
        zol::Header header;
        std::size_t position = 0;
        std::size_t records = 0;
        // The callback runs once for each record, and `position` receives the offset where
        // scanning stopped. Anything other than Complete with every token seen marks the run as
        // failed.
        const zol::ScanStop stop = zol::Scan(
            f.content, header, [&](const zol::Record&) { ++records; }, position);
        if (stop != zol::ScanStop::Complete || records != kTokens)
            state.SkipWithError("scan failed");
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.content.size()));
}
BENCHMARK(BM_ReaderScan)->Unit(benchmark::kMicrosecond);

// The floor: find every NUL of the same bytes with memchr.
void BM_MemchrFloor(benchmark::State& state) {
    Fixture& f = *Shared();
    for (auto _ : state) {
        std::size_t fields = 0;
        const char* p = f.content.data();
        const char* end = p + f.content.size();
        while (p < end) {
            const void* nul = std::memchr(p, 0, static_cast<std::size_t>(end - p));
            if (!nul)
                break;
            ++fields;
            // The pointer steps past the NUL it found, or the next memchr would return that same
            // byte and loop forever.
            p = static_cast<const char*>(nul) + 1;
        }
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.content.size()));
}
BENCHMARK(BM_MemchrFloor)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    BenchProgram program(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete Shared();
    return 0;
}
