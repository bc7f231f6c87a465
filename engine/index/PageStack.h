// TPageStack: the spare TPage objects of one index file, so that the page cache reuses them
// instead of allocating.
//
// Invariant: at most Capacity spare pages, each cleared (Initialize), unpinned and uncached.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace strata {

class TIndexFile;
class TPage;

class TPageStack {
public:
    // Enough for the pages of one descent to come and go without allocating; more would only
    // keep memory a table no longer needs.
    static constexpr std::size_t Capacity = 4;

    explicit TPageStack(TIndexFile& file);
    TPageStack(const TPageStack&) = delete;
    TPageStack& operator=(const TPageStack&) = delete;
    ~TPageStack();

    // The last spare page, or a new one.
    std::unique_ptr<TPage> GetNewPageInstance();
    // Keeps the page, cleared, when there is room; frees it otherwise.
    void ReturnPageInstance(std::unique_ptr<TPage> page);

    std::size_t GetCount() const { return Spares.size(); }

private:
    TIndexFile& File;
    std::vector<std::unique_ptr<TPage>> Spares;
};

}  // namespace strata
