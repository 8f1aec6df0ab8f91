// A program's work and its floor timed in turns, one right after the other and each first every
// other time, so that both meet the same load: the ratio of each pair, and their median. The
// medians of separate runs may each come from a quieter or busier stretch of a shared machine.
#pragma once

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace paired {

// Real and processor time of one run, in milliseconds.
struct Took {
    double Real;
    double Cpu;
};

// Times a call made in this process: its real time and this process's processor time.
inline Took TimeOnce(const std::function<void()>& run) {
    const auto now = [](clockid_t clock) {
        timespec t{};
        clock_gettime(clock, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    };
    const double real = now(CLOCK_MONOTONIC);
    const double cpu = now(CLOCK_PROCESS_CPUTIME_ID);
    run();
    return {now(CLOCK_MONOTONIC) - real, now(CLOCK_PROCESS_CPUTIME_ID) - cpu};
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Prints "<text>, in pairs = <median real-time ratio> (...)" after one untimed run of each.
inline void PrintRatio(const char* text, const std::function<Took()>& ours,
                       const std::function<Took()>& floor, int pairs) {
    ours();
    floor();
    std::vector<double> real;
    std::vector<double> cpu;
    std::vector<double> oursReal;
    std::vector<double> floorReal;
    for (int i = 0; i < pairs; ++i) {
        Took a{};
        Took b{};
        if (i % 2 == 0) {
            a = ours();
            b = floor();
        } else {
            b = floor();
            a = ours();
        }
        real.push_back(a.Real / b.Real);
        cpu.push_back(a.Cpu / b.Cpu);
        oursReal.push_back(a.Real);
        floorReal.push_back(b.Real);
    }
    std::printf("%s, in pairs = %.2f (median of %d pairs; %.1f ms / %.1f ms; processor time "
                "ratio %.2f)\n",
                text, Median(real), pairs, Median(oursReal), Median(floorReal), Median(cpu));
    std::fflush(stdout);
}

} // namespace paired
