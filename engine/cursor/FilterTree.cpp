/*
 * Recognises the filter conditions an index could answer: a field, or UPPER of a field, compared
 * with constants by a comparison, a blank test, IN or BETWEEN. AsIndexCondition checks each
 * candidate node and collects its field, constants, case rule and partial length, returning
 * nothing when any part does not fit. NormalizeFilter is meant to run before it, moving a field
 * from the right of a comparison to the left with the operator mirrored, because recognition only
 * looks on the left. EffectiveOperator later maps an equality against null onto the blank tests.
 */
#include "engine/cursor/FilterTree.h"

#include "support/FieldTypes.h"

#include <utility>

namespace strata {

namespace {

// A function's single operand.
const TExpToken* OperandOf(const TExpToken& node) {
    // A unary form keeps its operand in Left, while a function call keeps it as its first
    // argument.
    if (node.Left) return node.Left.get();
    return node.Arguments.empty() ? nullptr : node.Arguments.front().get();
}

bool IsField(const TExpToken* node) { return node != nullptr && node->NodeClass == enFIELD; }

// The field of a condition's left side: the field itself, or the field UPPER is applied to.
const TExpToken* ConditionField(const TExpToken* left, bool& upper) {
    upper = false;
    if (IsField(left)) return left;
    if (left != nullptr && left->Operator == eoUPPER && IsField(OperandOf(*left))) {
        upper = true;
        return OperandOf(*left);
    }
    return nullptr;
}

const TExpToken* AsConstant(const TExpToken* node) {
    // A list element wraps its value and is unwrapped before the constant check.
    if (node != nullptr && node->NodeClass == enLISTELEM) node = OperandOf(*node);
    return node != nullptr && node->NodeClass == enCONST ? node : nullptr;
}

// The values of IN or the bounds of BETWEEN; empty when one is no constant.
std::vector<const TExpToken*> ListConstants(const TExpToken& node) {
    const std::vector<TExpTokenPtr>* values = &node.Arguments;
    // The values sit either in the node's own arguments or in those of its right side.
    if (values->empty() && node.Right) values = &node.Right->Arguments;
    std::vector<const TExpToken*> constants;
    for (const TExpTokenPtr& value : *values) {
        const TExpToken* constant = AsConstant(value.get());
        // A single non-constant value makes the whole list unusable.
        if (constant == nullptr) return {};
        constants.push_back(constant);
    }
    return constants;
}

bool FitsField(const TExpToken& constant, const TExpToken& field, bool nullAllowed) {
    // Types must match exactly, with no conversion. A null constant fits only where allowed, which
    // is for = and <> only.
    if (constant.IsNull) return nullAllowed;
    return constant.DataType == field.DataType;
}

TExpOperator Mirrored(TExpOperator op) {
    switch (op) {
        case eoGT: return eoLT;
        case eoLT: return eoGT;
        case eoGE: return eoLE;
        case eoLE: return eoGE;
        default: return op;
    }
}

}  // namespace

std::optional<TIndexCondition> AsIndexCondition(const TExpToken& node) {
    TIndexCondition condition;
    condition.Operator = node.Operator;
    bool upper = false;
    // A blank test on UPPER(field) is not taken. Case never matters to a null test, hence AnyCase.
    if (node.NodeClass == enUNARY && (node.Operator == eoISBLANK || node.Operator == eoNOTBLANK)) {
        condition.Field = ConditionField(OperandOf(node), upper);
        condition.AnyCase = true;
        if (condition.Field == nullptr || upper) return std::nullopt;
        return condition;
    }
    const bool binary = node.NodeClass == enBINARY || node.NodeClass == enCOMPARE;
    if (binary && IsComparison(node.Operator)) {
        condition.Field = ConditionField(node.Left.get(), upper);
        const TExpToken* constant = AsConstant(node.Right.get());
        if (condition.Field == nullptr || constant == nullptr) return std::nullopt;
        const bool equality = node.Operator == eoEQ || node.Operator == eoNE;
        // Only = and <> accept a null constant, which EffectiveOperator later turns into a blank
        // test.
        if (!FitsField(*constant, *condition.Field, equality)) return std::nullopt;
        condition.Constants.push_back(constant);
        condition.CaseInsensitive = upper || (node.NodeClass == enCOMPARE && node.CaseInsensitive);
        if (node.NodeClass == enCOMPARE) condition.PartialLength = node.PartialLength;
        // Case does not matter to other types than strings, nor to the null test a null
        // constant asks for.
        condition.AnyCase = condition.Field->DataType != dtString || constant->IsNull;
        return condition;
    }
    const bool list = node.Operator == eoIN || node.Operator == eoNOTIN;
    const bool between = node.Operator == eoBETWEEN || node.Operator == eoNOTBETWEEN;
    if (node.NodeClass == enEXTBINARY && (list || between)) {
        condition.Field = ConditionField(node.Left.get(), upper);
        condition.Constants = ListConstants(node);
        if (condition.Field == nullptr || condition.Constants.empty()) return std::nullopt;
        // BETWEEN needs exactly its two bounds, which ConditionHolds and EvaluateIndexCondition
        // read as Constants[0] and Constants[1].
        if (between && condition.Constants.size() != 2) return std::nullopt;
        for (const TExpToken* constant : condition.Constants)
            if (!FitsField(*constant, *condition.Field, false)) return std::nullopt;
        condition.CaseInsensitive = upper;
        condition.AnyCase = condition.Field->DataType != dtString;
        return condition;
    }
    return std::nullopt;
}

// For example, field = NULL becomes ISBLANK and field <> NULL becomes NOTBLANK. Any other operator
// with a null constant stays as it is, and the interval then uses the null key value.
TExpOperator EffectiveOperator(TExpOperator op, const TExpToken* constant) {
    if (constant != nullptr && !constant->IsNull) return op;
    if (op == eoEQ) return eoISBLANK;
    if (op == eoNE) return eoNOTBLANK;
    return op;
}

// Recursion passes only through unary nodes and AND and OR. A comparison whose field sits only on
// the right is flipped; for example, 5 < Age becomes Age > 5.
void NormalizeFilter(TExpToken& node) {
    if (node.NodeClass == enUNARY) {
        if (node.Left) NormalizeFilter(*node.Left);
        return;
    }
    if (node.NodeClass != enBINARY || !node.Left || !node.Right) return;
    if (node.Operator == eoAND || node.Operator == eoOR) {
        NormalizeFilter(*node.Left);
        NormalizeFilter(*node.Right);
        return;
    }
    if (IsComparison(node.Operator) && !ContainsField(*node.Left) && ContainsField(*node.Right)) {
        std::swap(node.Left, node.Right);
        node.Operator = Mirrored(node.Operator);
    }
}

}  // namespace strata
