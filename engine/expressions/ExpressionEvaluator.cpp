// The evaluator: a node's value on one record, by node class; and the public evaluation.
//
// Every intermediate value lives in a scratch node of the calling thread (ScratchTokens.h)
// and constants are read where they are, so evaluating a prepared filter on a record copies
// only the field values the provider hands over and allocates nothing once warm.
#include "engine/expressions/ExpressionBinary.h"
#include "engine/expressions/ExpressionEvaluator.h"
#include "engine/expressions/ExpressionValues.h"
#include "engine/expressions/LikeString.h"
#include "engine/expressions/ScratchTokens.h"
#include "support/FieldTypes.h"

#include <cstring>
#include <limits>

namespace strata {

namespace {

using enum TValueKind;

// Field values come only through the context's provider, so a field met with no provider to read
// it is refused.
[[noreturn]] void RaiseFieldWithoutProvider(const TExpToken& field) {
    RaiseError(STRATA_SQLPARSE, {.Detail = "Internal error: Column '" + field.FieldName + "'" + " specified illegally"});
}

// Every child is checked before use, so a malformed tree raises an error naming the operator
// instead of dereferencing null.
const TExpToken& Operand(const TExpTokenPtr& operand, const TExpToken& parent) {
    if (!operand) RaiseError(STRATA_SQLPARSE, {.Detail = "Internal error: operator '" + parent.Text + "' without its operands"});
    return *operand;
}

// Fills out with the field's type and a null value before calling the provider, so a provider that
// writes nothing leaves a typed null. The provider reads from context.Record.
const TExpToken& EvaluateField(const TExpToken& node, TExpToken& out, const TEvaluationContext& context) {
    if (context.Provider == nullptr || !*context.Provider) RaiseFieldWithoutProvider(node);
    out.NodeClass = enFIELD;
    out.Operator = eoFIELD;
    out.FieldNumber = node.FieldNumber;
    out.DataType = node.DataType;
    out.SubType = node.SubType;
    out.DataSize = node.DataSize;
    out.Precision = node.Precision;
    out.Scale = node.Scale;
    out.IsNull = true;
    out.Value.clear();
    (*context.Provider)(context.Record, out);
    // A text value is read up to its terminator: one the provider left out is added.
    if (KindOf(out) == String && !out.IsNull &&
        (out.Value.empty() || (out.Value.back() != 0 && std::memchr(out.Value.data(), 0, out.Value.size()) == nullptr)))
        out.Value.push_back(0);
    // Once read, the value is marked a constant, which Evaluate returns as it is without reading
    // again.
    out.NodeClass = enCONST;
    out.Operator = eoCONST;
    return out;
}

// The operand lives in a scratch node that is released when this returns, so out must hold the
// whole result by then.
const TExpToken& EvaluateUnary(const TExpToken& node, TExpToken& out, const TEvaluationContext& context) {
    TScratchToken scratch;
    const TExpToken& operand = Evaluate(Operand(node.Left, node), *scratch, context);
    switch (node.Operator) {
        // NOT of a null is true, since a null boolean counts as false.
        case eoNOT: SetBoolean(out, !BooleanOf(operand)); break;
        case eoISBLANK: SetBoolean(out, operand.IsNull); break;
        case eoNOTBLANK: SetBoolean(out, !operand.IsNull); break;
        case eoMINUS:
            if (operand.IsNull) {
                SetNull(out, node.DataType, node.SubType);
            } else if (KindOf(operand) == Float) {
                SetFloat(out, -FloatOf(operand), dtFloat, operand.SubType);
            } else if (KindOf(operand) == Bcd) {
                const std::int64_t currency = CurrencyOf(operand);
                out.Precision = operand.Precision;
                // The smallest currency value has no positive counterpart, so it gives null.
                if (currency == std::numeric_limits<std::int64_t>::min()) {
                    SetNull(out, dtBcd);
                } else {
                    SetCurrency(out, -currency, operand.Scale);
                }
            } else {
                const std::int64_t value = IntegerOf(operand);
                // The negation must also fit the node's integer type. In a type narrower than 64
                // bits, negating that type's smallest value falls outside it and gives null.
                if (value == std::numeric_limits<std::int64_t>::min() || !FitsIntegerType(node.DataType, -value)) {
                    SetNull(out, node.DataType);
                } else {
                    SetInteger(out, node.DataType, -value);
                }
            }
            break;
        // Unary plus copies the value unchanged, its type included.
        case eoPLUS: CopyValue(out, operand); break;
        default: SetNull(out, node.DataType, node.SubType); break;
    }
    return out;
}

// AND and OR look at the right operand first and at the left one only when it decides; a
// null boolean counts as false.
const TExpToken& EvaluateLogical(const TExpToken& node, TExpToken& out, const TEvaluationContext& context) {
    bool result = false;
    {
        TScratchToken scratch;
        // The scratch node is released before the left side is evaluated, so this level holds at
        // most one scratch at a time.
        result = BooleanOf(Evaluate(Operand(node.Right, node), *scratch, context));
    }
    // AND goes on only when the right side is true, and OR only when it is false. With a false
    // right side, a AND b never evaluates a.
    if (result == (node.Operator == eoAND)) {
        TScratchToken scratch;
        result = BooleanOf(Evaluate(Operand(node.Left, node), *scratch, context));
    }
    SetBoolean(out, result);
    return out;
}

// How a comparison node compares strings: comparison nodes (enCOMPARE) carry their options;
// all others compare whole strings with case.
TStringComparison StringsOf(const TExpToken& node) {
    return node.NodeClass == enCOMPARE ? TStringComparison{node.PartialLength, node.CaseInsensitive}
                                       : TStringComparison{};
}

// Both operands are evaluated before either is used. Each stays in its scratch node, or in the
// constant node itself, until the comparison or arithmetic is done.
const TExpToken& EvaluateBinary(const TExpToken& node, TExpToken& out, const TEvaluationContext& context) {
    if (node.Operator == eoAND || node.Operator == eoOR) return EvaluateLogical(node, out, context);
    TScratchToken leftScratch;
    TScratchToken rightScratch;
    const TExpToken& left = Evaluate(Operand(node.Left, node), *leftScratch, context);
    const TExpToken& right = Evaluate(Operand(node.Right, node), *rightScratch, context);
    if (IsComparison(node.Operator)) {
        SetBoolean(out, CompareValues(node.Operator, left, right, StringsOf(node), context));
    } else {
        EvaluateArithmetic(node, left, right, out);
    }
    return out;
}

// The Left value is evaluated once and shared by every test against the pattern, the list or the
// bounds.
bool EvaluateExtendedPredicate(const TExpToken& node, const TEvaluationContext& context) {
    TScratchToken valueScratch;
    const TExpToken& value = Evaluate(Operand(node.Left, node), *valueScratch, context);
    switch (node.Operator) {
        case eoLIKE:
        case eoNOTLIKE: {
            TScratchToken patternScratch;
            const TExpToken& pattern = Evaluate(Operand(node.Right, node), *patternScratch, context);
            // A null value or a null pattern matches nothing, so NOT LIKE with a null is true.
            const bool matches = !value.IsNull && !pattern.IsNull && LikeString(context.Locale, TextOf(value), TextOf(pattern));
            return matches != (node.Operator == eoNOTLIKE);
        }
        case eoIN:
        case eoNOTIN: {
            bool found = false;
            // Each element is compared by = over whole, case-sensitive strings, stopping at the
            // first match. An empty list finds nothing, which makes NOT IN true. By CompareValues,
            // a null value matches a null element.
            for (const TExpTokenPtr& element : node.Arguments) {
                TScratchToken scratch;
                if (CompareValues(eoEQ, value, Evaluate(Operand(element, node), *scratch, context), {}, context)) {
                    found = true;
                    break;
                }
            }
            return found != (node.Operator == eoNOTIN);
        }
        case eoBETWEEN:
        case eoNOTBETWEEN: {
            // Without exactly two bounds the answer is false, for NOT BETWEEN as well.
            if (node.Arguments.size() != 2) return false;
            TScratchToken lowScratch;
            TScratchToken highScratch;
            // The range includes both ends. The high bound is evaluated only when the value is at
            // least the low one.
            const bool inside =
                CompareValues(eoGE, value, Evaluate(Operand(node.Arguments[0], node), *lowScratch, context), {}, context) &&
                CompareValues(eoLE, value, Evaluate(Operand(node.Arguments[1], node), *highScratch, context), {}, context);
            return inside != (node.Operator == eoNOTBETWEEN);
        }
        default: return false;
    }
}

// Qualifies only when both children are present, with a string field on the left and a string
// constant on the right; a constant on the left does not qualify.
bool IsTextFieldComparison(const TExpToken& node) {
    return IsComparison(node.Operator) && (node.NodeClass == enCOMPARE || node.NodeClass == enBINARY) && node.Left &&
           node.Right && node.Left->NodeClass == enFIELD && node.Left->DataType == dtString &&
           node.Right->NodeClass == enCONST && KindOf(*node.Right) == String;
}

// Comparisons of string fields (left) with string constants, under AND, OR and NOT.
bool IsTextComparisonTree(const TExpToken& node) {
    if (IsTextFieldComparison(node)) return true;
    if (node.NodeClass == enUNARY && node.Operator == eoNOT) return node.Left && IsTextComparisonTree(*node.Left);
    return node.NodeClass == enBINARY && (node.Operator == eoAND || node.Operator == eoOR) && node.Left && node.Right &&
           IsTextComparisonTree(*node.Left) && IsTextComparisonTree(*node.Right);
}

// Such a tree's answer, by the rules of EvaluateBinary and EvaluateLogical.
bool JudgeTextTree(const TExpToken& node, std::span<const std::uint8_t> record, const TFieldTextReader& text,
                   const TExpressionLocale& locale) {
    // Follows the same order as EvaluateUnary and EvaluateLogical, so AND and OR read their right
    // side first.
    if (node.Operator == eoNOT) return !JudgeTextTree(*node.Left, record, text, locale);
    if (node.Operator == eoAND || node.Operator == eoOR) {
        // The right side first, the left one only when it does not decide.
        const bool right = JudgeTextTree(*node.Right, record, text, locale);
        if (right != (node.Operator == eoAND)) return right;
        return JudgeTextTree(*node.Left, record, text, locale);
    }
    // The reader hands over the left field's terminated characters from the record, or nullptr for
    // null.
    return CompareFieldText(node.Operator, text(record, *node.Left), *node.Right, StringsOf(node), locale);
}

}  // namespace

// Answers either with the node itself (a constant) or with out. Callers must use the returned
// reference, since out may be left untouched.
const TExpToken& Evaluate(const TExpToken& node, TExpToken& out, const TEvaluationContext& context) {
    switch (node.NodeClass) {
        // A constant is read where it lies, without a copy.
        case enCONST: return node;
        case enFIELD: return EvaluateField(node, out, context);
        case enUNARY: return EvaluateUnary(node, out, context);
        case enBINARY:
        case enCOMPARE: return EvaluateBinary(node, out, context);
        case enEXTBINARY:
            SetBoolean(out, EvaluateExtendedPredicate(node, context));
            return out;
        case enFUNC: return EvaluateFunction(node, out, context);
        // Any other class, such as a list, tuple or UDF, cannot be evaluated here and raises an
        // error.
        default: RaiseError(STRATA_SQLPARSE, {.Detail = "Internal error: '" + node.Text + "' cannot be evaluated"});
    }
}

TExpTokenPtr EvaluateExpressionToken(const TExpToken& tree, std::span<const std::uint8_t> record,
                                     const TFieldProvider& provider, const TExpressionLocale& locale) {
    const TEvaluationContext context{record, &provider, locale, nullptr};
    TExpTokenPtr result = GetNewExpTokenInstance();
    const TExpToken& value = Evaluate(tree, *result, context);
    // For a constant tree, Evaluate returns the tree rather than filling result, so the value is
    // copied in.
    if (&value != result.get()) CopyValue(*result, value);
    return result;
}

// Nothing is returned when the tree has another shape; the caller must then use the general
// evaluator.
std::optional<bool> JudgeTextComparisons(const TExpToken& tree, std::span<const std::uint8_t> record,
                                         const TFieldTextReader& text, const TExpressionLocale& locale) {
    // The shape first: a tree judged halfway and then given to the evaluator would be
    // evaluated twice on every record.
    if (!IsTextComparisonTree(tree)) return std::nullopt;
    return JudgeTextTree(tree, record, text, locale);
}

// Only a boolean true passes; a null, a false or a value of another type rejects the record.
bool EvaluatesToTrue(const TExpToken& tree, std::span<const std::uint8_t> record, const TFieldProvider& provider,
                     const TExpressionLocale& locale) {
    const TEvaluationContext context{record, &provider, locale, nullptr};
    TScratchToken scratch;
    const TExpToken& value = Evaluate(tree, *scratch, context);
    return value.DataType == dtBoolean && BooleanOf(value);
}

}  // namespace strata
