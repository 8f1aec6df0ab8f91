// Save as Image on a large board (a 4096 x 4096 map with 1,000 tokens, exported through the
// command as the user runs it), held against the floors of the same work in the same run:
//   JPEG   libjpeg-turbo encoding the same composed picture from memory with the same settings
//          (quality 90, baseline, the library's default sampling), its bytes written and synced
//          to a file in the same folder as a safe save does (temporary file, sync, rename, folder
//          sync); `cjpeg -quality 90 -baseline` as a separate process on that picture is kept
//          for reference
//   BMP    writing and syncing the same file's bytes from memory the same way
// and what the export spends beside them: composing the picture alone, encoding it alone, and the
// synced write of the encoded bytes alone. Also the same board exported by `kelvoran --export`
// from its tactics file, a whole run of the program (start, reading the board and its map,
// writing the picture), against the window's export. Every time is the median of repeated runs;
// the ratios are printed at the end, one line each.
#include "app/main.h"
#include "benchprogram.h"
#include "io/ansi.h"
#include "io/bmpfile.h"
#include "palettetokens.h"
#include "platform/application.h"
#include "platform/interaction.h"
#include "render/bitmap.h"
#include "temporaryhome.h"

#include "floors.h"
#include "pairedratio.h"
#include "ratioreporter.h"
#include "render/boardexport.h"
#include "render/boardpicture.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kMapSide = 4096;
constexpr int kTokens = 1000;

// Answers every file dialog with the name it was given; anything else is unexpected here and is
// remembered, so that the benchmark can report it instead of timing a failed export.
class AnswerFileDialogs : public TInteraction {
public:
    AnsiString Answer;
    std::string Unexpected;

    int MessageBox(const AnsiString& text, const AnsiString&, int) override {
        Unexpected = text;
        return IDOK;
    }
    void ShowMessage(const AnsiString& text) override { Unexpected = text; }
    bool ExecuteFileDialog(TFileDialog& dialog) override {
        dialog.FileName = Answer;
        return true;
    }
    int ShowModal(TForm&) override { return mrCancel; }
};

// A map with soft shading and hard-edged features, so the encoder meets both.
QImage DrawMap() {
    QImage map(kMapSide, kMapSide, QImage::Format_RGB32);
    for (int y = 0; y < kMapSide; ++y) {
        auto* line = reinterpret_cast<QRgb*>(map.scanLine(y));
        for (int x = 0; x < kMapSide; ++x) {
            const bool wall = ((x / 64) ^ (y / 96)) % 7 == 0;
            line[x] =
                wall ? qRgb(70, 62, 50)
                     : qRgb(150 + (x / 32) % 60, 130 + (y / 40) % 50, 90 + ((x + y) / 80) % 40);
        }
    }
    return map;
}

// Writes the picture as a binary PPM, the plainest input cjpeg reads.
bool WritePpm(const QImage& picture, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray head =
        QStringLiteral("P6\n%1 %2\n255\n").arg(picture.width()).arg(picture.height()).toLatin1();
    file.write(head);
    std::vector<char> row(static_cast<std::size_t>(picture.width()) * 3);
    for (int y = 0; y < picture.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            row[3 * x] = static_cast<char>(qRed(in[x]));
            row[3 * x + 1] = static_cast<char>(qGreen(in[x]));
            row[3 * x + 2] = static_cast<char>(qBlue(in[x]));
        }
        if (file.write(row.data(), static_cast<qint64>(row.size())) !=
            static_cast<qint64>(row.size()))
            return false;
    }
    return true;
}

// The process's exit status, or -1 when it could not be started.
int Run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The main window in a program folder of its own, with the map loaded and the tokens placed.
class Board {
public:
    explicit Board(const QString& folder) : FFolder(folder) {
        QFile(folder + "/kelvoran").open(QIODevice::WriteOnly);
        Application->SetExeName(FromNativePath(folder + "/kelvoran"));
        FForm = std::make_unique<TDlgKelvoran>(Application);
        FForm->AfterConstruction();
        QDir(folder).mkdir("maps");
        const AnsiString mapPath = FromNativePath(folder + "/maps/dust.bmp");
        WriteBitmapFile(DrawMap(), mapPath);
        if (!FForm->LoadMap(mapPath))
            throw Exception("the map did not load");
        PlaceTokens();
        // The board as its tactics file holds it, so the window and the command line draw the
        // same tokens (labels are measured from their text when read).
        const AnsiString zol = FromNativePath(folder + "/board.zol");
        FForm->SaveDocument(zol);
        FForm->LoadDocument(zol);
        if (FForm->FItems->Count() != kTokens)
            throw Exception("the board did not load");
    }
    ~Board() { Application->SetExeName({}); }

