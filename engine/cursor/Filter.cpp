/*
 * Implements a cursor filter's state. The constructors set either an expression, through
 * ResetExpression, or a callback. The bitmap of accepted records is then patched one record at a
 * time after writes and deletes, and CheckInvariants verifies how the fields pair up.
 */
#include "engine/cursor/Filter.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace strata {

TFilter::TFilter(TExpToken& expression, TExpTokenPtr owned, TOptimizeLevel level, const TFilterOptions& options)
    : Options(options) {
    ResetExpression(expression, std::move(owned), level);
}

TFilter::TFilter(TFilterCallback callback, const TFilterOptions& options)
    : Callback(std::move(callback)), Options(options) {}

void TFilter::ResetExpression(TExpToken& expression, TExpTokenPtr owned, TOptimizeLevel level) {
    Expression = &expression;
    OwnedExpression = std::move(owned);
    // Clearing the callback leaves only the expression set, as CheckInvariants requires.
    Callback = nullptr;
    OptimizeLevel = level;
}

bool TFilter::Accepts(std::int32_t recordNumber) const {
    // Records count from 1, so numbers outside 1..bit count are rejected before the bitmap is
    // read: 0, or 11 on a 10-bit map, gives false.
    return recordNumber >= 1 && recordNumber <= Bitmap->GetNumOfBits() && Bitmap->IsBitSet(recordNumber);
}

void TFilter::RecordWritten(std::int32_t recordNumber, std::int32_t slots, bool accepted) {
    // Growing first gives an appended record a bit to set: record 11 with slots 11 on a 10-bit
    // map.
    if (Bitmap->GetNumOfBits() < slots) Bitmap->SetNumOfBits(slots);
    if (accepted)
        Bitmap->SetBit(recordNumber);
    else
        Bitmap->ClearBit(recordNumber);
}

void TFilter::RecordDeleted(std::int32_t recordNumber) {
    if (recordNumber >= 1 && recordNumber <= Bitmap->GetNumOfBits()) Bitmap->ClearBit(recordNumber);
}

void TFilter::CheckInvariants() const {
    const auto require = [](bool condition, const char* what) {
        if (!condition) throw std::logic_error(std::string("TFilter: ") + what);
    };
    // Holds exactly when the expression is null and the callback is set, or the reverse.
    require((Expression == nullptr) == static_cast<bool>(Callback), "neither or both of expression and callback");
    require(!OwnedExpression || OwnedExpression.get() == Expression, "the tree owned is not the expression");
    require(Expression != nullptr || OptimizeLevel == olNone, "a callback filter answered from an index");
    require(Expression == nullptr || Expression->OptimizeLevel == OptimizeLevel,
            "the filter's level is not its expression's");
}

}  // namespace strata
