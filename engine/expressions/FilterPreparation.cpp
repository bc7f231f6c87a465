// BuildNextFilterExpression: the tree a filter keeps, made from a checked copy in three steps.
//
// 1. Every operand, argument and list value without a field is evaluated once and replaced
//    by its constant; a constant met by a comparison (=, <>, <, >, <=, >=, IN, BETWEEN) is
//    converted to the other operand's type: a string always when that type takes the
//    constant text forms (malformed text raises "'...' is not a valid date" and the like),
//    any other constant only when the converted value is the same value (an integer that a
//    small integer field cannot hold, 2.5 met by an integer field or a timestamp with a time
//    met by a date field keep their own type and compare by value), so that a conversion never
//    changes which records match. Nothing is converted to meet a string.
// 2. = and <> with a string constant on the right become comparison nodes (enCOMPARE) when
//    the filter ignores case or the constant ends with '*' (a partial comparison of the
//    characters before it, unless partial comparison is off).
// 3. LIKE and NOT LIKE with a plain prefix pattern ("An%") become partial = and <> comparisons.
#include "engine/expressions/ExpressionBinary.h"
#include "engine/expressions/ExpressionEvaluator.h"
#include "engine/expressions/ExpressionTree.h"
#include "engine/expressions/ExpressionValues.h"
#include "engine/expressions/ScratchTokens.h"
#include "engine/expressions/ValueConversion.h"

#include <algorithm>
#include <string>
#include <limits>

namespace strata {

namespace {

using enum TValueKind;

class TFilterPreparation {
public:
    TFilterPreparation(const TExpressionErrors& errors, bool noPartialCompare, bool caseInsensitive,
                       const TExpressionLocale& locale)
        : NoPartialCompare(noPartialCompare), CaseInsensitive(caseInsensitive), Context{{}, nullptr, locale, &errors} {}

    void Prepare(TExpToken& node) {
        const bool compares = ((node.NodeClass == enBINARY || node.NodeClass == enCOMPARE) && IsComparison(node.Operator)) ||
                              (node.NodeClass == enEXTBINARY && node.Operator != eoLIKE && node.Operator != eoNOTLIKE);
        // The left operand is prepared first, so that a constant on the right meets its type.
        if (node.Left) Fold(node.Left, compares ? node.Right.get() : nullptr);
        if (node.Right) Fold(node.Right, compares ? node.Left.get() : nullptr);
        for (TExpTokenPtr& argument : node.Arguments)
            if (argument) Fold(argument, compares ? node.Left.get() : nullptr);
        if (node.NodeClass == enBINARY && (node.Operator == eoEQ || node.Operator == eoNE)) MakeStringComparison(node);
        if (node.NodeClass == enEXTBINARY && (node.Operator == eoLIKE || node.Operator == eoNOTLIKE))
            MakePrefixComparison(node);
    }

private:
    void Fold(TExpTokenPtr& operand, const TExpToken* other) {
        if (ContainsField(*operand)) return Prepare(*operand);
        if (operand->NodeClass != enCONST) {
            TExpTokenPtr constant = GetNewExpTokenInstance();
            const TExpToken& value = Evaluate(*operand, *constant, Context);
            if (&value != constant.get()) CopyValue(*constant, value);
            constant->Text = constant->IsNull ? "NULL" : ValueText(*constant);
            operand = std::move(constant);
        }
        if (other != nullptr) Convert(*operand, *other);
    }

    void Convert(TExpToken& constant, const TExpToken& other) const {
        const TValueKind to = KindOf(other);
        if (constant.IsNull || to == String || to == NullConstant || to == Blob || to == Other) return;
        TScratchToken converted;
        if (KindOf(constant) == String) {
            if (IsNumberKind(to)) {
                // The number the text stands for, which then meets the field's type as a number.
                TextToNumber(TextOf(constant), *converted, Context.Errors);
                Replace(constant, *converted);
            } else {
                ConvertValue(constant, TypeOf(other), *converted, Context.Errors);
                return Replace(constant, *converted);
            }
        }
        if (constant.DataType == other.DataType && constant.SubType == other.SubType) return;
        if (ConvertValue(constant, TypeOf(other), *converted, nullptr) &&
            CompareValues(eoEQ, *converted, constant, {}, Context))
            Replace(constant, *converted);
    }

    static void Replace(TExpToken& constant, const TExpToken& value) { CopyValue(constant, value); }

    void MakeStringComparison(TExpToken& node) const {
        TExpToken& constant = *node.Right;
        if (constant.NodeClass != enCONST || constant.IsNull || KindOf(constant) != String) return;
        const std::string_view text = TextOf(constant);
        const bool partial = !text.empty() && text.back() == '*';
        if (!partial && !CaseInsensitive) return;
        node.NodeClass = enCOMPARE;
        node.CaseInsensitive = CaseInsensitive;
        if (!partial || NoPartialCompare || text.size() - 1 > std::numeric_limits<std::uint16_t>::max()) return;
        node.PartialLength = static_cast<std::uint16_t>(text.size() - 1);
        // The text is copied out first: it lies in the buffer it is written back to.
        if (node.PartialLength > 0) SetText(constant, std::string(text.substr(0, text.size() - 1)), constant.SubType);
    }

    static void MakePrefixComparison(TExpToken& node) {
        TExpToken& pattern = *node.Right;
        if (pattern.NodeClass != enCONST || pattern.IsNull || KindOf(pattern) != String) return;
        const std::string_view text = TextOf(pattern);
        if (text.size() < 2 || text.size() - 1 > std::numeric_limits<std::uint16_t>::max() || text.back() != '%' ||
            std::count(text.begin(), text.end(), '%') != 1 || text.find('_') != std::string_view::npos)
            return;
        node.NodeClass = enCOMPARE;
        node.Operator = node.Operator == eoLIKE ? eoEQ : eoNE;
        node.PartialLength = static_cast<std::uint16_t>(text.size() - 1);
        node.CaseInsensitive = false;
        SetText(pattern, std::string(text.substr(0, text.size() - 1)), pattern.SubType);
    }

    bool NoPartialCompare;
    bool CaseInsensitive;
    TEvaluationContext Context;
};

}  // namespace

TExpTokenPtr BuildNextFilterExpression(const TExpToken& tree, const TExpressionErrors& errors, bool noPartialCompare,
                                       bool caseInsensitive, const TExpressionLocale& locale) {
    TExpTokenPtr prepared = CopyExpressionTokens(tree);
    TFilterPreparation(errors, noPartialCompare, caseInsensitive, locale).Prepare(*prepared);
    return prepared;
}

}  // namespace strata
