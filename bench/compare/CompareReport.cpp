#include "bench/compare/CompareReport.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace strata::compare {
namespace {

// A cost per operation counts as flat while it grows by at most half from the smallest size
// to the largest: caches hold less of a larger table, and the machine is shared.
constexpr double FlatGrowth = 1.5;
// Logarithmic: at most the growth of log N, with the same allowance.
constexpr double LogarithmicAllowance = 1.5;

std::string Figure(double value) {
    if (value <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

// A count or a size; "-" for none.
std::string Count(std::int64_t value) {
    if (value <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return text;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

const TReportRow* TReport::Find(int workload, std::int64_t n, const std::string& name) const {
    for (const TReportRow& row : Rows)
        if (row.Workload == workload && row.N == n && (name.empty() || row.Name == name)) return &row;
    return nullptr;
}

void TReport::PrintTable() const {
    std::printf("\n%-36s %9s %-16s %13s %13s %8s %13s %13s\n", "workload", "N", "operation", "Strata ops/s",
                "SQLite ops/s", "ratio", "Strata bytes", "SQLite bytes");
    // The workloads in the order they ran, then the references.
    std::vector<const TReportRow*> ordered;
    for (const bool reference : {false, true})
        for (const TReportRow& row : Rows)
            if ((row.Workload == 0) == reference) ordered.push_back(&row);
    for (const TReportRow* const entry : ordered) {
        const TReportRow& row = *entry;
        const double strata = row.OpsPerSecond[StrataIndex];
        const double sqlite = row.OpsPerSecond[SqliteIndex];
        char ratio[16] = "-";
        if (strata > 0 && sqlite > 0) std::snprintf(ratio, sizeof ratio, "%.2f", strata / sqlite);
        std::printf("%-36s %9s %-16s %13s %13s %8s %13s %13s\n", row.Name.c_str(), Count(row.N).c_str(),
                    row.Operation.c_str(), Figure(strata).c_str(), Figure(sqlite).c_str(), ratio,
                    Count(row.BytesOnDisk[StrataIndex]).c_str(), Count(row.BytesOnDisk[SqliteIndex]).c_str());
    }
}

void TReport::PrintTargets() const {
    // The sizes the table was loaded at (the photos run at a size of their own).
    std::set<std::int64_t> sizes;
    for (const TReportRow& row : Rows)
        if (row.Workload == 1) sizes.insert(row.N);
    std::printf("\ntargets:\n");
    // Strata against SQLite, at every size measured.
    const auto ratioTarget = [&](int workload, double least) {
        for (const TReportRow& row : Rows) {
            if (row.Workload != workload) continue;
            const double ratio = row.OpsPerSecond[StrataIndex] / row.OpsPerSecond[SqliteIndex];
            std::printf("  %-52s N=%-8lld Strata/SQLite %5.2f >= %.1f: %s\n", row.Name.c_str(),
                        static_cast<long long>(row.N), ratio, least, Verdict(ratio >= least));
        }
    };
    for (const int workload : {1, 3, 5, 7, 9}) ratioTarget(workload, 1.0);
    for (const int workload : {4, 6}) ratioTarget(workload, 0.8);

    const std::int64_t largest = sizes.empty() ? 0 : *sizes.rbegin();
    const std::int64_t smallest = sizes.empty() ? 0 : *sizes.begin();
    const TReportRow* scan = Find(3, largest);
    const TReportRow* plain = Find(0, largest, PlainReadReference);
    if (scan != nullptr && plain != nullptr) {
        const double share = scan->OpsPerSecond[StrataIndex] / plain->OpsPerSecond[StrataIndex];
        std::printf("  %-52s N=%-8lld %.2f of the plain read >= 0.50: %s\n", "full scan against the plain read",
                    static_cast<long long>(largest), share, Verdict(share >= 0.5));
    }
    // Cost per operation at the largest size against the smallest.
    const auto growthTarget = [&](int workload, double allowed, const char* kind) {
        const TReportRow* small = Find(workload, smallest);
        const TReportRow* large = Find(workload, largest);
        if (small == nullptr || large == nullptr) return;
        const double growth = small->OpsPerSecond[StrataIndex] / large->OpsPerSecond[StrataIndex];
        std::printf("  %-52s cost per %s x%.2f from N=%lld to N=%lld <= %.2f (%s): %s\n", small->Name.c_str(),
                    small->Operation.c_str(), growth, static_cast<long long>(smallest), static_cast<long long>(largest),
                    allowed, kind, Verdict(growth <= allowed));
    };
    for (const int workload : {2, 3, 5}) growthTarget(workload, FlatGrowth, "flat");
    if (smallest > 1 && largest > smallest)
        growthTarget(
            4, LogarithmicAllowance * std::log(static_cast<double>(largest)) / std::log(static_cast<double>(smallest)),
            "logarithmic");
}

}  // namespace strata::compare
