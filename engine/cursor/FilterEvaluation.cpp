// Turning a filter into the bitmap of the records it accepts. Conditions an index answers
// become key intervals whose records are collected from the index without reading a record
// (from the complement when the interval holds more than half the table and the keys can be
// stepped byte-wise); NOT inverts, AND intersects (the better answered side first, the other
// one only on its result), OR unites; everything else scans the candidate records in slot
// order, past the record cache, and asks the evaluator or the callback.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/FilterEvaluator.h"
#include "engine/cursor/FilterKeyInterval.h"
#include "engine/cursor/KeyIntervalBitmap.h"
#include "engine/expressions/Expressions.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldTypeTraits.h"
#include "engine/format/FieldValues.h"
#include "engine/format/RecordLayout.h"
#include "engine/index/IndexIntervals.h"
#include "engine/table/DataTable.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace strata {

// Callback filters have no expression tree, so the whole filter is treated as one unanswered node.
// Under parent eoAND the scan only tests the candidate bits already set and clears the rejected
// ones. An expression filter starts at its root with the same parent, so an unanswered root
// narrows the candidates instead of scanning every slot.
bool TFilterEvaluator::Update(TFilter& filter) {
    if (filter.IsCallback()) {
        filter.SetOptimizeLevel(olNone);
        return NavigateNonIndexedRecords(filter.GetBitmap(), filter, nullptr, eoAND);
    }
    return EvaluateFilter(filter.GetBitmap(), *filter.GetExpression(), eoAND, filter);
}

// Routes a single record the way Update routes the bitmap, callback or expression tree, so the two
// agree on which records pass.
bool TFilterEvaluator::Accepts(const TFilter& filter, std::span<const std::uint8_t> record) {
    if (filter.IsCallback()) return EvaluateFilterForRecord(filter, nullptr, record);
    return AcceptsRecord(filter, *filter.GetExpression(), record);
}

// Follows the levels the analysis stored in each node, as EvaluateFilter does. An index condition
// whose index is no longer found falls back to the evaluator, just as the bitmap build falls back
// to a scan.
bool TFilterEvaluator::AcceptsRecord(const TFilter& filter, const TExpToken& node,
                                     std::span<const std::uint8_t> record) {
    if (node.OptimizeLevel == olNone) return EvaluateFilterForRecord(filter, &node, record);
    if (const std::optional<TIndexCondition> condition = AsIndexCondition(node)) {
        const std::optional<TConditionIndex> index = IndexFor(*condition);
        return index ? ConditionHolds(*index, *condition, record) : EvaluateFilterForRecord(filter, &node, record);
    }
    switch (node.Operator) {
        case eoNOT: return !AcceptsRecord(filter, *node.Left, record);
        // Unary plus and minus pass straight through to their operand, matching the bitmap build.
        case eoMINUS:
        case eoPLUS: return AcceptsRecord(filter, *node.Left, record);
        case eoAND: return AcceptsRecord(filter, *node.Left, record) && AcceptsRecord(filter, *node.Right, record);
        case eoOR: return AcceptsRecord(filter, *node.Left, record) || AcceptsRecord(filter, *node.Right, record);
        default: return true;  // as the bitmap passes every candidate for such a node
    }
}

// The record's own key is built from the index's key information and compared against the interval
// BuildIndexedBitmap would use for the same condition. For example, with IN (3, 7) a record keyed
// 7 falls inside the second interval [7, 7], so IN is true and NOTIN is false.
bool TFilterEvaluator::ConditionHolds(const TConditionIndex& index, const TIndexCondition& condition,
                                      std::span<const std::uint8_t> record) const {
    TKeyBuffer key;
    index.Keys.GetKeyValues(record, key);
    const std::uint16_t keySize = index.Keys.GetKeySize();
    // EffectiveOperator first turns an equality with a null or missing constant into a blank test.
    // <> is then tested as the equality's interval and negated, as BuildIndexedBitmap inverts the
    // equality's bitmap.
    const auto inside = [&](TExpOperator op, const TExpToken* constant, const TExpToken* upper) {
        op = EffectiveOperator(op, constant);
        const TKeyInterval interval = BuildRangeFromConstant(op == eoNE ? eoEQ : op, index.Keys, Cursor.Format,
                                                             index.Field, constant, condition.PartialLength, upper);
        // An empty interval holds no key, so holds is false, and under <> that makes the condition
        // true.
        const bool holds = !interval.Empty && index.Keys.CompareKeys(key.data(), interval.Low.data(), keySize) >= 0 &&
                           index.Keys.CompareKeys(key.data(), interval.High.data(), keySize) <= 0;
        return op == eoNE ? !holds : holds;
    };
    const TExpOperator op = condition.Operator;
    if (op == eoIN || op == eoNOTIN) {
        const bool any = std::any_of(condition.Constants.begin(), condition.Constants.end(),
                                     [&](const TExpToken* value) { return inside(eoEQ, value, nullptr); });
        return op == eoIN ? any : !any;
    }
    if (op == eoBETWEEN || op == eoNOTBETWEEN) {
        // AsIndexCondition accepts BETWEEN only with exactly two constants, so both indexes exist
        // here.
        const bool between = inside(eoBETWEEN, condition.Constants[0], condition.Constants[1]);
        return op == eoBETWEEN ? between : !between;
    }
    // A blank test carries no constant; nullptr makes BuildRangeFromConstant use the null key
    // value.
    return inside(op, condition.Constants.empty() ? nullptr : condition.Constants[0], nullptr);
}

