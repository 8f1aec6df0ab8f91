// The file type registration's registry work on stores of growing size, beside the floor for any
// operation on such a store: reading its bytes and finding its lines. Both grow with the store.
// Work in proportion to the store keeps their ratio within a small factor from 300 to 30,000 keys
// (caches and the allocator cost more on larger trees); work in proportion to its square would
// multiply the ratio by ten for every tenfold store.
#include "io/registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>

namespace {

// A store holding `keys` file types of other programs, as a long-used desktop collects them.
std::string StoreWithKeys(int keys) {
    std::string text = "KELVORAN-REGISTRY 1\n";
    for (int i = 0; i < keys; ++i) {
        const std::string n = std::to_string(i);
        text += "\n[\\.ext" + n + "]\n@=sz:\"Other.Type" + n + "\\x00\"\n";
    }
    return text;
}

// Memory-backed when the system has it, so that syncing the disk does not drown the work.
QString BenchFolder() { return QDir("/dev/shm").exists() ? "/dev/shm" : QDir::tempPath(); }

struct Store {
    QTemporaryDir dir{BenchFolder() + "/kelvoran-bench-XXXXXX"};
    QString file = dir.path() + "/classes_root.reg";
    std::string bytes;

    explicit Store(int keys) : bytes(StoreWithKeys(keys)) {
        qputenv("KELVORAN_REGISTRY", QFile::encodeName(file));
    }
    void Reset() const {
        QFile out(file);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
};

void FillTypeKey(TRegistry& reg, const AnsiString& type) {
    if (reg.KeyExists("\\" + type))
        return;
    reg.OpenKey("\\" + type, true);
    reg.WriteString("", "Kelvoran tactics file");
    reg.OpenKey("\\" + type + "\\DefaultIcon", true);
    reg.WriteString("", "/opt/kelvoran/kelvoran");
    reg.OpenKey("\\" + type + "\\Shell\\Open", true);
    reg.WriteString("", "Open tactics file with Kelvoran");
    reg.OpenKey("\\" + type + "\\Shell\\Open\\Command", true);
    reg.WriteString("", "\"/opt/kelvoran/kelvoran\" \"%1\"");
}

// A first start's registration: every key written, each write a whole store.
void BM_FirstRegistration(benchmark::State& state) {
    const Store store(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        store.Reset();
        state.ResumeTiming();
        TRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        reg.OpenKey("\\.zol", true);
        benchmark::DoNotOptimize(reg.ReadString(""));
        reg.WriteString("", "Kelvoran.zol");
        FillTypeKey(reg, "Kelvoran.zol");
        reg.OpenKey("\\.zlp", true);
        reg.WriteString("", "Kelvoran.zlp");
        FillTypeKey(reg, "Kelvoran.zlp");
    }
    state.counters["keys"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FirstRegistration)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

// The floor: read the store once and find its line ends, as often as the registration touches it
// (each of its 26 operations reads the store, 11 of them write it back).
void BM_StoreBytesFloor(benchmark::State& state) {
    const Store store(static_cast<int>(state.range(0)));
    store.Reset();
    for (auto _ : state) {
        std::size_t lines = 0;
        for (int pass = 0; pass < 26; ++pass) {
            QFile in(store.file);
            in.open(QIODevice::ReadOnly);
            const QByteArray bytes = in.readAll();
            for (const char* p = bytes.constData(); p != nullptr && p < bytes.constEnd(); ++lines) {
                p = static_cast<const char*>(
                    std::memchr(p, '\n', static_cast<std::size_t>(bytes.constEnd() - p)));
                if (p != nullptr)
                    ++p;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.counters["keys"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StoreBytesFloor)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
