// The cursor's filters: adding them (a text, a tree or a callback) in their order, switching
// them on and off, replacing an active filter's tree, and what the visible set does then:
// a filter switched on is evaluated, then the accepted records are intersected again and the
// cursor stands on its record again (the next visible one when its record went out).
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/FilterEvaluator.h"
#include "engine/table/DataTable.h"

#include <algorithm>
#include <utility>

namespace strata {

namespace {

// What the messages call a filter's text.
constexpr const char* FilterDescription = "filter expression";

}  // namespace

TExpressionErrors TDataCursor::FilterErrors() const {
    return {STRATA_INVALIDFILTER, ErrorNames.GetDatabaseName(), TableName, FilterDescription};
}

void TDataCursor::RaiseFilterError(const std::string& reason) const {
    ErrorNames.Raise(STRATA_INVALIDFILTER, {}, {}, reason);
}

// --- Adding ---

TFilterHandle TDataCursor::AddFilter(TExpTokenPtr tree, const TFilterOptions& options) {
    if (!tree) RaiseFilterError("filter expression is invalid");
    TExpToken& root = *tree;
    return InsertFilter(options, [&](TOptimizeLevel level) {
        return std::make_unique<TFilter>(root, std::move(tree), level, options);
    }, &root);
}

TFilterHandle TDataCursor::AddFilter(TExpToken& tree, const TFilterOptions& options) {
    return InsertFilter(options, [&](TOptimizeLevel level) {
        return std::make_unique<TFilter>(tree, TExpTokenPtr{}, level, options);
    }, &tree);
}

TFilterHandle TDataCursor::AddFilter(TFilterCallback callback, const TFilterOptions& options) {
    if (!callback) RaiseFilterError("filter expression is invalid");
    return InsertFilter(options, [&](TOptimizeLevel) {
        return std::make_unique<TFilter>(std::move(callback), options);
    }, nullptr);
}

TFilterHandle TDataCursor::InsertFilter(const TFilterOptions& options,
                                        const std::function<std::unique_ptr<TFilter>(TOptimizeLevel)>& make,
                                        TExpToken* expression) {
    TCursorReadScope scope(*this);
    if (Filters.size() >= MaxCursorFilters) RaiseCursorError(STRATA_INTERNALLIMIT);
    const TOptimizeLevel level =
        expression == nullptr
            ? olNone
            : TFilterEvaluator(*this).GetExpressionOptimizeLevel(eoNOTDEFINED, *expression, options.AllowCounting);
    std::unique_ptr<TFilter> filter = make(level);
    // Filters that run after the others keep to the end of the list, in the order added.
    const auto place = options.AfterOtherFilters
                           ? Filters.end()
                           : std::find_if(Filters.begin(), Filters.end(),
                                          [](const auto& each) { return each->GetAfterOtherFilters(); });
    return Filters.insert(place, std::move(filter))->get();
}

// --- Switching ---

std::vector<TFilter*> TDataCursor::FiltersNamed(TFilterHandle handle) {
    std::vector<TFilter*> named;
    for (const auto& filter : Filters)
        if (handle == nullptr || filter.get() == handle) named.push_back(filter.get());
    return named;
}

void TDataCursor::RaiseUnlessNamed(TFilterHandle handle, const std::vector<TFilter*>& named) const {
    if (handle != nullptr && named.empty()) RaiseCursorError(STRATA_NOSUCHFILTER);
}

void TDataCursor::ActivateFilter(TFilterHandle handle) {
    TCursorReadScope scope(*this);
    ReadLockTable();
    const std::vector<TFilter*> named = FiltersNamed(handle);
    for (TFilter* filter : named) filter->SetActive(true);
    CheckForActiveFilters();
    RaiseUnlessNamed(handle, named);
    EvaluateSwitchedOn(named, [this, handle] {
        if (handle != nullptr)
            UpdateFilter(*handle);
        else
            UpdateAllFilters();
    });
}

void TDataCursor::EvaluateSwitchedOn(const std::vector<TFilter*>& switchedOn, const std::function<void()>& evaluate) {
    try {
        evaluate();
    } catch (...) {
        // A filter whose evaluation failed has no bitmap to count on: it goes off again, and
        // the visible set is what it was without it.
        for (TFilter* filter : switchedOn) filter->SetActive(false);
        CheckForActiveFilters();
        RebuildFilterBitmap();
        InternalReposition();
        throw;
    }
    RebuildFilterBitmap();
    InternalReposition();
}

void TDataCursor::DeactivateFilter(TFilterHandle handle) {
    TCursorReadScope scope(*this);
    ReadLockTable();
    const std::vector<TFilter*> named = FiltersNamed(handle);
    const bool wasActive = AnyActive(named);
    for (TFilter* filter : named) filter->SetActive(false);
    FiltersSwitchedOff(handle, named, wasActive);
}

void TDataCursor::DropFilter(TFilterHandle handle) {
    TCursorReadScope scope(*this);
    ReadLockTable();
    const std::vector<TFilter*> named = FiltersNamed(handle);
    const bool wasActive = AnyActive(named);
    std::erase_if(Filters, [&named](const auto& filter) {
        return std::find(named.begin(), named.end(), filter.get()) != named.end();
    });
    FiltersSwitchedOff(handle, named, wasActive);
}

// The visible set holds only active filters: switching off or dropping inactive ones (a
// locate's temporary filter that was never switched on) leaves it and the position as they are.
bool TDataCursor::AnyActive(const std::vector<TFilter*>& filters) {
    return std::any_of(filters.begin(), filters.end(), [](const TFilter* filter) { return filter->GetActive(); });
}

void TDataCursor::FiltersSwitchedOff(TFilterHandle handle, const std::vector<TFilter*>& named, bool wasActive) {
    CheckForActiveFilters();
    RaiseUnlessNamed(handle, named);
    if (!wasActive) return;
    RebuildFilterBitmap();
    InternalReposition();
}

void TDataCursor::ResetFilter(TExpTokenPtr tree, TFilterHandle handle) {
    if (!tree) return;
    TCursorReadScope scope(*this);
    ReadLockTable();
    const std::vector<TFilter*> named = FiltersNamed(handle);
    if (handle == nullptr || named.empty() || !handle->GetActive()) RaiseCursorError(STRATA_NOSUCHFILTER);
    const TOptimizeLevel level =
        TFilterEvaluator(*this).GetExpressionOptimizeLevel(eoNOTDEFINED, *tree, handle->GetAllowCounting());
    TExpToken& root = *tree;
    handle->ResetExpression(root, std::move(tree), level);
    EvaluateSwitchedOn(named, [this, handle] { UpdateFilter(*handle); });
}

void TDataCursor::CheckForActiveFilters() {
    IndexOrder.FilterBy(GetFiltersActive() ? &Visible : nullptr);
}

bool TDataCursor::GetFiltersActive() const {
    return std::any_of(Filters.begin(), Filters.end(), [](const auto& filter) { return filter->GetActive(); });
}

TOptimizeLevel TDataCursor::GetFilterOptimizeLevel() const {
    if (Filters.empty()) return olNone;
    const auto all = [this](TOptimizeLevel level) {
        return std::all_of(Filters.begin(), Filters.end(),
                           [level](const auto& filter) { return filter->GetOptimizeLevel() == level; });
    };
    if (all(olNone)) return olNone;
    return all(olFull) ? olFull : olPartial;
}

// --- Evaluating ---

bool TDataCursor::EvaluateFilterBitmap(TFilter& filter) {
    TRecordsBitmap& bitmap = filter.GetBitmap();
    bitmap.Assign(Visible.GetLive());
    if (IndexOrder.GetRangeActive()) bitmap.AndBits(Visible.GetRange());
    // A filter after the others looks only at what they accept, unless an index answers it
    // whole (then reading its keys costs less than the intersection saves).
    if (filter.GetAfterOtherFilters() && filter.GetOptimizeLevel() != olFull) {
        for (const auto& other : Filters) {
            if (other.get() == &filter) break;
            if (other->GetActive()) bitmap.AndBits(other->GetBitmap());
        }
    }
    return TFilterEvaluator(*this).Update(filter);
}

bool TDataCursor::UpdateActiveFilters() {
    for (const auto& filter : Filters)
        if (filter->GetActive() && !EvaluateFilterBitmap(*filter)) return false;
    return true;
}

void TDataCursor::UpdateFilter(TFilter& filter) {
    if (UpdatingFilters) return;
    {
        UpdatingFilters = true;
        TRunAtExit done([this] { UpdatingFilters = false; });
        // The live and range bitmaps are current unless the table grew unseen.
        if (Visible.GetSize() == Table->GetPhysicalRecordsUsed() && EvaluateFilterBitmap(filter)) return;
    }
    // The table changed: every bitmap again.
    UpdateAllFilters();
}

void TDataCursor::RebuildFilterBitmap() {
    const bool filtered = GetFiltersActive();
    Visible.SetFiltered(filtered);
    if (filtered) {
        TRecordsBitmap& accepted = Visible.AcceptedToFill();
        accepted.SetNumOfBits(Visible.GetSize());
        accepted.SetBits();
        for (const auto& filter : Filters)
            if (filter->GetActive()) accepted.AndBits(filter->GetBitmap());
    }
    Visible.Rebuild(IndexOrder.GetRangeActive(), GetActualRecordCount());
}

// --- After the cursor's own writes ---

bool TDataCursor::PatchFiltersWritten(std::int32_t recordNumber, std::int32_t slots,
                                      std::span<const std::uint8_t> record) {
    bool accepted = true;
    TFilterEvaluator evaluator(*this);
    for (const auto& filter : Filters) {
        if (!filter->GetActive()) continue;
        // Filters after the others see only what the others accept.
        const bool passes = (accepted || !filter->GetAfterOtherFilters()) && evaluator.Accepts(*filter, record);
        filter->RecordWritten(recordNumber, slots, passes);
        accepted = accepted && passes;
    }
    return accepted;
}

void TDataCursor::PatchFiltersDeleted(std::int32_t recordNumber) {
    for (const auto& filter : Filters)
        if (filter->GetActive()) filter->RecordDeleted(recordNumber);
}

// --- Cloning and closing ---

void TDataCursor::CopyFiltersTo(TDataCursor& clone) const {
    for (const auto& filter : Filters) {
        const TFilterHandle copy = filter->IsCallback()
                                       ? clone.AddFilter(filter->GetCallback(), filter->GetOptions())
                                       : clone.AddFilter(CopyExpressionTokens(*filter->GetExpression()), filter->GetOptions());
        copy->SetActive(filter->GetActive());
    }
    clone.CheckForActiveFilters();
}

void TDataCursor::ClearFilters() {
    Filters.clear();
    IndexOrder.FilterBy(nullptr);
}

}  // namespace strata