// On entry the bitmap holds the candidates, and on return it holds the accepted records. False
// travels up unchanged whenever a page or record fetch found the table changed.
bool TFilterEvaluator::EvaluateFilter(TRecordsBitmap& bitmap, TExpToken& node, TExpOperator parent,
                                      const TFilter& filter) {
    if (bitmap.GetNumOfBits() == 0) return true;
    if (node.OptimizeLevel == olNone) return NavigateNonIndexedRecords(bitmap, filter, &node, parent);
    if (const std::optional<TIndexCondition> condition = AsIndexCondition(node)) {
        // The index the analysis found may have gone with a restructure since.
        const std::optional<TConditionIndex> index = IndexFor(*condition);
        // The bitmap is still the parent's candidates here, so the fallback scan narrows it under
        // AND exactly as an olNone node would.
        if (!index) return NavigateNonIndexedRecords(bitmap, filter, &node, parent);
        return EvaluateIndexCondition(bitmap, *index, *condition, filter.GetAllowCounting());
    }
    switch (node.Operator) {
        case eoNOT: {
            // The child is evaluated under eoNOT, so a scan looks at every slot rather than only
            // the candidates, and the result is then inverted.
            if (!EvaluateFilter(bitmap, *node.Left, eoNOT, filter)) return false;
            bitmap.NotBits();
            return true;
        }
        case eoMINUS:
        case eoPLUS:
            return EvaluateFilter(bitmap, *node.Left, node.Operator, filter);
        // The left side works on a copy of the candidates. The right side then starts from the
        // left's result, so a scan only visits records the left accepted. The final AND is needed
        // because an index condition overwrites the bitmap whatever it held. Example: candidates
        // {1,2,3,4}, left accepts {2,3}, right's index gives {3,5}, result {3}.
        case eoAND: {
            TPooledRecordsBitmap left;
            left->Assign(bitmap);
            if (!EvaluateFilter(*left, *node.Left, eoAND, filter)) return false;
            bitmap.Assign(*left);
            if (!EvaluateFilter(bitmap, *node.Right, eoAND, filter)) return false;
            bitmap.AndBits(*left);
            return true;
        }
        // The left side works on a copy of the candidates, while the right side starts from every
        // bit set, since a scan under eoOR sets all bits anyway. The union of the two is the
        // result.
        case eoOR: {
            TPooledRecordsBitmap left;
            left->Assign(bitmap);
            if (!EvaluateFilter(*left, *node.Left, eoOR, filter)) return false;
            bitmap.SetBits();
            if (!EvaluateFilter(bitmap, *node.Right, eoOR, filter)) return false;
            bitmap.OrBits(*left);
            return true;
        }
        default:
            // A bare boolean field or function at the root: it passes every candidate here.
            return true;
    }
}

