// Loading a map of the largest size a map may have: an 8192 x 8192 bitmap of 24 bits per pixel
// (192 MB), read as the window reads a map, against the floor of any reader of that file: `read`
// of the whole file into a buffer of its size. And the reader's peak memory, measured in a process
// of its own, against what it must hold: the picture (4 bytes a pixel) and one row of the file.
// The ratios are printed at the end, one line each.
#include "io/ansi.h"
#include "io/mapfile.h"
#include "ratioreporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The map is square, 8192 pixels a side, the largest size the reader has to handle.
constexpr int kSide = 8192;
// At 3 bytes a pixel a row is 24,576 bytes. BMP rows are padded to 4 bytes, and this size is
// already a multiple of 4, so no pad bytes are written.
constexpr std::size_t kFileRow = std::size_t{kSide} * 3; // a multiple of 4: no padding

// Appends the low size bytes of value, least significant first, as BMP header fields are stored.
// For example, 54 with size 4 gives 36 00 00 00.
void Put(std::vector<unsigned char>& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A map with soft shading and hard-edged features, bottom row first as bitmaps store it.
bool WriteMap(const std::string& path) {
    std::vector<unsigned char> head{'B', 'M'};
    // 24,576 × 8192 = 201,326,592 bytes of pixel data, which fits in the header's 32-bit fields.
    const std::uint32_t pixels = static_cast<std::uint32_t>(kFileRow * kSide);
    // In BMP order these are the file size (54 + pixels = 201,326,646), the reserved word and the
    // pixel data offset, which is 54: a 14-byte file header plus a 40-byte info header.
    Put(head, 54 + pixels, 4);
    Put(head, 0, 4);
    Put(head, 54, 4);
    // The info header: its own size, width, height, one plane, 24 bits per pixel, no compression,
    // the pixel data size, then four zero fields for resolution and colour counts.
    Put(head, 40, 4);
    Put(head, kSide, 4);
    Put(head, kSide, 4);
    Put(head, 1, 2);
    Put(head, 24, 2);
    Put(head, 0, 4);
    Put(head, pixels, 4);
    for (int i = 0; i < 4; ++i)
        Put(head, 0, 4);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
    // One row buffer is reused for every row, so writing the file never holds more than a row in
    // memory.
    std::vector<unsigned char> row(kFileRow);
    for (int y = 0; y < kSide && ok; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Blocks of 64 × 96 pixels are walls when the XOR of their block indices is a multiple
            // of 7. For example, x=0, y=0 gives 0, a wall, while x=64, y=0 gives 1, not a wall.
            const bool wall = ((x / 64) ^ (y / 96)) % 7 == 0;
            // Pixels are stored blue, green, red. Off the walls these channels run 90–129, 130–179
            // and 150–209 in slow bands, so the picture has both gradients and hard edges.
            row[3 * x] = static_cast<unsigned char>(wall ? 50 : 90 + ((x + y) / 80) % 40);
            row[3 * x + 1] = static_cast<unsigned char>(wall ? 62 : 130 + (y / 40) % 50);
            row[3 * x + 2] = static_cast<unsigned char>(wall ? 70 : 150 + (x / 32) % 60);
        }
        ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    // The write counts as done only if every write succeeded and the close flushed without error.
    return std::fclose(file) == 0 && ok;
}

// Reads the VmHWM line of the Linux process status, the peak resident set size in KiB. It gives -1
// if the file cannot be opened or has no such line.
long PeakResidentKiB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kib;
}

