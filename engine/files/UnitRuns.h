// Flushing a file's modified cached units (index pages, BLOB blocks): units with consecutive
// numbers go out with one write, a capped number at a time, so that a flush costs a few large
// writes rather than one per unit.
#pragma once

#include "support/FileHandler.h"
#include "support/GrowableBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace strata {

// Calls writeRun with each run of `units` (sorted by number) whose numbers follow each other,
// cut after maxRun units.
template <typename TUnit, typename TNumberOf, typename TWriteRun>
void ForEachUnitRun(const std::vector<TUnit*>& units, std::size_t maxRun, TNumberOf numberOf, TWriteRun writeRun) {
    std::vector<TUnit*> run;
    for (TUnit* unit : units) {
        const bool continues =
            !run.empty() && numberOf(*run.back()) + 1 == numberOf(*unit) && run.size() < maxRun;
        if (!continues && !run.empty()) {
            writeRun(run);
            run.clear();
        }
        run.push_back(unit);
    }
    if (!run.empty()) writeRun(run);
}

// Writes the run's units, unitSize bytes each, with one write at `offset`. Their Modified is
// cleared only once the write succeeded: a failed one leaves them for the next flush.
template <typename TUnit>
void WriteUnitRun(TFileHandler& file, TGrowableBuffer& writeBuffer, const std::vector<TUnit*>& run,
                  std::int64_t unitSize, std::int64_t offset) {
    const std::int64_t size = static_cast<std::int64_t>(run.size()) * unitSize;
    writeBuffer.Resize(size);
    auto* buffer = reinterpret_cast<std::uint8_t*>(writeBuffer.Data());
    for (std::size_t i = 0; i < run.size(); ++i) run[i]->Write(buffer + static_cast<std::int64_t>(i) * unitSize);
    file.WriteAt(offset, buffer, size);
    for (TUnit* unit : run) unit->SetModified(false);
}

}  // namespace strata