bool TFilterEvaluator::EvaluateIndexCondition(TRecordsBitmap& bitmap, const TConditionIndex& index,
                                              const TIndexCondition& condition, bool allowCounting) {
    const TExpOperator op = condition.Operator;
    const std::uint16_t partial = condition.PartialLength;
    if (op == eoIN || op == eoNOTIN) {
        // Each constant's equality bitmap is built in this pooled bitmap, sized like the target,
        // and OR-ed into a target emptied first. For example, IN (1, 2) yields the keys equal to 1
        // united with the keys equal to 2, and NOTIN inverts that union.
        TPooledRecordsBitmap value;
        value->SetNumOfBits(bitmap.GetNumOfBits());
        bitmap.ClearBits();
        for (const TExpToken* constant : condition.Constants) {
            if (!BuildIndexedBitmap(*value, index, eoEQ, constant, partial, nullptr, allowCounting)) return false;
            bitmap.OrBits(*value);
        }
        if (op == eoNOTIN) bitmap.NotBits();
        return true;
    }
    if (op == eoBETWEEN || op == eoNOTBETWEEN) {
        // The bounds come as written; BuildRangeFromConstant takes the first as the low key and
        // the second as the high key.
        if (!BuildIndexedBitmap(bitmap, index, eoBETWEEN, condition.Constants[0], partial, condition.Constants[1],
                                allowCounting))
            return false;
        if (op == eoNOTBETWEEN) bitmap.NotBits();
        return true;
    }
    const TExpToken* constant = condition.Constants.empty() ? nullptr : condition.Constants[0];
    return BuildIndexedBitmap(bitmap, index, op, constant, partial, nullptr, allowCounting);
}

bool TFilterEvaluator::BuildIndexedBitmap(TRecordsBitmap& bitmap, const TConditionIndex& index, TExpOperator op,
                                          const TExpToken* constant, std::uint16_t partialLength,
                                          const TExpToken* upper, bool allowCounting) {
    // Turns = null into ISBLANK and <> null into NOTBLANK before the interval is built.
    op = EffectiveOperator(op, constant);
    // <> is the records that are not equal: the equality's keys, inverted.
    const bool inverted = op == eoNE;
    const TKeyInterval interval = BuildRangeFromConstant(inverted ? eoEQ : op, index.Keys, Cursor.Format, index.Field,
                                                         constant, partialLength, upper);
    TIndexFile& file = Cursor.Table->GetIndexFile();
    TCursorIndexPath path(Cursor.FileReads, index.Slot);
    // An interval stepped past the end of the key space selects nothing.
    if (interval.Empty) {
        bitmap.ClearBits();
    } else if (allowCounting && Cursor.Format.GetLanguageID() == 0) {
        bool changed = false;
        const std::int32_t count = CountIndexedRecords(file, path, interval.Low.data(), interval.High.data(), changed);
        if (changed) return false;
        if (!CollectCheaperKeyInterval(file, path, index.Keys, interval.Low, interval.High, count,
                                       Cursor.GetActualRecordCount(), true, bitmap))
            return false;
    } else if (!CollectKeyInterval(file, path, interval.Low, interval.High, bitmap)) {
        return false;
    }
    // For <> the equality's records are collected and then inverted. For example, if = 5 selects
    // slots {2, 9}, every other bit becomes set.
    if (inverted) bitmap.NotBits();
    return true;
}

bool TFilterEvaluator::NavigateNonIndexedRecords(TRecordsBitmap& bitmap, const TFilter& filter, const TExpToken* node,
                                                 TExpOperator parent) {
    // Under AND the set bits are the candidates to narrow. Under any other parent every bit is set
    // first, so every slot is scanned and a bit cleared behind the scan does not disturb it.
    const bool narrowing = parent == eoAND;
    if (!narrowing) bitmap.SetBits();
    // The set bits are the slots to look at (every slot when not narrowing); a bit cleared
    // behind the scan does not disturb it.
    return Cursor.Table->ScanRecords(Cursor.FileReads, &bitmap,
                                     [&](std::int32_t recordNumber, std::span<const std::uint8_t> record) {
                                         // Counts every record image the filter scan reads.
                                         ++Cursor.FilterRecordReads;
                                         if (ReadRecordHeader(record).Deleted != 0) {
                                             // A deleted slot is cleared only when narrowing;
                                             // under other parents its bit stays set.
                                             if (narrowing) bitmap.ClearBit(recordNumber);
                                         } else if (!EvaluateFilterForRecord(filter, node, record)) {
                                             bitmap.ClearBit(recordNumber);
                                         }
                                         return false;
                                     });
}

