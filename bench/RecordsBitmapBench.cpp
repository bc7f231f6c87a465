// Set-bit walks of the records bitmap over 10 million records, dense and sparse, against a
// plain bit-by-bit scan of the same bitmap measured in the same run.
//
// "one by one" steps from set bit to set bit as a cursor's Next does; "to the end" asks for
// more set bits than there are, as a long MoveBy or a record count does, and so passes every
// word. Rates are bits scanned per second.
#include "support/RecordsBitmap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using strata::TRecordsBitmap;

constexpr std::int32_t BitmapSize = 10'000'000;  // a large table's worth of record slots

struct TDensity {
    const char* Name;
    double SetFraction;
};
// Live records of a table (dense) and the few accepted by a selective filter (sparse).
constexpr TDensity Densities[] = {{"dense", 0.9}, {"sparse", 0.0001}};

const TRecordsBitmap& BitmapOf(const TDensity& density) {
    static std::map<std::string, TRecordsBitmap> bitmaps;
    TRecordsBitmap& bitmap = bitmaps[density.Name];
    if (bitmap.GetNumOfBits() == 0) {
        std::mt19937 random(42);
        std::bernoulli_distribution set(density.SetFraction);
        bitmap.SetNumOfBits(BitmapSize);
        for (std::int32_t n = 1; n <= BitmapSize; ++n)
            if (set(random)) bitmap.SetBit(n);
    }
    return bitmap;
}

void CountRate(benchmark::State& state) {
    state.counters["bits/s"] = benchmark::Counter(BitmapSize, benchmark::Counter::kIsIterationInvariantRate);
}

void BitByBitScan(benchmark::State& state, const TRecordsBitmap& bitmap) {
    for (auto _ : state) {
        std::int32_t counter = 0;
        for (std::int32_t n = 1; n <= BitmapSize; ++n)
            if (bitmap.IsBitSet(n)) ++counter;
        benchmark::DoNotOptimize(counter);
    }
    CountRate(state);
}

void WalkOneByOne(benchmark::State& state, const TRecordsBitmap& bitmap) {
    for (auto _ : state) {
        std::int32_t pos = 0;
        std::int32_t counter = 0;
        while (bitmap.GetNextBitsSet(pos, 1, counter)) {
        }
        benchmark::DoNotOptimize(counter);
    }
    CountRate(state);
}

void WalkToTheEnd(benchmark::State& state, const TRecordsBitmap& bitmap) {
    for (auto _ : state) {
        std::int32_t pos = 0;
        std::int32_t counter = 0;
        benchmark::DoNotOptimize(bitmap.GetNextBitsSet(pos, BitmapSize, counter));
        benchmark::DoNotOptimize(counter);
    }
    CountRate(state);
}

// Keeps each run's time per iteration so that the walks can be set against the peer.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    TRatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, also in a terminal

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const TDensity& density : Densities) {
        const std::string suffix = std::string("/") + density.Name;
        const TRecordsBitmap& bitmap = BitmapOf(density);
        benchmark::RegisterBenchmark(("BitByBitScan" + suffix).c_str(), BitByBitScan, std::cref(bitmap));
        benchmark::RegisterBenchmark(("GetNextBitsSet/one by one" + suffix).c_str(), WalkOneByOne, std::cref(bitmap));
        benchmark::RegisterBenchmark(("GetNextBitsSet/to the end" + suffix).c_str(), WalkToTheEnd, std::cref(bitmap));
    }
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nSpeed-up over the bit-by-bit scan of the same bitmap:\n");
    for (const TDensity& density : Densities) {
        const std::string suffix = std::string("/") + density.Name;
        const auto peer = reporter.Times.find("BitByBitScan" + suffix);
        if (peer == reporter.Times.end()) continue;
        for (const char* walk : {"GetNextBitsSet/one by one", "GetNextBitsSet/to the end"}) {
            const auto measured = reporter.Times.find(walk + suffix);
            if (measured != reporter.Times.end())
                std::printf("  %-40s %8.1fx\n", (walk + suffix).c_str(), peer->second / measured->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
