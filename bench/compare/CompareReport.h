// The comparison's one table (a row a workload and size, operations per second of each
// engine, their ratio and the bytes each keeps on disk) and the targets held against it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace strata::compare {

// Which side a figure belongs to.
enum TSideIndex { StrataIndex = 0, SqliteIndex = 1 };

// The reference row the full scan is held against.
inline constexpr const char* PlainReadReference = "reference: plain 8 KB read()";

struct TReportRow {
    int Workload = 0;  // 1 ... 9 as the comparison numbers them; 0 for a reference row
    std::string Name;
    std::int64_t N = 0;
    std::string Operation;                      // what one operation is
    std::array<double, 2> OpsPerSecond{};       // 0: not measured on that side
    std::array<std::int64_t, 2> BytesOnDisk{};  // 0: not applicable
};

class TReport {
public:
    void Add(TReportRow row) { Rows.push_back(std::move(row)); }
    void PrintTable() const;
    // Met / missed for each target; the notes say how each figure was made.
    void PrintTargets() const;

private:
    // The row of that workload (and name, when several share a number) and size; null if none.
    const TReportRow* Find(int workload, std::int64_t n, const std::string& name = {}) const;
    std::vector<TReportRow> Rows;
};

}  // namespace strata::compare
