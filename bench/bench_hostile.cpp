// A hostile tactics file of minimal records: the load time per record at 100,000 and at
// 1,000,000 records (their ratio shows whether the load stays linear), the memory each loaded
// token costs (resident size after the load minus the same window with an empty board), and the
// longest the status bar went without a repaint during the load.
//
// Boards of huge label text: one label of 1,000,000 lines, one label of one 50 MB line, and
// 10,000 labels of 5,000 characters. Each is held against a board of the same byte size made of
// ordinary tokens (the players, labels and grenades of the load benchmarks): the time to load
// it, to paint the window the first time, and to save it as an image (F12, JPEG), and the
// memory the load adds. `bench_hostile --text` runs these alone; `bench_hostile --text 10` runs
// them with a tenth of the lines, bytes and labels, against a tenth of the ordinary tokens.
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
#include <QWidget>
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

// ---- Huge text

const char* const kTextBoards[] = {"lines", "megabytes", "labels"};

// A line of words with letters that kern, as a user might type them.
std::string Words(std::size_t length, std::size_t seed) {
    static const std::string words = "smoke AV mid To window flash Ty long A site T spawn ";
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; text.size() < length; ++i)
        text += words[(i + seed) % words.size()];
    return text;
}

std::string HugeTextBoard(const std::string& kind, int divisor) {
    if (kind == "lines") {
        zol::Writer writer("bench", 1);
        std::string text;
        for (int i = 0; i < 1000000 / divisor; ++i)
            text += "line " + std::to_string(i) + "\r\n";
        writer.Label(100, 100, text);
        return writer.Take();
    }
    if (kind == "megabytes") {
        zol::Writer writer("bench", 1);
        writer.Label(100, 100, Words((50u << 20) / static_cast<unsigned>(divisor), 0));
        return writer.Take();
    }
    const int kLabels = 10000 / divisor;
    zol::Writer writer("bench", kLabels);
    for (int i = 0; i < kLabels; ++i)
        writer.Label((i * 37) % 1000, (i * 91) % 740, Words(5000, static_cast<std::size_t>(i)));
    return writer.Take();
}

// Ordinary tokens, as many as make the given number of bytes.
std::string OrdinaryBoard(const QString& folder, std::size_t bytes) {
    const std::size_t sample = MakeBenchBoard(folder, 1000).size();
    return MakeBenchBoard(folder, static_cast<int>(bytes * 1000 / sample));
}

// Answers the file dialog of Save as Image with the given name; anything else is counted.
class ExportTo : public SilentInteraction {
public:
    AnsiString Name;
    bool ExecuteFileDialog(TFileDialog& dialog) override {
        dialog.FileName = Name;
        return true;
    }
};

// One board in this process: prints the nanoseconds to load it, to paint the window the first
// time and to save it as an image, and the bytes the load added.
int TextOnce(const std::string& kind, bool ordinary, int divisor) {
    Folder folder;
    const std::string hostile = HugeTextBoard(kind, divisor);
    const AnsiString file = FromNativePath(folder.dir.path() + "/text.zol");
    WriteWholeFile(file, ordinary ? OrdinaryBoard(folder.dir.path(), hostile.size()) : hostile);
    const AnsiString empty = FromNativePath(folder.dir.path() + "/empty.zol");
    WriteWholeFile(empty, MinimalRecords(0));

    auto script = std::make_unique<ExportTo>();
    ExportTo* interaction = script.get();
    interaction->Name = FromNativePath(folder.dir.path() + "/text.jpg");
    Application->SetInteraction(std::move(script));
    auto* form = new TDlgKelvoran(Application);
    form->AfterConstruction();
    form->Show();
    form->LoadDocument(empty);
    QApplication::processEvents();
    const long before = ResidentBytes();
    QElapsedTimer clock;
    clock.start();
    form->LoadDocument(file);
    const qint64 load = clock.nsecsElapsed();
    const long after = ResidentBytes();
    clock.restart();
    const QImage painted = form->ClientWidget()->grab().toImage();
    const qint64 paint = clock.nsecsElapsed();
    clock.restart();
    form->SaveAsImage();
    const qint64 save = clock.nsecsElapsed();
    if (form->FItems->Count() == 0 || painted.isNull() || interaction->Asked != 0 ||
        !QFile::exists(ToNativePath(interaction->Name))) {
        std::fprintf(stderr, "the %s board did not load, paint or export\n", kind.c_str());
        return 1;
    }
    std::printf("%lld %lld %lld %ld\n", static_cast<long long>(load), static_cast<long long>(paint),
                static_cast<long long>(save), after - before);
    return 0;
}

