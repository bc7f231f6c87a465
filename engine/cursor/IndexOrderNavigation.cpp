// The cursor's navigation steps in index order. The walk itself is TIndexNavigation's, on the
// cursor's IndexPosition; the cursor adds its scope (range bounds, and its visible records
// while a filter decides visibility), checks that there is something to show, and keeps its
// own ordinal and crack flags in step with the position's.
#include "engine/cursor/DataCursor.h"
#include "engine/index/IndexNavigation.h"
#include "engine/index/IndexPosition.h"
#include "engine/table/DataTable.h"

#include <algorithm>

namespace strata {

TIndexScope TDataCursor::GetIndexScope() const {
    TIndexScope scope;
    if (RangeActive) {
        scope.RangeBegin = RangeBegin.data();
        scope.RangeEnd = RangeEnd.data();
    }
    if (BitmapNavigation) scope.Visible = &Visible.GetVisible();
    return scope;
}

void TDataCursor::MoveInIndexOrder(const std::function<void(TIndexNavigation&, TIndexPosition&)>& move) {
    TIndexPosition& position = *IndexPosition;
    position.AtBOF = AtBOF;
    position.AtEOF = AtEOF;
    TCursorIndexPath path(*this, IndexPos);
    TIndexNavigation navigation(Table->GetIndexFile(), path, GetIndexScope());
    move(navigation, position);
    AtBOF = position.AtBOF;
    AtEOF = position.AtEOF;
    LogicalRecordNumber = position.LogicalRecordNumber;
    PhysicalRecordNumber = 0;
}

void TDataCursor::GotoFirstKey() {
    MoveInIndexOrder([](TIndexNavigation& navigation, TIndexPosition& position) {
        navigation.GotoFirstIndexPosition(position);
    });
}

void TDataCursor::GotoLastKey() {
    MoveInIndexOrder([](TIndexNavigation& navigation, TIndexPosition& position) {
        navigation.GotoLastIndexPosition(position);
    });
}

void TDataCursor::SkipKeys(std::int32_t count) {
    MoveInIndexOrder([count](TIndexNavigation& navigation, TIndexPosition& position) {
        navigation.SkipIndexKeys(position, count);
    });
}

void TDataCursor::GotoKeyOrdinal(std::int32_t logicalNumber) {
    const std::int32_t rangeFirst = RangeFirst;
    const std::int32_t rangeLast = RangeLast;
    MoveInIndexOrder([rangeFirst, rangeLast, logicalNumber](TIndexNavigation& navigation, TIndexPosition& position) {
        navigation.GotoLogicalRecordNumber(position, rangeFirst, rangeLast, logicalNumber);
    });
}

std::int32_t TDataCursor::CountSequentialKeys(std::int32_t maximum, bool forward) const {
    std::int32_t lastRecordNumber = 0;
    return std::max(TIndexNavigation::CountSequentialRecords(*IndexPosition, maximum, forward, lastRecordNumber), 1);
}

}  // namespace strata
