// TFilterEvaluator: a cursor's work on its filters' conditions. The analysis
// (FilterAnalysis.cpp) finds how much of an expression the table's indexes answer and writes
// the level into each node it looks at; the evaluation (FilterEvaluation.cpp) turns a filter
// into the bitmap of the records it accepts: key intervals for the conditions an index
// answers, reading no record, and the expression evaluator (or the callback) on every
// candidate record for the rest.
//
// An index is read through its own key information and the cursor's file reads: the cursor's
// selected index and position are never switched, so there is nothing to restore. A page or
// record fetch that finds the table changed (the cursor's read lock absorbed the change)
// makes the evaluation answer false; the cursor's refresh then starts over.
//
// Holds nothing but the cursor it works for and the field readers it gives the evaluator; made
// for each piece of work.
#pragma once

#include "engine/cursor/Filter.h"
#include "engine/cursor/FilterTree.h"
#include "engine/expressions/Expressions.h"
#include "engine/format/DataFileLayout.h"
#include "engine/format/IndexKeys.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace strata {

class TDataCursor;
class TRecordsBitmap;

class TFilterEvaluator {
public:
    explicit TFilterEvaluator(TDataCursor& cursor) : Cursor(cursor) {}
    TFilterEvaluator(const TFilterEvaluator&) = delete;  // its field reader points at it
    TFilterEvaluator& operator=(const TFilterEvaluator&) = delete;

    // --- Analysis (FilterAnalysis.cpp) ---
    // The level of `node` under `parent` (eoNOTDEFINED at the root), stored in the node. An
    // AND whose right side is the better answered one has its sides exchanged, so that the
    // evaluation narrows the candidates by the index first.
    TOptimizeLevel GetExpressionOptimizeLevel(TExpOperator parent, TExpToken& node, bool allowCounting);
    // The first index, the primary one first, whose first key field is the field (physical
    // number) and, for a string field, whose case rule is the one asked for (any with
    // anyCase); nothing when none.
    std::optional<std::uint8_t> FindIndexForField(std::uint16_t fieldNumber, bool caseInsensitive, bool anyCase) const;

    // --- Evaluation (FilterEvaluation.cpp) ---
    // Narrows the filter's bitmap, holding its candidates, to the records it accepts (records
    // outside the candidates may come out set; the visible set's intersection drops them).
    // False when the table changed meanwhile.
    bool Update(TFilter& filter);
    // Whether the filter accepts the record image, by the rules its bitmap was built by: a
    // condition an index answers holds when the record's key lies in its interval (the order
    // of the index's keys may differ from the evaluator's string order), the rest by the
    // evaluator; so that a record patched in after a write is the one a rebuild would take.
    bool Accepts(const TFilter& filter, std::span<const std::uint8_t> record);

private:
    // The index that answers a condition, with what building its key intervals needs.
    struct TConditionIndex {
        std::uint8_t Slot = 0;
        TIndexKeys Keys;
        TFieldDefinition Field;
    };
    std::optional<TConditionIndex> IndexFor(const TIndexCondition& condition) const;

    TOptimizeLevel AnalyseNode(TExpOperator parent, TExpToken& node, bool allowCounting);
    TOptimizeLevel IndexConditionLevel(TExpOperator parent, const TIndexCondition& condition, bool allowCounting);
    // Keys the condition `op` with this constant (and upper bound) selects; counted again
    // until no change of the table interrupts the count.
    std::int32_t GetOptimizationCount(const TConditionIndex& index, TExpOperator op, const TExpToken* constant,
                                      std::uint16_t partialLength, const TExpToken* upper);

    bool EvaluateFilter(TRecordsBitmap& bitmap, TExpToken& node, TExpOperator parent, const TFilter& filter);
    bool EvaluateIndexCondition(TRecordsBitmap& bitmap, const TConditionIndex& index, const TIndexCondition& condition,
                                bool allowCounting);
    // The records whose keys meet `op` with the constant (and upper bound) set in `bitmap`,
    // whatever it held.
    bool BuildIndexedBitmap(TRecordsBitmap& bitmap, const TConditionIndex& index, TExpOperator op,
                            const TExpToken* constant, std::uint16_t partialLength, const TExpToken* upper,
                            bool allowCounting);
    // Record by record: under AND the set bits are the candidates and lose the rejected
    // records; under any other parent every slot is looked at and only the live rejected
    // ones are cleared.
    bool NavigateNonIndexedRecords(TRecordsBitmap& bitmap, const TFilter& filter, const TExpToken* node,
                                   TExpOperator parent);
    bool EvaluateFilterForRecord(const TFilter& filter, const TExpToken* node, std::span<const std::uint8_t> record);
    // Accepts for one node of an expression filter.
    bool AcceptsRecord(const TFilter& filter, const TExpToken& node, std::span<const std::uint8_t> record);
    // Whether the record's key in the condition's index lies in the condition's interval(s).
    bool ConditionHolds(const TConditionIndex& index, const TIndexCondition& condition,
                        std::span<const std::uint8_t> record) const;
    // The definition of a field node's field.
    const TFieldDefinition& DefinitionOf(const TExpToken& field) const;
    // A string field's terminated characters on the record (in TextCopy when the record
    // holds them without a terminator); nullptr for null.
    const char* TextOf(std::span<const std::uint8_t> record, const TFieldDefinition& definition);
    // A field node's value and null flag from the record; a BLOB field's whole BLOB.
    void EvaluateFilterFieldData(std::span<const std::uint8_t> record, TExpToken& field);
    void ReadBlobField(std::span<const std::uint8_t> record, const TFieldDefinition& definition, TExpToken& field);

    TDataCursor& Cursor;
    const TFieldProvider FieldProvider = [this](std::span<const std::uint8_t> record, TExpToken& field) {
        EvaluateFilterFieldData(record, field);
    };
    const TFieldTextReader TextReader = [this](std::span<const std::uint8_t> record, const TExpToken& field) {
        return TextOf(record, DefinitionOf(field));
    };
    // A string field's characters when the record holds them without a terminator (a damaged
    // slot).
    std::string TextCopy;
};

}  // namespace strata
