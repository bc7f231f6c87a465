// TFilter: one filter of a cursor, a condition a record must meet to be visible. It is an
// expression over the record's fields (a tree, owned or the caller's) or a callback the
// owner answers per record; it keeps, in its bitmap, the records it accepts.
//
// States: inactive (as created) <-> active. Only active filters limit the cursor's visible
// set; an active filter's bitmap is current: rebuilt by every refresh of the visible set and
// patched record by record after the cursor's own writes. An inactive filter's bitmap is
// whatever it last was, and is rebuilt when the filter is switched on.
//
// Invariants (CheckInvariants): exactly one of expression and callback; a callback filter has
// the level olNone; the expression's root carries the filter's level.
//
// Ownership: the cursor's filter list owns its filters; a filter owns its bitmap (pooled) and,
// when OwnsExpression, its tree. One thread at a time (its cursor's).
#pragma once

#include "engine/expressions/ExpToken.h"
#include "support/RecordsBitmapStack.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace strata {

class TDataCursor;

// Answers whether a record (its image, RecordSize bytes) passes; the owner captures what it
// needs (the dataset itself).
using TFilterCallback = std::function<bool(TDataCursor& cursor, std::span<const std::uint8_t> record)>;

// How a filter is added; the dataset's Filter text uses the defaults with its own two options.
struct TFilterOptions {
    // Evaluated only on the records the filters before it accept; kept at the end of the list.
    bool AfterOtherFilters = false;
    // Lets the analysis and the evaluation count keys (the 90 % rule, complement bitmaps).
    bool AllowCounting = true;
    // For a filter text: string equalities ignore case; a trailing '*' is an ordinary
    // character with NoPartialCompare.
    bool CaseInsensitive = false;
    bool NoPartialCompare = false;
};

class TFilter {
public:
    // An expression filter over `expression`; with `owned` the filter keeps the tree.
    TFilter(TExpToken& expression, TExpTokenPtr owned, TOptimizeLevel level, const TFilterOptions& options);
    // A callback filter.
    TFilter(TFilterCallback callback, const TFilterOptions& options);
    TFilter(const TFilter&) = delete;
    TFilter& operator=(const TFilter&) = delete;

    bool IsCallback() const { return Expression == nullptr; }
    // The expression's root; null for a callback filter.
    TExpToken* GetExpression() const { return Expression; }
    const TFilterCallback& GetCallback() const { return Callback; }
    // Replaces the expression or the callback (the old tree freed when owned) and the level.
    void ResetExpression(TExpToken& expression, TExpTokenPtr owned, TOptimizeLevel level);

    bool GetActive() const { return Active; }
    void SetActive(bool active) { Active = active; }
    TOptimizeLevel GetOptimizeLevel() const { return OptimizeLevel; }
    void SetOptimizeLevel(TOptimizeLevel level) { OptimizeLevel = level; }
    const TFilterOptions& GetOptions() const { return Options; }
    bool GetAfterOtherFilters() const { return Options.AfterOtherFilters; }
    bool GetAllowCounting() const { return Options.AllowCounting; }

    // The records the filter accepts (bit n <=> slot n).
    TRecordsBitmap& GetBitmap() const { return *Bitmap; }
    bool Accepts(std::int32_t recordNumber) const;
    // After the cursor wrote record n: grown to `slots`, its bit the filter's answer.
    void RecordWritten(std::int32_t recordNumber, std::int32_t slots, bool accepted);
    // After the cursor deleted record n.
    void RecordDeleted(std::int32_t recordNumber);

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

private:
    TExpToken* Expression = nullptr;
    TExpTokenPtr OwnedExpression;
    TFilterCallback Callback;
    TPooledRecordsBitmap Bitmap;
    bool Active = false;
    TOptimizeLevel OptimizeLevel = olNone;
    TFilterOptions Options;
};

// A filter's identity as the cursor's callers hold it; null stands for every filter.
using TFilterHandle = TFilter*;

// The most filters one cursor keeps: the dataset's filter, its record event and a locate,
// with room for nested searches.
inline constexpr std::size_t MaxCursorFilters = 64;

}  // namespace strata