    TDlgKelvoran& Form() { return *FForm; }

private:
    void PlaceTokens() {
        TDlgKelvoran& f = *FForm;
        std::uint32_t state = 2024;
        const auto next = [&state](int range) {
            state = state * 1664525u + 1013904223u;
            return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
        };
        for (int i = 0; i < kTokens; ++i) {
            const int left = f.MainImage->Left() + next(kMapSide + 40) - 20;
            const int top = f.MainImage->Top() + next(kMapSide + 40) - 20;
            PlacePaletteToken(f, i, left, top);
        }
    }

    QString FFolder;
    std::unique_ptr<TDlgKelvoran> FForm;
};

// Every measure is repeated, and its median compared: syncing to a shared disk is noisy. The
// processor time is the process's, the thread that composes ahead of the encoder included.
benchmark::internal::Benchmark* Timed(benchmark::internal::Benchmark* benchmark) {
    return benchmark->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->MinTime(1.0)
        ->Repetitions(5);
}

// The export and its floor in pairs (see pairedratio.h), each timed in this process.
void PrintPairedRatio(const char* text, const std::function<void()>& ours,
                      const std::function<void()>& floor) {
    paired::PrintRatio(
        text, [&] { return paired::TimeOnce(ours); }, [&] { return paired::TimeOnce(floor); }, 15);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv) {
    BenchProgram program(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto answers = std::make_unique<AnswerFileDialogs>();
    AnswerFileDialogs& script = *answers;
    Application->SetInteraction(std::move(answers));

    const QString folder = program.Home();
    auto board = std::make_unique<Board>(folder);

    // The composed picture, exported once as a bitmap: held in memory for the floors, and handed
    // to cjpeg as PPM.
    const QString composedBmp = folder + "/composed.bmp";
    const QString composedPpm = folder + "/composed.ppm";
    script.Answer = FromNativePath(composedBmp);
    board->Form().SaveAsImage();
    const QImage composed =
        script.Unexpected.empty() ? ReadBitmapFile(FromNativePath(composedBmp)) : QImage();
    const QByteArray bmpBytes = ReadAll(composedBmp);
    if (composed.isNull() || bmpBytes.isEmpty() || !WritePpm(composed, composedPpm)) {
        std::fprintf(stderr, "could not compose the picture: %s\n", script.Unexpected.c_str());
        return 1;
    }
    QFile::remove(composedBmp);

    const auto saveAsImage = [&](const char* name, const QString& file) {
        return Timed(benchmark::RegisterBenchmark(name, [&, file](benchmark::State& state) {
            script.Answer = FromNativePath(folder + "/" + file);
            for (auto _ : state)
                board->Form().SaveAsImage();
            if (!script.Unexpected.empty())
                state.SkipWithError(script.Unexpected.c_str());
            else if (QFileInfo(folder + "/" + file).size() == 0)
                state.SkipWithError("nothing written");
        }));
    };

    saveAsImage("SaveAsImage_Jpeg_4096_1000tokens", "board.jpg");
    Timed(benchmark::RegisterBenchmark(
        "Floor_Libjpeg_from_memory_synced_write", [&](benchmark::State& state) {
            floors::JpegBytes bytes;
            for (auto _ : state) {
                floors::EncodeJpeg(composed, bytes);
                if (!floors::SyncedReplace(folder, "floor.jpg", bytes.Data, bytes.Size))
                    state.SkipWithError("the floor's write failed");
            }
        }));
    saveAsImage("SaveAsImage_Bmp_4096_1000tokens", "board.bmp");
    Timed(benchmark::RegisterBenchmark(
        "Floor_Bmp_bytes_from_memory_synced_write", [&](benchmark::State& state) {
            for (auto _ : state)
                if (!floors::SyncedReplace(folder, "floor.bmp", bmpBytes.constData(),
                                           static_cast<std::size_t>(bmpBytes.size())))
                    state.SkipWithError("the floor's write failed");
        }));

    // The export's parts, each alone.
    Timed(benchmark::RegisterBenchmark("Part_Compose_in_bands", [&](benchmark::State& state) {
        for (auto _ : state)
            ComposeInBands(
                board->Form().Document(), ExportBandRows(kMapSide), BandOrder::TopFirst,
                [](const QImage& band, int) { benchmark::DoNotOptimize(band.constBits()); });
    }));
    Timed(benchmark::RegisterBenchmark("Part_Libjpeg_from_memory", [&](benchmark::State& state) {
        floors::JpegBytes bytes;
        for (auto _ : state)
            floors::EncodeJpeg(composed, bytes);
    }));
    floors::JpegBytes encoded;
    floors::EncodeJpeg(composed, encoded);
    Timed(benchmark::RegisterBenchmark(
        "Part_Synced_write_of_the_JPEG_bytes", [&](benchmark::State& state) {
            for (auto _ : state)
                if (!floors::SyncedReplace(folder, "part.jpg", encoded.Data, encoded.Size))
                    state.SkipWithError("the write failed");
        }));

    Timed(benchmark::RegisterBenchmark(
        "Cjpeg_q90_baseline_same_picture", [&](benchmark::State& state) {
            const std::vector<std::string> command = {"cjpeg",
                                                      "-quality",
                                                      "90",
                                                      "-baseline",
                                                      "-outfile",
                                                      (folder + "/cjpeg.jpg").toStdString(),
                                                      composedPpm.toStdString()};
            for (auto _ : state)
                if (Run(command) != 0) {
                    state.SkipWithError("cjpeg did not run (apt-get install libjpeg-turbo-progs)");
                    break;
                }
        }));

    saveAsImage("SaveAsImage_Jpeg_same_board_as_command_line", "window.jpg");
    Timed(benchmark::RegisterBenchmark("CommandLine_export_Jpeg", [&](benchmark::State& state) {
        const std::vector<std::string> command = {KELVORAN_EXE,
                                                  "--maps",
                                                  (folder + "/maps").toStdString(),
                                                  "--export",
                                                  (folder + "/cli.jpg").toStdString(),
                                                  (folder + "/board.zol").toStdString()};
        for (auto _ : state)
            if (Run(command) != 0) {
                state.SkipWithError("kelvoran --export failed");
                break;
            }
    }));

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto time = [&](const char* name) {
        const auto found = reporter.Times.find(name);
        return found == reporter.Times.end() ? 0.0 : found->second;
    };
    const auto sameBytes = [&](const QString& a, const QString& b) {
        const QByteArray first = ReadAll(folder + "/" + a);
        return !first.isEmpty() && first == ReadAll(folder + "/" + b) ? "byte for byte the same"
                                                                      : "different";
    };
    // A started program's processor time is its own, not this process's: such a line shows
    // real times only.
    const auto ratio = [&](const char* text, const char* ours, const char* floor, const char* same,
                           bool startsAProgram = false) {
        const double a = time(ours);
        const double b = time(floor);
        const double cpuA = reporter.CpuTimes[ours];
        const double cpuB = reporter.CpuTimes[floor];
        if (a > 0 && b > 0 && startsAProgram)
            std::printf("%s = %.2f (%.1f ms / %.1f ms)%s%s\n", text, a / b, a, b,
                        same ? "; the two files are " : "", same ? same : "");
        else if (a > 0 && b > 0)
            std::printf("%s = %.2f (%.1f ms / %.1f ms; processor time %.1f ms / %.1f ms)%s%s\n",
                        text, a / b, a, b, cpuA, cpuB, same ? "; the two files are " : "",
                        same ? same : "");
    };
    ratio("JPEG export / libjpeg from memory + synced write", "SaveAsImage_Jpeg_4096_1000tokens",
          "Floor_Libjpeg_from_memory_synced_write", sameBytes("board.jpg", "floor.jpg"));
    ratio("BMP export / synced write of the same bytes", "SaveAsImage_Bmp_4096_1000tokens",
          "Floor_Bmp_bytes_from_memory_synced_write", sameBytes("board.bmp", "floor.bmp"));
    ratio("JPEG export / cjpeg (reference)", "SaveAsImage_Jpeg_4096_1000tokens",
          "Cjpeg_q90_baseline_same_picture", sameBytes("board.jpg", "cjpeg.jpg"), true);
    if (time("Floor_Libjpeg_from_memory_synced_write") > 0)
        std::printf("JPEG floor's parts: encoding %.1f ms, synced write %.1f ms; composing the "
                    "picture alone %.1f ms\n",
                    time("Part_Libjpeg_from_memory"), time("Part_Synced_write_of_the_JPEG_bytes"),
                    time("Part_Compose_in_bands"));
    if (time("SaveAsImage_Jpeg_4096_1000tokens") > 0) {
        const auto exportAs = [&](const char* file) {
            return [&, file] {
                script.Answer = FromNativePath(folder + "/" + file);
                board->Form().SaveAsImage();
            };
        };
        floors::JpegBytes bytes;
        PrintPairedRatio("JPEG export / libjpeg from memory + synced write", exportAs("board.jpg"),
                         [&] {
                             floors::EncodeJpeg(composed, bytes);
                             floors::SyncedReplace(folder, "floor.jpg", bytes.Data, bytes.Size);
                         });
        PrintPairedRatio("BMP export / synced write of the same bytes", exportAs("board.bmp"), [&] {
            floors::SyncedReplace(folder, "floor.bmp", bmpBytes.constData(),
                                  static_cast<std::size_t>(bmpBytes.size()));
        });
    }
    ratio("kelvoran --export / window export", "CommandLine_export_Jpeg",
          "SaveAsImage_Jpeg_same_board_as_command_line", sameBytes("window.jpg", "cli.jpg"), true);
    // What is printed must be out before the window goes.
    std::fflush(stdout);
    board.reset();
    return 0;
}
