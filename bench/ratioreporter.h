// Remembers the real time of every benchmark, so a benchmark's main can print the ratios against
// their floors, measured in the same run, after the table. A benchmark run with repetitions is
// remembered by its median, which a busy machine's odd slow run does not move.
#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <set>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times;
    // The processor time, of every thread when the benchmark measures the process's.
    std::map<std::string, double> CpuTimes;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                Times[name] = run.GetAdjustedRealTime();
                CpuTimes[name] = run.GetAdjustedCPUTime();
                FMedians.insert(name);
            } else if (run.run_type == Run::RT_Iteration && FMedians.count(name) == 0) {
                Times[name] = run.GetAdjustedRealTime();
                CpuTimes[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::set<std::string> FMedians;
};
