// Keeps the median of every benchmark and, after the run, prints the ratio
// library / direct of each pair named: BM_<pair>Library against
// BM_<pair>Direct, both in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // unitDivisor turns nanoseconds into the unit printed ("ns": 1, "us": 1000).
    RatioReporter(std::vector<std::string> pairs, const char* unit = "ns", double unitDivisor = 1)
        : pairs_(std::move(pairs)), unit_(unit), unitDivisor_(unitDivisor)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        for (const std::string& pair : pairs_) {
            const auto library = medians_.find("BM_" + pair + "Library");
            const auto direct = medians_.find("BM_" + pair + "Direct");
            if (library == medians_.end() || direct == medians_.end()) {
                continue;
            }
            std::printf("ratio %-8s library/direct = %.3f (median %.1f vs %.1f %s)\n", pair.c_str(),
                        library->second / direct->second, library->second / unitDivisor_,
                        direct->second / unitDivisor_, unit_);
        }
    }

private:
    std::vector<std::string> pairs_;
    const char* unit_;
    double unitDivisor_;
    std::map<std::string, double> medians_;
};
