// TBlockStack: the spare TBlock objects of one BLOB file, so that the block cache reuses them
// instead of allocating.
//
// Invariant: at most Capacity spare blocks, each cleared, numbered 0, unpinned and uncached,
// with a data part of the file's current data size.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace strata {

class TBlobFile;
class TBlock;

class TBlockStack {
public:
    // A walk along a chain takes and returns blocks one after another; a handful of spares
    // covers that, and more would only keep memory the table no longer needs.
    static constexpr std::size_t Capacity = 32;

    explicit TBlockStack(TBlobFile& file);
    TBlockStack(const TBlockStack&) = delete;
    TBlockStack& operator=(const TBlockStack&) = delete;
    ~TBlockStack();

    // The last spare block, or a new one.
    std::unique_ptr<TBlock> GetNewBlockInstance();
    // Keeps the block, cleared, when there is room; frees it otherwise.
    void ReturnBlockInstance(std::unique_ptr<TBlock> block);
    // Frees every spare (their data parts are of the old size when the block size changes).
    void Clear() { Spares.clear(); }

    std::size_t GetCount() const { return Spares.size(); }

private:
    TBlobFile& File;
    std::vector<std::unique_ptr<TBlock>> Spares;
};

}  // namespace strata
