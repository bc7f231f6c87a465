// Filter texts: parsed by the expression parser, checked against the table's fields (the
// result must be boolean), normalised (the field of a comparison on the left, where the
// analysis finds it) and prepared with the filter's case and partial-comparison options.
// Every failure is 10051 naming the table and the reason.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/FilterTree.h"
#include "engine/expressions/Expressions.h"
#include "engine/table/DataTable.h"
#include "support/FieldTypes.h"

namespace strata {

TFilterHandle TDataCursor::AddFilter(std::string_view text, const TFilterOptions& options) {
    TCursorReadScope scope(*this);
    const TExpTokenPtr parsed = ParseFilter(text);
    VerifyFilter(*parsed);
    NormalizeFilter(*parsed);
    return AddFilter(BuildNextFilterExpression(*parsed, FilterErrors(), options.NoPartialCompare,
                                               options.CaseInsensitive, {GetLanguageID(), GetSortID()}),
                     options);
}

TExpTokenPtr TDataCursor::ParseFilter(std::string_view text) const {
    TExpressionParser parser(FilterErrors());
    parser.SetExpression(text);
    parser.NextToken();
    TExpTokenPtr tree = parser.ParseExpression1(pmAllowExtPredicates);
    if (!tree) RaiseFilterError("filter expression is empty");
    return tree;
}

void TDataCursor::VerifyFilter(TExpToken& tree) const {
    const TFieldResolver resolver = [this](TExpToken& field) {
        // An unknown name is the expression's error, which names it: no field error here.
        const std::uint16_t position = Table->GetDataFile().GetFieldNumber(field.FieldName);
        TFieldDefinition definition;
        if (position == 0 || !GetPhysicalFieldDefinitionForFieldName(field.FieldName, definition)) return false;
        field.FieldNumber = static_cast<std::int16_t>(definition.FieldNumber);
        field.DataType = definition.DataType;
        field.SubType = definition.SubType;
        field.DataSize = definition.PhysicalSize;
        if (definition.DataType == dtBcd) {
            field.Precision = definition.Size;
            field.Scale = definition.Decimals;
        }
        return true;
    };
    VerifyExpressionToken(FilterErrors(), resolver, tree);
    if (tree.DataType != dtBoolean) RaiseFilterError("filter expression must be a boolean expression");
}

}  // namespace strata
