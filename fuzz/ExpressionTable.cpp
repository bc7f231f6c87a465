/*
 * Builds a table's field definitions and record size once, in the constructor, and the other
 * methods read them without changing them. PrepareFilter runs a filter text through parsing, field
 * checks and preparation. Resolver, Provider and TextReader hand back closures that capture this
 * table, so the table must outlive every closure taken from it. Memo values come from MemoTexts,
 * which SetMemo fills, and never from the record bytes.
 */
#include "fuzz/ExpressionTable.h"

#include "engine/format/FieldSubTypes.h"
#include "engine/format/FieldValues.h"
#include "engine/format/TableDefinitionChecks.h"
#include "support/EngineText.h"
#include "support/FieldTypes.h"

#include <algorithm>
#include <stdexcept>

namespace strata {

std::vector<TExpressionTableField> ExpressionTableFields() {
    return {{"Name", ftString, 20}, {"First Name", ftString, 10}, {"Age", ftInteger},      {"Small", ftSmallint},
            {"Tag", ftWord},        {"Count", ftLargeint},        {"Price", ftFloat},      {"Amount", ftBCD, 2},
            {"Birth", ftDate},      {"Alarm", ftTime},            {"Stamp", ftDateTime},   {"Flag", ftBoolean},
            {"Code", ftBytes, 4},   {"Notes", ftMemo},            {"Photo", ftGraphic}};
}

TExpressionTable::TExpressionTable(TExpressionLocale locale, const std::vector<TExpressionTableField>& fields)
    : LocaleIDs(locale) {
    for (const TExpressionTableField& field : fields) {
        Definitions.push_back(EncodeFieldDefinition(field.Name, field.Type, field.Size));
        // FieldNumber is 1-based, the definition's position after the push, and Provider and
        // TextReader index Definitions with FieldNumber - 1.
        Definitions.back().FieldNumber = static_cast<std::uint16_t>(Definitions.size());
    }
    // The definitions pass the same check a new table's fields do before their offsets are read
    // below.
    CheckNewFieldDefinitions(Definitions, {"", "expressions"});
    // The record must reach past the last byte any field uses: one byte beyond each field's
    // physical size from its offset, e.g. offset 10 and size 4 give 15. Starting at the header
    // size keeps a table without fields at least that long.
    RecordSize = RecordHeaderSize;
    for (const TFieldDefinition& definition : Definitions)
        RecordSize = std::max<std::size_t>(RecordSize, std::size_t{definition.Offset} + 1 + definition.PhysicalSize);
}

TExpressionErrors TExpressionTable::FilterErrors() {
    return {STRATA_INVALIDFILTER, "/data", "friends", "filter expression"};
}

TExpTokenPtr TExpressionTable::PrepareFilter(std::string_view text, bool caseInsensitive, bool noPartialCompare) const {
    TExpressionParser parser(FilterErrors());
    parser.SetExpression(text);
    parser.NextToken();
    TExpTokenPtr tree = parser.ParseExpression1(pmAllowExtPredicates);
    // An empty text parses to no tree, and that null goes back without verification or
    // preparation.
    if (!tree) return tree;
    // Field names are resolved through Resolver, which fills each field node's number, type and
    // size.
    VerifyExpressionToken(FilterErrors(), Resolver(), *tree);
    return BuildNextFilterExpression(*tree, FilterErrors(), noPartialCompare, caseInsensitive, LocaleIDs);
}

const TFieldDefinition& TExpressionTable::Field(std::string_view name) const {
    for (const TFieldDefinition& definition : Definitions)
        if (EqualsIgnoringAsciiCase(definition.FieldName.Get(), name)) return definition;
    // An unknown name is the caller's mistake, so it raises std::invalid_argument and not the
    // engine's error.
    throw std::invalid_argument("no field " + std::string(name));
}

std::vector<std::uint8_t> TExpressionTable::NewRecord() const { return std::vector<std::uint8_t>(RecordSize, 0); }

void TExpressionTable::PutText(std::span<std::uint8_t> record, std::string_view field, std::string_view text) const {
    PutStringValue(record, Field(field), LocaleIDs.LanguageID, LocaleIDs.SortID, text);
}

TFieldResolver TExpressionTable::Resolver() const {
    return [this](TExpToken& node) {
        const auto found = std::find_if(Definitions.begin(), Definitions.end(), [&](const TFieldDefinition& definition) {
            return EqualsIgnoringAsciiCase(definition.FieldName.Get(), node.FieldName);
        });
        // An unknown field name gives false and leaves the node untouched.
        if (found == Definitions.end()) return false;
        node.FieldNumber = static_cast<std::int16_t>(found->FieldNumber);
        node.DataType = found->DataType;
        node.SubType = found->SubType;
        node.DataSize = found->PhysicalSize;
        // The definition's Size and Decimals become the node's precision and scale.
        node.Precision = found->Size;
        node.Scale = found->Decimals;
        return true;
    };
}

TFieldProvider TExpressionTable::Provider() const {
    return [this](std::span<const std::uint8_t> record, TExpToken& node) {
        // at() throws std::out_of_range for a FieldNumber outside 1 through the field count.
        const TFieldDefinition& definition = Definitions.at(static_cast<std::size_t>(node.FieldNumber - 1));
        node.Value.clear();
        if (definition.DataType == dtBlob) {
            const auto memo = MemoTexts.find(definition.FieldName.Get());
            // A BLOB field is non-null only if it is a memo and SetMemo gave it a text, so a
            // graphic field is always null. The text gets a terminating zero.
            node.IsNull = definition.SubType != stMemo || memo == MemoTexts.end();
            if (node.IsNull) return;
            node.Value.assign(memo->second.begin(), memo->second.end());
            node.Value.push_back(0);
            return;
        }
        node.IsNull = !GetFieldHasValue(record, definition);
        if (node.IsNull) return;
        if (definition.DataType == dtString) {
            // A string comes back decoded from the record and zero-terminated, unlike the raw
            // bytes other types give.
            const std::string text = GetStringValue(record, definition).value_or("");
            node.Value.assign(text.begin(), text.end());
            node.Value.push_back(0);
            return;
        }
        const std::span<const std::uint8_t> bytes = GetFieldValueBytes(record, definition);
        node.Value.assign(bytes.begin(), bytes.end());
    };
}

TFieldTextReader TExpressionTable::TextReader() const {
    return [this](std::span<const std::uint8_t> record, const TExpToken& node) -> const char* {
        const TFieldDefinition& definition = Definitions.at(static_cast<std::size_t>(node.FieldNumber - 1));
        // A null field gives a null pointer.
        if (!GetFieldHasValue(record, definition)) return nullptr;
        // The table's records hold terminated strings (PutText writes them so).
        return reinterpret_cast<const char*>(GetFieldValueBytes(record, definition).data());
    };
}

}  // namespace strata
