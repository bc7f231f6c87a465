// How much of a filter expression the table's indexes answer. A condition on a field that
// some index begins with is answered in full from that index's keys; inside AND, OR and NOT
// only when it would not select nearly the whole table (the 90 % rule, under counting: then
// walking its keys costs more than reading the records it leaves out). AND is answered in
// part when one side is; OR only when both sides are.
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/FilterEvaluator.h"
#include "engine/cursor/FilterKeyInterval.h"
#include "engine/index/IndexIntervals.h"
#include "engine/table/DataTable.h"
#include "support/FieldTypes.h"

#include <utility>

namespace strata {

namespace {

// A condition selecting more than this share of the live records inside AND, OR or NOT is
// read record by record instead: its key walk would visit nearly every key.
constexpr double CountingLimitShare = 0.9;

}  // namespace

TOptimizeLevel TFilterEvaluator::GetExpressionOptimizeLevel(TExpOperator parent, TExpToken& node, bool allowCounting) {
    // A query's result set has no indexes of its own to answer from.
    const bool resultSet = Cursor.IsResultSet && !Cursor.IsSourceTable;
    node.OptimizeLevel = resultSet ? olNone : AnalyseNode(parent, node, allowCounting);
    return node.OptimizeLevel;
}

TOptimizeLevel TFilterEvaluator::AnalyseNode(TExpOperator parent, TExpToken& node, bool allowCounting) {
    if (const std::optional<TIndexCondition> condition = AsIndexCondition(node))
        return IndexConditionLevel(parent, *condition, allowCounting);
    const bool passesThrough = node.Operator == eoNOT || node.Operator == eoMINUS || node.Operator == eoPLUS;
    if (node.NodeClass == enUNARY && passesThrough && node.Left)
        return GetExpressionOptimizeLevel(node.Operator, *node.Left, allowCounting);
    if (node.NodeClass != enBINARY || !node.Left || !node.Right) return olNone;
    if (node.Operator == eoAND) {
        const TOptimizeLevel left = GetExpressionOptimizeLevel(eoAND, *node.Left, allowCounting);
        const TOptimizeLevel right = GetExpressionOptimizeLevel(eoAND, *node.Right, allowCounting);
        if (left == olFull && right == olFull) return olFull;
        if (left == olNone && right == olNone) return olNone;
        if (right > left) std::swap(node.Left, node.Right);
        return olPartial;
    }
    if (node.Operator == eoOR) {
        const TOptimizeLevel left = GetExpressionOptimizeLevel(eoOR, *node.Left, allowCounting);
        const TOptimizeLevel right = GetExpressionOptimizeLevel(eoOR, *node.Right, allowCounting);
        return left == olFull && right == olFull ? olFull : olNone;
    }
    return olNone;
}

TOptimizeLevel TFilterEvaluator::IndexConditionLevel(TExpOperator parent, const TIndexCondition& condition,
                                                     bool allowCounting) {
    const std::optional<TConditionIndex> index = IndexFor(condition);
    if (!index) return olNone;
    if (parent == eoNOTDEFINED || !allowCounting) return olFull;
    const auto limit = static_cast<std::int32_t>(CountingLimitShare * Cursor.GetActualRecordCount());
    const auto within = [&](TExpOperator op, const TExpToken* constant, const TExpToken* upper) {
        return GetOptimizationCount(*index, op, constant, condition.PartialLength, upper) <= limit;
    };
    const TExpOperator op = condition.Operator;
    if (op == eoIN || op == eoNOTIN) {
        for (const TExpToken* value : condition.Constants)
            if (!within(eoEQ, value, nullptr)) return olNone;
        return olFull;
    }
    if (op == eoBETWEEN || op == eoNOTBETWEEN)
        return within(eoBETWEEN, condition.Constants[0], condition.Constants[1]) ? olFull : olNone;
    return within(op, condition.Constants.empty() ? nullptr : condition.Constants[0], nullptr) ? olFull : olNone;
}

std::optional<std::uint8_t> TFilterEvaluator::FindIndexForField(std::uint16_t fieldNumber, bool caseInsensitive,
                                                                bool anyCase) const {
    const TIndexFile& file = Cursor.Table->GetIndexFile();
    const bool stringField = Cursor.Format.GetPhysicalFieldDefinition(fieldNumber).DataType == dtString;
    for (int slot = file.GetNoPrimaryIndex() ? 1 : 0; slot <= file.GetIndexCount(); ++slot) {
        const TIndexDefinition definition = file.GetIndexDefinition(static_cast<std::uint8_t>(slot));
        if (definition.KeyFieldCount == 0 || definition.KeyFields[0] != fieldNumber) continue;
        // A field descending inside an ascending index orders against its key bytes; the
        // interval arithmetic does not follow it there.
        if (definition.DescendingFields[0] != 0 && definition.Descending == 0) continue;
        if (stringField && !anyCase && (definition.CaseInsensitive != 0) != caseInsensitive) continue;
        return static_cast<std::uint8_t>(slot);
    }
    return std::nullopt;
}

std::optional<TFilterEvaluator::TConditionIndex> TFilterEvaluator::IndexFor(const TIndexCondition& condition) const {
    const std::uint16_t fieldNumber = static_cast<std::uint16_t>(condition.Field->FieldNumber);
    if (fieldNumber == 0 || fieldNumber > Cursor.Format.GetFieldCount()) return std::nullopt;
    const std::optional<std::uint8_t> slot = FindIndexForField(fieldNumber, condition.CaseInsensitive, condition.AnyCase);
    if (!slot) return std::nullopt;
    TConditionIndex index{*slot, Cursor.LoadIndexKeys(*slot), Cursor.Format.GetPhysicalFieldDefinition(fieldNumber)};
    for (const TExpToken* constant : condition.Constants)
        if (!KeyCanHold(index.Field, *constant)) return std::nullopt;
    return index;
}

std::int32_t TFilterEvaluator::GetOptimizationCount(const TConditionIndex& index, TExpOperator op,
                                                    const TExpToken* constant, std::uint16_t partialLength,
                                                    const TExpToken* upper) {
    const TKeyInterval interval = BuildRangeFromConstant(EffectiveOperator(op, constant), index.Keys, Cursor.Format,
                                                         index.Field, constant, partialLength, upper);
    if (interval.Empty) return 0;
    for (;;) {
        TCursorIndexPath path(Cursor.FileReads, index.Slot);
        bool changed = false;
        const std::int32_t count =
            CountIndexedRecords(Cursor.Table->GetIndexFile(), path, interval.Low.data(), interval.High.data(), changed);
        if (!changed) return count;
    }
}

}  // namespace strata
