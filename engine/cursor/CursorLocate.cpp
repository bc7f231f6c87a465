// Locate: the first record in the cursor's order whose fields hold the given values. Through
// the selected index when its first key fields are the located ones in that order and compare
// strings by the locate's case rule (a key search; a partial value only on the last, string
// field); otherwise through a temporary filter of equality comparisons: answered by an index in
// full, it is activated and its first record taken; else the records are judged in order up to
// the first one it accepts (in physical order scanned from the file). Either way other active filters still hold, and a
// locate that finds nothing leaves the cursor where it was.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/FilterEvaluator.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldLiterals.h"
#include "engine/format/RecordLayout.h"
#include "support/FieldTypes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace strata {

namespace {

// A located value as the comparison takes it.
struct TLocateValue {
    std::string Text;  // a partial string's trailing '*' dropped; empty for null
    std::uint16_t PartialLength = 0;
};

TLocateValue PrepareValue(const TFieldDefinition& field, const TLocateField& located, const TLocateOptions& options) {
    TLocateValue value{located.Value.value_or(std::string{}), 0};
    const bool partial = options.PartialKey && field.DataType == dtString;
    if (partial && !value.Text.empty() && value.Text.back() == '*') value.Text.pop_back();
    if (partial) value.PartialLength = static_cast<std::uint16_t>(std::min<std::size_t>(value.Text.size(), field.Size));
    return value;
}

TExpTokenPtr NewNode(TExpNodeClass nodeClass, TExpOperator op) {
    TExpTokenPtr node = GetNewExpTokenInstance();
    node->NodeClass = nodeClass;
    node->Operator = op;
    return node;
}

TExpTokenPtr NewBooleanNode(TExpNodeClass nodeClass, TExpOperator op, TExpTokenPtr left, TExpTokenPtr right) {
    TExpTokenPtr node = NewNode(nodeClass, op);
    node->DataType = dtBoolean;
    node->DataSize = sizeof(std::int16_t);  // a boolean value is 16 bits
    node->Left = std::move(left);
    node->Right = std::move(right);
    return node;
}

}  // namespace

void TDataCursor::PutLocateValue(std::span<std::uint8_t> image, const TFieldDefinition& field,
                                 const std::string& text) const {
    if (text.empty()) return Format.PutField(field, image, false, {});
    const std::optional<TFieldLiteralValue> value = ParseFieldLiteral(field.DataType, text, LocalLiteralNow());
    if (!value)
        RaiseFilterError("'" + text + "' is not a valid value for the field '" + field.FieldName.Get() + "'");
    PutFieldLiteralValue(image, field, Format.GetLanguageID(), Format.GetSortID(), *value);
}

TExpTokenPtr TDataCursor::BuildLocateTree(std::span<const TLocateField> fields, const TLocateOptions& options) const {
    TExpTokenPtr root;
    std::vector<std::uint8_t> image(Format.GetRecordSize());
    for (const TLocateField& located : fields) {
        const TFieldDefinition& definition = GetFieldDefinition(located.FieldNumber);
        const TLocateValue value = PrepareValue(definition, located, options);

        TExpTokenPtr field = NewNode(enFIELD, eoFIELD);
        field->Text = field->FieldName = definition.FieldName.Get();
        field->FieldNumber = static_cast<std::int16_t>(definition.FieldNumber);
        field->DataType = definition.DataType;
        field->SubType = definition.SubType;
        field->DataSize = definition.PhysicalSize;

        TExpTokenPtr constant = NewNode(enCONST, eoCONST);
        constant->Text = value.Text;
        constant->DataType = definition.DataType;
        constant->SubType = definition.SubType;
        constant->IsNull = value.Text.empty();
        if (IsBlobField(definition)) {
            // A memo compares as its text; the record holds only a reference.
            constant->Value.assign(value.Text.begin(), value.Text.end());
            constant->Value.push_back(0);
        } else {
            Format.ClearRecord(image);
            PutLocateValue(image, definition, value.Text);
            constant->Value.assign(definition.PhysicalSize, 0);
            Format.GetField(definition, image, constant->IsNull, constant->Value);
        }
        if (definition.DataType == dtString || IsBlobField(definition)) {
            const auto end = std::find(constant->Value.begin(), constant->Value.end(), std::uint8_t{0});
            constant->Value.resize(static_cast<std::size_t>(end - constant->Value.begin()) + 1, 0);
        }
        constant->DataSize = static_cast<std::int32_t>(constant->Value.size());

        TExpTokenPtr comparison = NewBooleanNode(enCOMPARE, eoEQ, std::move(field), std::move(constant));
        comparison->Text = "=";
        comparison->CaseInsensitive = options.CaseInsensitive;
        comparison->PartialLength = value.PartialLength;
        root = root ? NewBooleanNode(enBINARY, eoAND, std::move(root), std::move(comparison)) : std::move(comparison);
    }
    return root;
}

