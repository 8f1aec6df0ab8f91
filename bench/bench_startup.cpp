// Start to a painted board: the program started with the sample board until its window has
// painted the map and the tokens (KELVORAN_EXIT_AFTER_BOARD_PAINT ends it there), held against the
// floor of any Qt Widgets program, an empty window with a menu bar and a status bar started the
// same way and ended at its first paint (bench_startfloor). Both run as separate processes on
// Qt's offscreen platform, with a home folder of their own kept from start to start, as a user's
// is; the first start of each is left out of the times. The ratio is printed at the end, of the
// real time and of the processor time the started program took (its user and system time, which
// other work on a busy machine moves far less than the real time), and of the two started in
// turns.
#include "pairedratio.h"
#include "ratioreporter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The environment of the started programs: this one's, with a home folder of their own.
std::vector<std::string> ChildEnvironment(const std::string& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 ||
            entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("KELVORAN_", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_RUNTIME_DIR=" + home);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("KELVORAN_EXIT_AFTER_BOARD_PAINT=1");
    return env;
}

// The process's exit status, or -1 when it could not be started; `processorSeconds` gets the
// user and system time it took.
int Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
        double* processorSeconds = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // What Qt says on the offscreen platform is of no interest here.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1;
    if (processorSeconds)
        *processorSeconds =
            static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Times each start by the real time, or with `processorTime` by the processor time the started
// program took.
void TimeStarts(benchmark::State& state, const std::vector<std::string>& command,
                const std::vector<std::string>& environment, bool processorTime = false) {
    if (Run(command, environment) != 0) {
        state.SkipWithError("the program did not start and end");
        return;
    }
    for (auto _ : state) {
        double seconds = 0;
        if (Run(command, environment, &seconds) != 0) {
            state.SkipWithError("the program did not start and end");
            break;
        }
        if (processorTime)
            state.SetIterationTime(seconds);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    char folder[] = "/tmp/kelvoran-start-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const std::string home = folder;
    const std::vector<std::string> environment = ChildEnvironment(home);

    benchmark::RegisterBenchmark(
        "Start_to_painted_sample_board",
        [&](benchmark::State& state) {
            TimeStarts(state, {KELVORAN_EXE, KELVORAN_SAMPLE_BOARD}, environment);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0)
        ->Repetitions(5);
    benchmark::RegisterBenchmark(
        "Floor_Start_empty_window_with_menu_and_status_bar",
        [&](benchmark::State& state) { TimeStarts(state, {START_FLOOR_EXE}, environment); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0)
        ->Repetitions(5);

    benchmark::RegisterBenchmark(
        "Processor_time_Start_to_painted_sample_board",
        [&](benchmark::State& state) {
            TimeStarts(state, {KELVORAN_EXE, KELVORAN_SAMPLE_BOARD}, environment, true);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(1.0)
        ->Repetitions(5);
    benchmark::RegisterBenchmark(
        "Processor_time_Floor_Start_empty_window_with_menu_and_status_bar",
        [&](benchmark::State& state) { TimeStarts(state, {START_FLOOR_EXE}, environment, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(1.0)
        ->Repetitions(5);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double ours = reporter.Times["Start_to_painted_sample_board"];
    const double floor = reporter.Times["Floor_Start_empty_window_with_menu_and_status_bar"];
    if (ours > 0 && floor > 0)
        std::printf("start to a painted board / empty window with menu and status bar = %.2f "
                    "(%.1f ms / %.1f ms)\n",
                    ours / floor, ours, floor);
    const double oursProcessor = reporter.Times["Processor_time_Start_to_painted_sample_board"];
    const double floorProcessor =
        reporter.Times["Processor_time_Floor_Start_empty_window_with_menu_and_status_bar"];
    if (oursProcessor > 0 && floorProcessor > 0)
        std::printf("processor time: start to a painted board / empty window with menu and status "
                    "bar = %.2f (%.1f ms / %.1f ms)\n",
                    oursProcessor / floorProcessor, oursProcessor, floorProcessor);

    const auto start = [&](const std::vector<std::string>& command) {
        return [&environment, command] {
            double processor = 0;
            const paired::Took took =
                paired::TimeOnce([&] { Run(command, environment, &processor); });
            return paired::Took{took.Real, processor * 1e3};
        };
    };
    paired::PrintRatio("start to a painted board / empty window with menu and status bar",
                       start({KELVORAN_EXE, KELVORAN_SAMPLE_BOARD}), start({START_FLOOR_EXE}), 41);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