// In the child: the growth of the peak resident memory over loading the map once.
int MeasurePeak(const char* path) {
    // The baseline is taken just before the load, so the difference is the load's own contribution
    // to the peak. In a fresh process that peak is not masked by earlier allocations.
    const long before = PeakResidentKiB();
    const QImage map = ReadMapFile(FromNativePath(QString::fromLocal8Bit(path)));
    const long after = PeakResidentKiB();
    // A map of the wrong size makes the child exit with 1, which the parent reports as an
    // unmeasured peak.
    if (map.width() != kSide || map.height() != kSide)
        return 1;
    std::printf("%ld\n", after - before);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The child mode is checked before any application or benchmark setup, so none of that setup
    // adds to the measured peak.
    if (argc == 3 && std::strcmp(argv[1], "--peak-of") == 0)
        return MeasurePeak(argv[2]);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The folder and the map in it are removed when this object goes out of scope at the end of
    // main.
    const QTemporaryDir folder(QDir::tempPath() + "/kelvoran-mapload-XXXXXX");
    const std::string path = folder.path().toStdString() + "/large.bmp";
    if (!WriteMap(path)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    // The reader's path is built once, outside the timed loop, so path conversion is not part of
    // the measured load.
    const AnsiString name = FromNativePath(folder.path() + "/large.bmp");

    // File I/O dominates here, so wall-clock time is measured. Five repetitions of at least one
    // second each smooth out page-cache effects.
    benchmark::RegisterBenchmark("MapLoad_Bmp24_8192",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         const QImage map = ReadMapFile(name);
                                         if (map.width() != kSide)
                                             state.SkipWithError("the map did not load");
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0)
        ->Repetitions(5);
    // The floor opens, sizes, allocates, reads and frees on every iteration, matching the work the
    // map reader must do at least once per load.
    benchmark::RegisterBenchmark("Floor_Read_whole_file_into_buffer",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                                         struct stat info {};
                                         fstat(fd, &info);
                                         const std::size_t size =
                                             static_cast<std::size_t>(info.st_size);
                                         char* buffer = static_cast<char*>(std::malloc(size));
                                         std::size_t done = 0;
                                         // The loop reads until the whole file is in. A signal
                                         // interruption is retried, while end of file or any other
                                         // error stops it, and the size check below then fails the
                                         // run.
                                         while (done < size) {
                                             const ssize_t got =
                                                 read(fd, buffer + done, size - done);
                                             if (got <= 0 && errno != EINTR)
                                                 break;
                                             if (got > 0)
                                                 done += static_cast<std::size_t>(got);
                                         }
                                         // Touching the last byte keeps the compiler from
                                         // discarding the buffer and the reads that filled it.
                                         benchmark::DoNotOptimize(buffer[size - 1]);
                                         std::free(buffer);
                                         close(fd);
                                         if (done != size)
                                             state.SkipWithError("the file was not read");
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0)
        ->Repetitions(5);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // A missing name is inserted here as 0, which the check below treats as no result.
    const double ours = reporter.Times["MapLoad_Bmp24_8192"];
    const double floor = reporter.Times["Floor_Read_whole_file_into_buffer"];
    if (ours > 0 && floor > 0)
        std::printf("map load / read into a buffer = %.2f (%.1f ms / %.1f ms)\n", ours / floor,
                    ours, floor);

    // The program runs itself again in child mode, so the peak is measured in a process that has
    // only loaded the map.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--peak-of"), QString::fromStdString(path)});
    // The child gets up to two minutes. Any failure, timeout or non-zero exit prints the fallback
    // line instead.
    if (child.waitForFinished(120000) && child.exitCode() == 0) {
        // The child prints KiB, and this converts it to bytes to compare with needed.
        const double peak = child.readAllStandardOutput().trimmed().toDouble() * 1024;
        // One 32-bit picture plus one file row: 8192 × 8192 × 4 + 24,576 = 268,460,032 bytes,
        // about 256.02 MiB.
        const double needed = double{kSide} * kSide * 4 + kFileRow;
        std::printf("map load's peak memory / one picture and a row = %.3f (%.1f MiB / %.1f MiB)\n",
                    peak / needed, peak / (1024 * 1024), needed / (1024 * 1024));
    } else {
        std::printf("the peak memory could not be measured\n");
    }
    return 0;
}
