// Common ground of the expression tests: a Russian table with a field of every kind the
// expressions compute with (fuzz/ExpressionTable), records made with the record's value functions, a filter text
// taken through the steps a cursor takes (parse, check, prepare, evaluate), and a rendering
// of trees that shows their shape.
#pragma once

#include "engine/expressions/Expressions.h"
#include "engine/format/DateTimeValues.h"
#include "engine/format/FieldValues.h"
#include "fuzz/ExpressionTable.h"
#include "support/FieldTypes.h"
#include "support/SupportFunctions.h"
#include "tests/support/AnsiText.h"
#include "tests/support/FileLayerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace strata::testing_expressions {

using testing_support::RaisedBy;

inline constexpr std::uint16_t Russian = 0x0419;

inline TExpressionErrors FilterErrors() { return TExpressionTable::FilterErrors(); }

// Options of a filter, as the dataset sets them.
struct TFilterOptions {
    bool CaseInsensitive = false;
    bool NoPartialCompare = false;
};

class ExpressionTest : public ::testing::Test {
protected:
    ExpressionTest() : Table({Russian, 0}), Record(Table.NewRecord()) {}

    static TExpTokenPtr Parse(const std::string& text, TParseModifiers modifiers = pmAllowExtPredicates) {
        TExpressionParser parser(FilterErrors());
        parser.SetExpression(text);
        parser.NextToken();
        return parser.ParseExpression1(modifiers);
    }

    TExpTokenPtr Verified(const std::string& text) const {
        TExpTokenPtr tree = Parse(text);
        if (tree) VerifyExpressionToken(FilterErrors(), Table.Resolver(), *tree);
        return tree;
    }

    TExpTokenPtr Prepared(const std::string& text, TFilterOptions options = {}) const {
        return Table.PrepareFilter(text, options.CaseInsensitive, options.NoPartialCompare);
    }

    // Whether the filter accepts the record, prepared as a filter is.
    bool Accepts(const std::string& text, TFilterOptions options = {}) const {
        return EvaluatesToTrue(*Prepared(text, options), Record, Table.Provider(), Table.Locale());
    }

    // The value of an expression on the record, without preparation.
    TExpTokenPtr Value(const std::string& text) const {
        return EvaluateExpressionToken(*Verified(text), Record, Table.Provider(), Table.Locale());
    }

    // The detail of the 10051 error the action raises ("" and a failure when another code).
    static std::string FilterError(const std::function<void()>& action) {
        const std::optional<EStrataEngineError> error = RaisedBy(action);
        if (!error) return "";
        EXPECT_EQ(error->ErrorCode(), STRATA_INVALIDFILTER) << error->what();
        EXPECT_EQ(error->TableName(), "friends");
        return error->ExtraText();
    }

    void Put(const std::string& field, std::int64_t value) { PutIntegerValue(Record, Table.Field(field), value); }
    void PutFloat(const std::string& field, double value) { PutFloatValue(Record, Table.Field(field), value); }
    void PutText(const std::string& field, const std::string& text) { Table.PutText(Record, field, text); }
    void PutDate(const std::string& field, int year, int month, int day) {
        Put(field, *EncodeDayNumber(year, month, day));
    }

    TSupportScope Support;
    TExpressionTable Table;
    std::vector<std::uint8_t> Record;
};

// The tree's shape: a constant or field as its text, any other node as (operator operands...).
std::string Render(const TExpToken* node);

}  // namespace strata::testing_expressions
