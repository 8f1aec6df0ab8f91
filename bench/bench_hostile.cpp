// A hostile tactics file of minimal records: the load time per record at 100,000 and at
// 1,000,000 records (their ratio shows whether the load stays linear), the memory each loaded
// token costs (resident size after the load minus the same window with an empty board), and the
// longest the status bar went without a repaint during the load.
//
// Each load runs in a process of its own, as a user's does: a second load in one process reuses
// the pages of the first and says nothing about the first. The sizes take turns, three times
// each, so a slow minute of a shared machine falls on both, and the medians are compared.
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
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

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
        Application->SetExeName(FromNativePath(dir.path() + "/kelvoran"));
        DrawBenchMap(dir.path());
    }
};

// One load in this process: prints nanoseconds per record, bytes per token and the longest time
// without a repaint in milliseconds.
int LoadOnce(int records) {
    Folder folder;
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
    RepaintGaps gaps(form->StatusBar->Handle());
    QElapsedTimer clock;
    gaps.Start();
    clock.start();
    form->LoadDocument(file);
    const qint64 elapsed = clock.nsecsElapsed();
    gaps.Stop();
    const long after = ResidentBytes();
    if (form->FItems->Count() != records || interaction->Asked != 0) {
        std::fprintf(stderr, "the board did not load\n");
        return 1;
    }
    std::printf("%.1f %.1f %lld\n", static_cast<double>(elapsed) / records,
                static_cast<double>(after - before) / records,
                static_cast<long long>(gaps.Longest));
    return 0;
}

struct Measure {
    double NsPerRecord = 0;
    double BytesPerToken = 0;
    double LongestGapMs = 0;
};

Measure LoadInChild(int records, const QString& runtimeDir) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--load"), QString::number(records)});
    Measure measure;
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::fprintf(stderr, "a load of %d records failed\n", records);
        return measure;
    }
    const QStringList fields = QString::fromLatin1(child.readAllStandardOutput()).split(' ');
    if (fields.size() == 3) {
        measure.NsPerRecord = fields[0].toDouble();
        measure.BytesPerToken = fields[1].toDouble();
        measure.LongestGapMs = fields[2].toDouble();
    }
    return measure;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--load") {
        BenchProgram program(argc, argv);
        return LoadOnce(std::stoi(argv[2]));
    }
    QCoreApplication driver(argc, argv);
    QTemporaryDir runtimeDir;
    QFile::setPermissions(runtimeDir.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    constexpr int kSmall = 100000;
    constexpr int kLarge = 1000000;
    std::map<int, std::vector<Measure>> runs;
    std::printf("%-10s %14s %16s %24s\n", "records", "ns per record", "bytes per token",
                "longest without repaint");
    for (int turn = 0; turn < 3; ++turn)
        for (int records : {kSmall, kLarge}) {
            const Measure measure = LoadInChild(records, runtimeDir.path());
            runs[records].push_back(measure);
            std::printf("%-10d %14.0f %16.0f %21.0f ms\n", records, measure.NsPerRecord,
                        measure.BytesPerToken, measure.LongestGapMs);
            std::fflush(stdout);
        }
    const auto median = [&](int records, double Measure::*field) {
        std::vector<double> values;
        for (const Measure& measure : runs[records])
            values.push_back(measure.*field);
        return Median(values);
    };
    const double small = median(kSmall, &Measure::NsPerRecord);
    const double large = median(kLarge, &Measure::NsPerRecord);
    double longest = 0;
    for (const auto& [records, measures] : runs)
        for (const Measure& measure : measures)
            longest = std::max(longest, measure.LongestGapMs);
    const double bytes = median(kLarge, &Measure::BytesPerToken);
    std::printf("load time per record, 1,000,000 / 100,000 records = %.2f (%.0f / %.0f ns, "
                "medians)\n",
                large / small, large, small);
    std::printf("bytes per token at 1,000,000 records = %.0f; / 1 KiB = %.2f\n", bytes,
                bytes / 1024.0);
    std::printf("longest time without a repaint = %.0f ms; / 500 ms = %.2f\n", longest,
                longest / 500.0);
    return 0;
}
