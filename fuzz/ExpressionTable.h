// A table's fields for filter expressions without a table file, shared by the expression
// fuzz target and the expression tests: field definitions laid out as a new table lays them
// out, record images written with the record's value functions, and the resolver and field
// provider that a cursor gives the expression functions. A memo's text is not in the record
// (it lives in the BLOB file): the table keeps one text per memo field for the record at hand.
#pragma once

#include "engine/expressions/Expressions.h"
#include "engine/format/DataFileLayout.h"
#include "engine/format/FieldTypeMap.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strata {

struct TExpressionTableField {
    std::string Name;
    TFieldType Type;
    int Size = 0;  // strings' and bytes' length, BCD's decimals
};

// The fields the expression tests, the fuzz target and its seeds name: one of every kind the
// expressions compute with, a name with a blank among them.
std::vector<TExpressionTableField> ExpressionTableFields();

class TExpressionTable {
public:
    explicit TExpressionTable(TExpressionLocale locale = {},
                              const std::vector<TExpressionTableField>& fields = ExpressionTableFields());

    // What filters on this table raise: 10051 naming the table "friends" in "/data".
    static TExpressionErrors FilterErrors();
    // A filter text as a cursor takes it: parsed with the extended predicates, checked against
    // the fields and prepared with the filter's options. Null for an empty text.
    TExpTokenPtr PrepareFilter(std::string_view text, bool caseInsensitive = false, bool noPartialCompare = false) const;

    const TExpressionLocale& Locale() const { return LocaleIDs; }
    const TFieldDefinition& Field(std::string_view name) const;
    // A record with every field null.
    std::vector<std::uint8_t> NewRecord() const;
    void PutText(std::span<std::uint8_t> record, std::string_view field, std::string_view text) const;
    void SetMemo(std::string_view field, std::string text) { MemoTexts[std::string(field)] = std::move(text); }

    // Finds fields by name, ignoring the case of ASCII letters, as the cursor does.
    TFieldResolver Resolver() const;
    TFieldProvider Provider() const;
    // A string field's characters where the record holds them, as a cursor reads them for
    // JudgeTextComparisons.
    TFieldTextReader TextReader() const;

private:
    std::vector<TFieldDefinition> Definitions;
    std::size_t RecordSize = 0;
    TExpressionLocale LocaleIDs;
    std::map<std::string, std::string> MemoTexts;
};

}  // namespace strata
