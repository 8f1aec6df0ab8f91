// A hostile tactics file of minimal records: the load time per record at 100,000 and at
// 1,000,000 records (their ratio shows whether the load stays linear), the memory each loaded
// token costs (resident size after the load minus the same window with an empty board), and the
// longest the status bar went without a repaint during the load.
#include "app/main.h"
#include "format/zolformat.h"
#include "io/ansi.h"
#include "io/safefile.h"
#include "platform/interaction.h"
#include "temporaryhome.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {

class SilentInteraction : public TInteraction {
public:
    int MessageBox(const AnsiString&, const AnsiString&, int) override { return ++Asked, IDOK; }
    void ShowMessage(const AnsiString&) override { ++Asked; }
    bool ExecuteFileDialog(TFileDialog&) override { return ++Asked, false; }
    int ShowModal(TForm&) override { return ++Asked, mrCancel; }
    int Asked = 0;
};

// The longest time from the start of a load to the status bar's first repaint, or between two.
class RepaintGaps : public QObject {
public:
    explicit RepaintGaps(QWidget* bar) { bar->installEventFilter(this); }
    void Start() {
        FClock.start();
        FLast = 0;
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && FClock.isValid()) {
            const qint64 now = FClock.elapsed();
            Longest = std::max(Longest, now - FLast);
            FLast = now;
        }
        return false;
    }
    void Stop() {
        Longest = std::max(Longest, FClock.elapsed() - FLast);
        FClock.invalidate();
    }
    qint64 Longest = 0;

private:
    QElapsedTimer FClock;
    qint64 FLast = 0;
};

long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// The smallest record that still makes a token: a label at 0,0 without text, 7 bytes.
std::string MinimalRecords(int count) {
    zol::Writer writer("bench", count);
    for (int i = 0; i < count; ++i)
        writer.Label(0, 0, "");
    return writer.Take();
}

struct Folder {
    QTemporaryDir dir;
    Folder() {
        QDir(dir.path()).mkdir("maps");
        Application->SetExeName(FromNativePath(dir.path() + "/kelvoran"));
        QImage map(1024, 768, QImage::Format_RGB32);
        map.fill(QColor(196, 178, 128));
        map.save(dir.path() + "/maps/bench.bmp", "BMP");
    }
};

void BM_LoadMinimalRecords(benchmark::State& state) {
    static Folder folder;
    const int records = static_cast<int>(state.range(0));
    const AnsiString file = FromNativePath(folder.dir.path() + "/hostile.zol");
    WriteWholeFile(file, MinimalRecords(records));
    const AnsiString empty = FromNativePath(folder.dir.path() + "/empty.zol");
    WriteWholeFile(empty, MinimalRecords(0));

    auto silent = std::make_unique<SilentInteraction>();
    SilentInteraction* interaction = silent.get();
    Application->SetInteraction(std::move(silent));
    auto* form = new TDlgKelvoran(Application);
    form->AfterConstruction();
    form->Show();
    form->LoadDocument(empty);
    const long before = ResidentBytes();
    long after = before;
    RepaintGaps gaps(form->StatusBar->Handle());
    for (auto _ : state) {
        gaps.Start();
        form->LoadDocument(file);
        gaps.Stop();
        state.PauseTiming();
        after = ResidentBytes();
        if (form->FItems->Count() != records || interaction->Asked != 0)
            state.SkipWithError("the board did not load");
        // The next load starts from an empty board, as the first did.
        form->LoadDocument(empty);
        state.ResumeTiming();
    }
    delete form;
    state.counters["ns_per_record"] = benchmark::Counter(
        static_cast<double>(records),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_token"] = static_cast<double>(after - before) / records;
    state.counters["longest_repaint_gap_ms"] = static_cast<double>(gaps.Longest);
}
BENCHMARK(BM_LoadMinimalRecords)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    UseTemporaryHome(home);
    QApplication qtApplication(argc, argv);
    TApplication application(argc, argv);
    Application->SetTitle("Kelvoran");
    Application->SetParams({});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
