/*
 * Renders expression trees as parenthesised prefix text, so a parser test can compare a whole
 * tree's shape with one string. Operators come from a fixed name table, and anything not in it
 * shows its Text.
 */
#include "tests/engine/expressions/ExpressionFixture.h"

#include <map>

namespace strata::testing_expressions {

namespace {

// Operators missing here, and function nodes, fall back to the node's own Text; this is why CAST
// and EXTRACT render without their type or part.
const std::map<TExpOperator, std::string> OperatorNames{
    {eoEQ, "="},          {eoNE, "<>"},         {eoLT, "<"},          {eoGT, ">"},           {eoLE, "<="},
    {eoGE, ">="},         {eoAND, "AND"},       {eoOR, "OR"},         {eoNOT, "NOT"},        {eoADD, "+"},
    {eoSUB, "-"},         {eoMUL, "*"},         {eoDIV, "/"},         {eoMINUS, "neg"},      {eoPLUS, "pos"},
    {eoISBLANK, "isnull"}, {eoNOTBLANK, "notnull"}, {eoLIKE, "LIKE"}, {eoNOTLIKE, "NOTLIKE"}, {eoIN, "IN"},
    {eoNOTIN, "NOTIN"},   {eoBETWEEN, "BETWEEN"}, {eoNOTBETWEEN, "NOTBETWEEN"},
};

}  // namespace

std::string Render(const TExpToken* node) {
    if (node == nullptr) return "<none>";
    if (node->NodeClass == enFIELD) return node->FieldName;
    if (node->NodeClass == enCONST) {
        if (node->DataType == dtString && !node->IsNull)
            return "'" + std::string(reinterpret_cast<const char*>(node->Value.data())) + "'";
        return node->Text;
    }
    const auto named = OperatorNames.find(node->Operator);
    // Comparison nodes get a "cmp" prefix before the operator name, so Locate-style nodes look
    // different from parsed ones.
    std::string text = "(" + (node->NodeClass == enCOMPARE ? std::string("cmp") : "") +
                       (node->NodeClass == enFUNC || named == OperatorNames.end() ? node->Text : named->second);
    // Left and Right come first, then Arguments. IN therefore shows its tested value and then its
    // list, and BETWEEN shows its two bounds.
    for (const TExpToken* operand : {node->Left.get(), node->Right.get()})
        if (operand != nullptr) text += " " + Render(operand);
    for (const TExpTokenPtr& argument : node->Arguments) text += " " + Render(argument.get());
    return text + ")";
}

}  // namespace strata::testing_expressions