struct TextMeasure {
    double Load = 0;
    double Paint = 0;
    double Save = 0;
    double Bytes = 0;
};

TextMeasure TextInChild(const std::string& kind, bool ordinary, int divisor,
                        const QString& runtimeDir) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {ordinary ? QStringLiteral("--ordinary") : QStringLiteral("--huge-text"),
                 QString::fromStdString(kind), QString::number(divisor)});
    TextMeasure measure;
    if (!child.waitForFinished(1800000) || child.exitCode() != 0) {
        std::fprintf(stderr, "the %s board failed\n", kind.c_str());
        return measure;
    }
    const QStringList fields = QString::fromLatin1(child.readAllStandardOutput()).split(' ');
    if (fields.size() == 4) {
        measure.Load = fields[0].toDouble();
        measure.Paint = fields[1].toDouble();
        measure.Save = fields[2].toDouble();
        measure.Bytes = fields[3].toDouble();
    }
    return measure;
}

double Ratio(double value, double floor) { return floor > 0 ? value / floor : 0; }

void HugeText(const QString& runtimeDir, int divisor) {
    if (divisor > 1)
        std::printf("\nhuge text boards at 1/%d of their size\n", divisor);
    std::printf("\n%-10s %-9s %10s %10s %10s %12s\n", "board", "tokens", "load ms", "paint ms",
                "save ms", "memory MB");
    for (const char* kind : kTextBoards) {
        TextMeasure text;
        TextMeasure ordinary;
        for (bool isOrdinary : {false, true}) {
            const TextMeasure m = TextInChild(kind, isOrdinary, divisor, runtimeDir);
            std::printf("%-10s %-9s %10.0f %10.0f %10.0f %12.1f\n", kind,
                        isOrdinary ? "ordinary" : "text", m.Load / 1e6, m.Paint / 1e6, m.Save / 1e6,
                        m.Bytes / 1048576.0);
            std::fflush(stdout);
            (isOrdinary ? ordinary : text) = m;
        }
        std::printf("%s / ordinary tokens of the same bytes: load %.2f, first paint %.2f, save as "
                    "image %.2f, memory %.2f\n",
                    kind, Ratio(text.Load, ordinary.Load), Ratio(text.Paint, ordinary.Paint),
                    Ratio(text.Save, ordinary.Save), Ratio(text.Bytes, ordinary.Bytes));
        std::fflush(stdout);
    }
}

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
    if (argc == 4 &&
        (std::string(argv[1]) == "--huge-text" || std::string(argv[1]) == "--ordinary")) {
        BenchProgram program(argc, argv);
        return TextOnce(argv[2], std::string(argv[1]) == "--ordinary",
                        std::max(1, std::stoi(argv[3])));
    }
    const bool textOnly = argc >= 2 && std::string(argv[1]) == "--text";
    const int divisor = argc == 3 && textOnly ? std::max(1, std::stoi(argv[2])) : 1;
    QCoreApplication driver(argc, argv);
    QTemporaryDir runtimeDir;
    QFile::setPermissions(runtimeDir.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (textOnly) {
        HugeText(runtimeDir.path(), divisor);
        return 0;
    }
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
    HugeText(runtimeDir.path(), 1);
    return 0;
}
