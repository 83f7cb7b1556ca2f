// Keeps the time of every repetition and, after the run, prints the ratio
// library / direct of each pair named: BM_<pair>Library against
// BM_<pair>Direct, both in the same run. Prints the aggregates only.
//
// The ratio is the median of the ratios of the repetitions taken in pairs,
// the k-th of one side with the k-th of the other: with random interleaving
// (SteadyRun.h) the two ran at about the same time, so a spell of load that
// slows a stretch of repetitions slows both of a pair, where it would move
// the median of one side more than the other's.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // CPU time for work that never waits: the time other processes of a
    // loaded machine take from the thread is then not counted on either side.
    enum class Time { Cpu, Real };

    // unitDivisor turns nanoseconds into the unit printed ("ns": 1, "us": 1000).
    RatioReporter(std::vector<std::string> pairs, Time time, const char* unit = "ns", double unitDivisor = 1)
        : pairs_(std::move(pairs)), time_(time), unit_(unit), unitDivisor_(unitDivisor)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> aggregates;
        for (const Run& run : runs) {
            const double time = time_ == Time::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate) {
                aggregates.push_back(run);
            } else {
                repetitions_[run.run_name.function_name].push_back(time);
            }
        }
        if (!aggregates.empty()) {
            ConsoleReporter::ReportRuns(aggregates);
        }
    }

    void PrintRatios() const
    {
        for (const std::string& pair : pairs_) {
            const auto library = repetitions_.find("BM_" + pair + "Library");
            const auto direct = repetitions_.find("BM_" + pair + "Direct");
            if (library == repetitions_.end() || direct == repetitions_.end()) {
                continue;
            }
            const size_t n = std::min(library->second.size(), direct->second.size());
            std::vector<double> ratios;
            for (size_t k = 0; k < n; ++k) {
                ratios.push_back(library->second[k] / direct->second[k]);
            }
            std::printf("ratio %-8s library/direct = %.3f (%zu pairs; medians %.1f vs %.1f %s)\n", pair.c_str(),
                        Median(ratios), n, Median(library->second) / unitDivisor_,
                        Median(direct->second) / unitDivisor_, unit_);
        }
    }

private:
    static double Median(std::vector<double> values)
    {
        if (values.empty()) {
            return 0;
        }
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

    std::vector<std::string> pairs_;
    Time time_;
    const char* unit_;
    double unitDivisor_;
    std::map<std::string, std::vector<double>> repetitions_;
};
