// The console report of a benchmark run that also keeps every run's counters, so that the
// summary at the end can set the engine's figures against the peer's.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace strata::benchmarks {

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    TRatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            for (const auto& [name, counter] : run.counters) Counters[run.run_name.function_name][name] = counter.value;
    }

    // The counter of the run of that name; 0 when either is missing.
    double Get(const std::string& run, const std::string& counter) const {
        const auto found = Counters.find(run);
        if (found == Counters.end()) return 0;
        const auto value = found->second.find(counter);
        return value == found->second.end() ? 0 : value->second;
    }

private:
    std::map<std::string, std::map<std::string, double>> Counters;
};

// value / reference; 0 without a reference.
inline double Ratio(double value, double reference) { return reference > 0 ? value / reference : 0; }

}  // namespace strata::benchmarks