bool TFilterEvaluator::EvaluateFilterForRecord(const TFilter& filter, const TExpToken* node,
                                               std::span<const std::uint8_t> record) {
    // A callback gets the cursor and the raw record image and decides alone. An expression node is
    // first offered to JudgeTextComparisons through TextReader, with the cursor's language and
    // sort IDs. Only when that gives no verdict is the whole node evaluated with FieldProvider.
    if (filter.IsCallback()) return filter.GetCallback()(Cursor, record);
    const TExpressionLocale locale{Cursor.GetLanguageID(), Cursor.GetSortID()};
    if (const std::optional<bool> judged = JudgeTextComparisons(*node, record, TextReader, locale)) return *judged;
    return EvaluatesToTrue(*node, record, FieldProvider, locale);
}

const TFieldDefinition& TFilterEvaluator::DefinitionOf(const TExpToken& field) const {
    // The cursor's copy: the table's definitions in their order, looked up without a copy per
    // field of every record.
    return Cursor.Format.GetFieldDefinitionByPos(static_cast<std::uint16_t>(field.FieldNumber));
}

const char* TFilterEvaluator::TextOf(std::span<const std::uint8_t> record, const TFieldDefinition& definition) {
    // A null field yields nullptr, which callers treat as null.
    if (!GetFieldHasValue(record, definition)) return nullptr;
    const std::span<const std::uint8_t> bytes = GetFieldValueBytes(record, definition);
    // Bytes holding a zero are already terminated and are returned in place. Otherwise they are
    // copied into TextCopy, whose c_str adds the terminator. A pointer returned from an earlier
    // call into TextCopy is overwritten by the next such copy.
    if (std::memchr(bytes.data(), 0, bytes.size()) == nullptr) {
        TextCopy.assign(bytes.begin(), bytes.end());
        return TextCopy.c_str();
    }
    return reinterpret_cast<const char*>(bytes.data());
}

void TFilterEvaluator::EvaluateFilterFieldData(std::span<const std::uint8_t> record, TExpToken& field) {
    const TFieldDefinition& definition = DefinitionOf(field);
    // BLOB fields are read through the cursor's BLOB calls, not from the record's bytes.
    if (IsBlobField(definition)) return ReadBlobField(record, definition, field);
    if (FieldTypeTraits(definition.DataType).Form == TValueForm::Text) {
        // Only the characters and their terminator: the evaluator reads a string no further.
        const char* text = TextOf(record, definition);
        field.IsNull = text == nullptr;
        // A null text yields an empty value holding just the terminator, with IsNull set.
        const std::string_view characters = text == nullptr ? "" : text;
        field.Value.assign(characters.begin(), characters.end());
        field.Value.push_back(0);
        return;
    }
    // Non-text values get a zeroed buffer of the field's physical size for GetField to fill.
    field.Value.assign(definition.PhysicalSize, 0);
    bool isNull = true;
    Cursor.Format.GetField(definition, record, isNull, field.Value);
    field.IsNull = isNull;
}

void TFilterEvaluator::ReadBlobField(std::span<const std::uint8_t> record, const TFieldDefinition& definition,
                                     TExpToken& field) {
    bool isNull = true;
    Cursor.Format.GetField(definition, record, isNull, {});
    field.IsNull = isNull;
    // A null BLOB leaves the value as one zero byte, an empty terminated value.
    field.Value.assign(1, 0);
    if (isNull) return;
    // The BLOB is opened on a copy: the handle goes into the image's field slot.
    std::vector<std::uint8_t> image(record.begin(), record.end());
    const std::uint16_t number = definition.FieldNumber;
    const auto check = [this](TErrorCode code) {
        if (code != STRATA_NONE) Cursor.RaiseCursorError(code);
    };
    // The free is registered only after the open has returned, so a failed open never reaches it.
    // A size or read failure still passes through the raise in check.
    check(Cursor.OpenBlob(number, image, true, bmRead, true));
    TRunAtExit release([this, number, &image] { Cursor.FreeBlob(number, image, true, true); });
    std::uint32_t size = 0;
    check(Cursor.GetBlobSize(number, image, true, size));
    // One extra zero byte follows the BLOB's bytes, and DataSize counts it. For example, a 10-byte
    // BLOB gives an 11-byte value with DataSize 11, of which the first 10 bytes are read.
    field.Value.assign(static_cast<std::size_t>(size) + 1, 0);
    field.DataSize = static_cast<std::int32_t>(size) + 1;
    std::uint32_t read = 0;
    if (size > 0) check(Cursor.GetBlob(number, image, true, read, std::span(field.Value).first(size), 0));
}

}  // namespace strata
