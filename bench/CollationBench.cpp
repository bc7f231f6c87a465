// The cost of ordering names the way an index does: Windows-1251 Cyrillic names of 5 to 25
// characters in key fields of 26 bytes, compared as bytes (a table without a language) and
// under the Russian locale (0x0419) with and without case, and, for reference, through ICU
// without the fast paths. Two workloads: random pairs, and neighbours in sorted order, which
// share long prefixes as the keys met in a B-tree descent do.
//
// After the usual table, each locale figure is given as a ratio to the byte comparison of the
// same workload (medians when run with --benchmark_repetitions).
#include "support/Collation.h"
#include "support/KeyEncodings.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace strata {
namespace {

constexpr std::size_t KeyFieldSize = 26;  // a 25-character string field and its terminator
constexpr std::size_t NameCount = 2000;   // enough distinct names to defeat branch memorising
constexpr std::uint16_t Russian = 0x0419;

using TNameField = std::array<char, KeyFieldSize>;
using TPairs = std::vector<std::pair<TNameField, TNameField>>;

std::string ToWindows1251(const std::string& utf8) {
    std::string bytes(utf8.size() + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_convert("windows-1251", "UTF-8", bytes.data(), static_cast<int32_t>(bytes.size()),
                                        utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    bytes.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return bytes;
}

std::vector<TNameField> MakeNames() {
    const char* const syllables[] = {"ва", "ни", "ко", "ло", "ев", "ов", "ин", "ма", "ра", "сер", "гей", "ан",
                                     "дре", "ёр", "шу", "ки", "на", "та", "ль", "ян", "ще", "бу", "зи", "ох"};
    const char* const initials[] = {"И", "П", "С", "К", "А", "Б", "Ё", "М", "Ч", "Ж"};
    std::mt19937 random(1251);
    std::uniform_int_distribution<std::size_t> syllable(0, std::size(syllables) - 1);
    std::uniform_int_distribution<std::size_t> initial(0, std::size(initials) - 1);
    std::uniform_int_distribution<std::size_t> targetLength(5, 25);
    std::vector<TNameField> names;
    while (names.size() < NameCount) {
        const std::size_t target = targetLength(random);
        std::string name = ToWindows1251(initials[initial(random)]);
        while (name.size() < target) {
            name += name.size() > 8 && random() % 4 == 0 ? ToWindows1251(std::string(" ") + initials[initial(random)])
                                                         : ToWindows1251(syllables[syllable(random)]);
        }
        name.resize(std::min(name.size(), KeyFieldSize - 1));
        TNameField field{};
        std::copy(name.begin(), name.end(), field.begin());
        names.push_back(field);
    }
    return names;
}

TPairs RandomPairs(const std::vector<TNameField>& names) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
    TPairs pairs;
    for (std::size_t i = 0; i < names.size(); ++i) pairs.emplace_back(names[pick(random)], names[pick(random)]);
    return pairs;
}

TPairs NeighbourPairs(std::vector<TNameField> names) {
    std::sort(names.begin(), names.end(), [](const TNameField& a, const TNameField& b) {
        return OSCompareStrings(Russian, 0, a.data(), b.data(), 0, false) < 0;
    });
    TPairs pairs;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) pairs.emplace_back(names[i + 1], names[i]);
    return pairs;
}

template <typename TCompare>
void RunComparisons(benchmark::State& state, const TPairs& pairs, TCompare compare) {
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& [a, b] = pairs[next];
        benchmark::DoNotOptimize(compare(a.data(), b.data()));
        next = next + 1 == pairs.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void RegisterWorkload(const std::string& workload, const TPairs& pairs) {
    benchmark::RegisterBenchmark(("Bytes/" + workload).c_str(), [&pairs](benchmark::State& state) {
        RunComparisons(state, pairs, [](const char* a, const char* b) { return CompareBytes(a, b, KeyFieldSize, false); });
    });
    for (const bool ignoreCase : {false, true}) {
        const std::string suffix = workload + (ignoreCase ? "/ignoring_case" : "/with_case");
        benchmark::RegisterBenchmark(("Russian/" + suffix).c_str(), [&pairs, ignoreCase](benchmark::State& state) {
            RunComparisons(state, pairs, [ignoreCase](const char* a, const char* b) {
                return OSCompareStrings(Russian, 0, a, b, 0, ignoreCase);
            });
        });
        benchmark::RegisterBenchmark(("RussianThroughICU/" + suffix).c_str(), [&pairs, ignoreCase](benchmark::State& state) {
            RunComparisons(state, pairs, [ignoreCase](const char* a, const char* b) {
                return OSCompareStringsThroughICU(Russian, 0, a, b, 0, ignoreCase);
            });
        });
    }
}

// The console table, then every figure as a ratio to the byte comparison of its workload.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the name; without, the one run does.
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : !Medians.contains(name)) {
                Times[name] = run.GetAdjustedCPUTime();
                if (run.run_type == Run::RT_Aggregate) Medians.insert(name);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %10s %8s\n", "comparison", "ns", "x bytes");
        for (const auto& [name, time] : Times) {
            const std::string workload = name.substr(name.find('/') + 1, name.find('/', name.find('/') + 1) - name.find('/') - 1);
            const auto bytes = Times.find("Bytes/" + workload);
            if (bytes == Times.end() || bytes->second <= 0) continue;
            std::printf("%-44s %10.1f %8.1f\n", name.c_str(), time, time / bytes->second);
        }
    }

private:
    std::map<std::string, double> Times;
    std::set<std::string> Medians;
};

}  // namespace
}  // namespace strata

int main(int argc, char** argv) {
    using namespace strata;
    static const std::vector<TNameField> names = MakeNames();
    static const TPairs random = RandomPairs(names);
    static const TPairs neighbours = NeighbourPairs(names);
    RegisterWorkload("random", random);
    RegisterWorkload("neighbours", neighbours);
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