bool TDataCursor::Locate(std::span<const TLocateField> fields, const TLocateOptions& options) {
    TCursorReadScope scope(*this);
    const TCursorPosition start = Position;
    const TBookmark bookmark = GetCurrentBookmark();
    const bool found = CanLocateThroughIndex(fields, options) ? LocateThroughIndex(fields, options)
                                                              : LocateThroughFilter(fields, options);
    if (!found) {
        // Back where the locate started.
        Position.AtBOF = start.AtBOF;
        Position.AtEOF = start.AtEOF;
        InternalSetToBookmark(bookmark, start.AtBOF || start.AtEOF);
    }
    return found;
}

bool TDataCursor::CanLocateThroughIndex(std::span<const TLocateField> fields, const TLocateOptions& options) const {
    if (!IsOpen || GetIsPhysicalNavigation() || fields.empty() || fields.size() > Keys.GetKeyFieldCount()) return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TFieldDefinition& definition = GetFieldDefinition(fields[i].FieldNumber);
        if (Keys.GetKeyFields()[i].FieldNumber != definition.FieldNumber) return false;
        if (definition.DataType != dtString) continue;
        if (Keys.GetCaseInsensitive() != options.CaseInsensitive) return false;
        // A key search takes a prefix of its last field only.
        const bool last = i + 1 == fields.size();
        if (!last && PrepareValue(definition, fields[i], options).PartialLength > 0) return false;
    }
    return true;
}

bool TDataCursor::LocateThroughIndex(std::span<const TLocateField> fields, const TLocateOptions& options) {
    std::vector<std::uint8_t> image(Format.GetRecordSize());
    Format.ClearRecord(image);
    std::uint16_t partialLength = 0;
    for (const TLocateField& located : fields) {
        const TFieldDefinition& definition = GetFieldDefinition(located.FieldNumber);
        const TLocateValue value = PrepareValue(definition, located, options);
        PutLocateValue(image, definition, value.Text);
        partialLength = value.PartialLength;
    }
    const auto fieldCount = static_cast<std::uint8_t>(partialLength > 0 ? fields.size() - 1 : fields.size());
    return Find(false, image, fieldCount, false, partialLength);
}

bool TDataCursor::LocateThroughFilter(std::span<const TLocateField> fields, const TLocateOptions& options) {
    TExpTokenPtr tree = BuildLocateTree(fields, options);
    const TFilterHandle filter = AddFilter(std::move(tree), TFilterOptions{});
    // Answered by an index in full, the filter's bitmap costs no record: activated, its first
    // record is the one.
    const auto firstOfActivated = [&] {
        ActivateFilter(filter);
        SetToBegin();
        return GetNextRecord() == STRATA_NONE;
    };
    // Otherwise the cursor walks its order, each record judged by the rules the bitmap is built
    // by, up to the first one accepted: the same record, without evaluating the rest of the
    // table (a search while typing mostly stops early).
    TFilterEvaluator evaluator(*this);
    const auto firstWalked = [&] {
        std::vector<std::uint8_t> record(Format.GetRecordSize());
        SetToBegin();
        while (GetNextRecord(record) == STRATA_NONE) {
            ++FilterRecordReads;
            if (evaluator.Accepts(*filter, record)) return true;
        }
        return false;
    };
    // In physical order the visible slots are scanned straight from the file, past the record
    // cache; a table found changed meanwhile is walked the general way.
    const auto firstScanned = [&] {
        CheckForChangeDetection();
        std::int32_t found = 0;
        const bool scanned = Table->ScanRecords(
            FileReads, &Visible.GetVisible(), [&](std::int32_t recordNumber, std::span<const std::uint8_t> record) {
                ++FilterRecordReads;
                if (ReadRecordHeader(record).Deleted != 0 || !evaluator.Accepts(*filter, record)) return false;
                found = recordNumber;
                return true;
            });
        if (scanned && found == 0) return false;
        if (scanned) {
            Order->GotoRecord(found, {});
            RefreshCurrentRecord(true);
            if (GetPhysicalRecordNumber() == found && !Position.AtBOF && !Position.AtEOF) return true;
        }
        return firstWalked();
    };
    const auto firstAccepted = [&] { return GetIsPhysicalNavigation() ? firstScanned() : firstWalked(); };
    bool found = false;
    try {
        found = filter->GetOptimizeLevel() == olFull ? firstOfActivated() : firstAccepted();
    } catch (...) {
        try {
            DropFilter(filter);
        } catch (...) {  // the locate's failure is the one to report
        }
        throw;
    }
    // The cursor stays on the record found: dropping the filter keeps the current record.
    DropFilter(filter);
    return found;
}

}  // namespace strata
