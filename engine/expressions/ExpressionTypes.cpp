// VerifyExpressionToken: resolves the fields of a parsed tree and gives every node its result
// type, refusing operand types the operators do not take.
//
// Rules beyond the operand table: the NULL constant (type 0) may stand on the right of every
// operator and as any function argument but IF's condition; a string expression without
// fields compared with a date, time, timestamp, boolean or number is allowed, since the
// filter's preparation converts it by the constant text forms; a BLOB other than a memo only
// meets NULL. A node that lacks an operand its class needs (a tree built by hand) is refused
// as a type mismatch instead of being followed.
#include "engine/expressions/ExpressionErrors.h"
#include "engine/expressions/ExpressionTree.h"
#include "engine/expressions/ExpressionValues.h"
#include "engine/expressions/Expressions.h"
#include "engine/format/FieldSubTypes.h"
#include "engine/format/FieldTypeTraits.h"
#include "support/FieldTypes.h"

#include <algorithm>
#include <array>
#include <string>

namespace strata {

namespace {

// ROUND's places must be a literal integer from 0 up to this bound; CheckFunction refuses any
// other.
constexpr int MaxRoundPlaces = 32;       // what ROUND takes
constexpr std::uint8_t MaxCastBcdScale = 4;  // the currency form BCD values compute in keeps 4 places
// The BLOB sub-types a CAST target may carry; any other sub-type refuses the cast.
constexpr std::array<std::uint8_t, 5> CastBlobSubTypes{stMemo, stBinary, stFormattedMemo, stGraphic, stTypedBinary};

using enum TValueKind;

bool IsCalendar(TValueKind kind) { return kind == Date || kind == Time || kind == TimeStamp; }

// Kinds a string expression without fields is converted to by the constant text forms.
bool TakesTextForm(TValueKind kind) { return IsCalendar(kind) || kind == Boolean || IsNumberKind(kind); }

// Precision and Scale are left as they were. DataSize is the type's fixed size, which is 0 for
// strings and BLOBs, so callers that need a length set DataSize after this call.
void SetType(TExpToken& node, std::uint8_t dataType, std::uint8_t subType = 0) {
    node.DataType = dataType;
    node.SubType = subType;
    node.DataSize = FixedValueSize(dataType);
}

void SetTypeOf(TExpToken& node, const TExpToken& from) {
    node.DataType = from.DataType;
    node.SubType = from.SubType;
    node.DataSize = from.DataSize;
    node.Precision = from.Precision;
    node.Scale = from.Scale;
}

// A text function's result: the type of the text it works on, a string when that is NULL.
void SetTextTypeOf(TExpToken& node, const TExpToken& text) {
    SetTypeOf(node, text);
    if (node.DataType == dtNone) SetType(node, dtString);
}

// Walks a tree top-down but types it bottom-up: each Check first checks a node's operands through
// Checked, then sets the node's own DataType, SubType and DataSize from theirs. Every refusal
// leaves by the raised expression error, so a call that returns has accepted the whole tree.
class TTypeChecker {
public:
    TTypeChecker(const TExpressionErrors& errors, const TFieldResolver& resolver) : Errors(errors), Resolver(resolver) {}

    void Check(TExpToken& node) {
        switch (node.NodeClass) {
            // Constants keep the type they were built with.
            case enCONST: return;
            case enFIELD: return CheckField(node);
            case enUNARY: return CheckUnary(node);
            case enBINARY:
            case enCOMPARE: return CheckBinary(node);
            case enEXTBINARY: return CheckExtended(node);
            case enFUNC: return CheckFunction(node);
            default: Mismatch("Type mismatch between " + node.Text + " and its operands in ");
        }
    }

private:
    [[noreturn]] void Mismatch(const std::string& text) const { RaiseExpressionError(Errors, text); }
    [[noreturn]] void Mismatch(const TExpToken& left, const TExpToken& right) const {
        Mismatch("Type mismatch between " + left.Text + " and " + right.Text + " in ");
    }
    [[noreturn]] void FunctionMismatch(const TExpToken& function) const {
        Mismatch("Type mismatch between " + function.Text + " function and function argument" +
                 (function.Arguments.size() > 1 ? "s" : "") + " in ");
    }

    // Checks the operand before returning it, so callers read a type that is already set.
    TExpToken& Checked(const TExpTokenPtr& operand, const TExpToken& parent) {
        if (!operand) Mismatch("Type mismatch between " + parent.Text + " and its operands in ");
        Check(*operand);
        return *operand;
    }

    // The count is tested before any argument is checked, and then every argument is checked, so
    // later code may index arguments 0 to low-1 without a bound check.
    void CheckArgumentCount(const TExpToken& function, std::size_t low, std::size_t high) {
        if (function.Arguments.size() < low || function.Arguments.size() > high) FunctionMismatch(function);
        for (const TExpTokenPtr& argument : function.Arguments) Checked(argument, function);
    }

    void CheckField(TExpToken& node) {
        // A table-qualified name is always refused; otherwise the resolver must exist and accept
        // the node.
        if (!node.TableName.empty() || !Resolver || !Resolver(node))
            RaiseExpressionError(Errors, "Invalid column name '", node.Text);
    }

    void CheckUnary(TExpToken& node) {
        const TExpToken& operand = Checked(node.Left, node);
        const TValueKind kind = KindOf(operand);
        switch (node.Operator) {
            case eoISBLANK:
            // Blank tests take an operand of any type.
            case eoNOTBLANK: return SetType(node, dtBoolean);
            case eoNOT:
                if (kind != Boolean && kind != NullConstant) Mismatch("Type mismatch between NOT operator and operand in ");
                return SetType(node, dtBoolean);
            case eoMINUS:
            case eoPLUS:
                // A NULL operand passes and the node copies its type, so -NULL stays a NULL-typed
                // node.
                if (!IsNumberKind(kind) && kind != NullConstant)
                    Mismatch("Type mismatch between " + node.Text + " operator and operand in ");
                SetTypeOf(node, operand);
                // A negated small integer or word may leave their ranges.
                if (node.Operator == eoMINUS && (operand.DataType == dtSmallInt || operand.DataType == dtWord))
                    SetType(node, dtInteger);
                return;
            default: Mismatch("Type mismatch between " + node.Text + " operator and operand in ");
        }
    }

    // Whether two operands may be compared: equality when `ordering` is false, else order.
    bool Comparable(const TExpToken& left, const TExpToken& right, bool ordering) const {
        const TValueKind l = KindOf(left);
        const TValueKind r = KindOf(right);
        // NULL is allowed only on the right and never against another NULL: x = NULL passes when x
        // is not the NULL constant, while NULL = x matches none of the rules below and is refused.
        if (r == NullConstant) return l != NullConstant;
        if (l == String && r == String) return true;
        // A constant text compared with a date field passes here; a text that contains a field,
        // compared with a date, does not.
        if ((l == String && !ContainsField(left) && TakesTextForm(r)) ||
            (r == String && !ContainsField(right) && TakesTextForm(l)))
            return true;
        if (IsNumberKind(l) && IsNumberKind(r)) return true;
        // Dates and timestamps compare with each other, and a time only with a time.
        if ((l == Date || l == TimeStamp) && (r == Date || r == TimeStamp)) return true;
        if (l == Time && r == Time) return true;
        // Booleans and byte strings only test equality; ordering them is refused.
        if (!ordering && l == r && (l == Boolean || l == Bytes)) return true;
        return false;
    }

    void CheckBinary(TExpToken& node) {
        const TExpToken& left = Checked(node.Left, node);
        const TExpToken& right = Checked(node.Right, node);
        switch (node.Operator) {
            case eoAND:
            case eoOR:
                // The left operand must be a real Boolean; NULL is accepted only on the right, as
                // in the other binary rules.
                if (KindOf(left) != Boolean || (KindOf(right) != Boolean && KindOf(right) != NullConstant))
                    Mismatch(left, right);
                return SetType(node, dtBoolean);
            case eoEQ:
            case eoNE:
            case eoLT:
            case eoGT:
            case eoLE:
            case eoGE:
                // Only = and <> test equality alone; the four order comparisons pass true for
                // ordering.
                if (!Comparable(left, right, node.Operator != eoEQ && node.Operator != eoNE)) Mismatch(left, right);
                return SetType(node, dtBoolean);
            case eoADD:
            case eoSUB:
            case eoMUL:
            case eoDIV: return CheckArithmetic(node, left, right);
            default: Mismatch(left, right);
        }
    }

    // Picks the widest kind present: Float over Bcd over LargeInt, and Integer otherwise, so
    // SmallInt + Word gives Integer. For Bcd the precision and scale are the larger of the two,
    // with a NULL right operand adding 0.
    void SetNumericResult(TExpToken& node, const TExpToken& left, const TExpToken& right) {
        const bool rightNull = KindOf(right) == NullConstant;
        const auto either = [&](std::uint8_t type) { return left.DataType == type || right.DataType == type; };
        if (either(dtFloat)) return SetType(node, dtFloat);
        if (either(dtBcd)) {
            SetType(node, dtBcd);
            node.Precision = std::max(left.Precision, rightNull ? std::uint8_t{0} : right.Precision);
            node.Scale = std::max(left.Scale, rightNull ? std::uint8_t{0} : right.Scale);
            return;
        }
        SetType(node, either(dtLargeInt) ? dtLargeInt : dtInteger);
    }

    void CheckArithmetic(TExpToken& node, const TExpToken& left, const TExpToken& right) {
        const TValueKind l = KindOf(left);
        const TValueKind r = KindOf(right);
        const bool rightNull = r == NullConstant;
        // A NULL right operand counts as an integer in the calendar rules below, so a date plus
        // NULL keeps the date type.
        const bool rightInteger = r == Integer || rightNull;
        switch (node.Operator) {
            case eoADD:
                if (l == String && (r == String || rightNull)) {
                    // Joining with a memo yields a memo BLOB; two plain strings yield a string.
                    SetType(node, IsMemo(left) || IsMemo(right) ? dtBlob : dtString,
                            IsMemo(left) || IsMemo(right) ? stMemo : stNone);
                    // Both sizes count a terminating zero, which the joined text keeps only once:
                    // sizes 6 ("abcde") and 4 ("abc") give 9. A NULL right operand counts as 1,
                    // leaving the left size.
                    node.DataSize = left.DataSize + (rightNull ? 1 : right.DataSize) - 1;
                    return;
                }
                // An integer added to a date, time or timestamp, on either side, keeps the
                // calendar operand's type.
                if (IsCalendar(l) && rightInteger) return SetType(node, left.DataType);
                if (l == Integer && IsCalendar(r)) return SetType(node, right.DataType);
                break;
            case eoSUB:
                // Differences of like calendar values, and of a timestamp minus a date or time,
                // are integers; two timestamps give a Float.
                if (l == Date && r == Date) return SetType(node, dtInteger);
                if (l == Time && r == Time) return SetType(node, dtInteger);
                if (l == TimeStamp && (r == Date || r == Time)) return SetType(node, dtInteger);
                if (l == TimeStamp && r == TimeStamp) return SetType(node, dtFloat);
                if (IsCalendar(l) && rightInteger) return SetType(node, left.DataType);
                break;
            case eoDIV:
                // Integer by integer divides to a Float, so 7 / 2 is typed Float, not Integer.
                if (l == Integer && rightInteger) return SetType(node, dtFloat);
                break;
            default: break;
        }
        // Every other case, including all of MUL and the remaining ADD, SUB and DIV, needs numbers
        // on both sides, with NULL allowed on the right.
        if (IsNumberKind(l) && (IsNumberKind(r) || rightNull)) return SetNumericResult(node, left, right);
        Mismatch(left, right);
    }

    void CheckExtended(TExpToken& node) {
        const TExpToken& value = Checked(node.Left, node);
        switch (node.Operator) {
            case eoLIKE:
            case eoNOTLIKE: {
                const TExpToken& pattern = Checked(node.Right, node);
                const TValueKind p = KindOf(pattern);
                // LIKE wants a text value and a text or NULL pattern; a memo counts as text here.
                if (KindOf(value) != String || (p != String && p != NullConstant)) Mismatch(value, pattern);
                break;
            }
            case eoIN:
            case eoNOTIN:
                // IN needs at least one element, and each element must be equality-comparable with
                // the value.
                if (node.Arguments.empty()) Mismatch("Type mismatch between " + node.Text + " and its operands in ");
                for (const TExpTokenPtr& element : node.Arguments)
                    if (!Comparable(value, Checked(element, node), false)) Mismatch(value, *element);
                break;
            case eoBETWEEN:
            case eoNOTBETWEEN:
                // BETWEEN needs exactly two bounds, each comparable with the value for ordering,
                // so boolean bounds are refused.
                if (node.Arguments.size() != 2) Mismatch("Type mismatch between " + node.Text + " and its operands in ");
                for (const TExpTokenPtr& bound : node.Arguments)
                    if (!Comparable(value, Checked(bound, node), true)) Mismatch(value, *bound);
                break;
            default: Mismatch("Type mismatch between " + node.Text + " and its operands in ");
        }
        SetType(node, dtBoolean);
    }

    // No bound check: callers reach it only after CheckArgumentCount has proved that the index
    // exists.
    const TExpToken& Argument(const TExpToken& function, std::size_t index) const { return *function.Arguments[index]; }
    TValueKind ArgumentKind(const TExpToken& function, std::size_t index) const {
        return KindOf(Argument(function, index));
    }
    // A string, a memo or NULL.
    bool IsText(const TExpToken& function, std::size_t index) const {
        const TValueKind kind = ArgumentKind(function, index);
        return kind == String || kind == NullConstant;
    }
    bool IsIntegerOrNull(const TExpToken& function, std::size_t index) const {
        const TValueKind kind = ArgumentKind(function, index);
        return kind == Integer || kind == NullConstant;
    }

    void CheckFunction(TExpToken& node) {
        switch (node.Operator) {
            case eoUPPER:
            case eoLOWER:
                CheckArgumentCount(node, 1, 1);
                if (!IsText(node, 0)) FunctionMismatch(node);
                SetTextTypeOf(node, Argument(node, 0));
                return;
            case eoLENGTH:
                CheckArgumentCount(node, 1, 1);
                if (!IsText(node, 0)) FunctionMismatch(node);
                return SetType(node, dtInteger);
            case eoSUBSTRING:
                CheckArgumentCount(node, 2, 3);
                if (!IsText(node, 0) || !IsIntegerOrNull(node, 1) || (node.Arguments.size() == 3 && !IsIntegerOrNull(node, 2)))
                    FunctionMismatch(node);
                SetTextTypeOf(node, Argument(node, 0));
                return;
            case eoREPLACE:
                CheckArgumentCount(node, 3, 3);
                if (!IsText(node, 0) || !IsText(node, 1) || !IsText(node, 2)) FunctionMismatch(node);
                // The result takes the type of the third argument, not of the first.
                SetTextTypeOf(node, Argument(node, 2));
                return;
            case eoPOS:
            case eoOCCURS:
                CheckArgumentCount(node, 2, 2);
                if (!IsText(node, 0) || !IsText(node, 1)) FunctionMismatch(node);
                return SetType(node, dtInteger);
            case eoTRIMLEADING:
            case eoTRIMTRAILING:
            case eoTRIMBOTH: {
                CheckArgumentCount(node, 2, 2);
                const TExpToken& character = Argument(node, 0);
                // The trim character must be a one-byte string constant; an expression or the NULL
                // constant there is refused.
                if (character.NodeClass != enCONST || KindOf(character) != String || TextOf(character).size() != 1 ||
                    !IsText(node, 1))
                    FunctionMismatch(node);
                SetTextTypeOf(node, Argument(node, 1));
                return;
            }
            case eoCAST: return CheckCast(node);
            case eoEXTRACTYEAR:
            case eoEXTRACTMONTH:
            case eoEXTRACTWEEK:
            case eoEXTRACTDAY:
            case eoEXTRACTDAYOFWEEK:
            case eoEXTRACTHOUR:
            case eoEXTRACTMINUTE:
            case eoEXTRACTSECOND: {
                CheckArgumentCount(node, 1, 1);
                const TValueKind kind = ArgumentKind(node, 0);
                if (!IsCalendar(kind) && kind != NullConstant)
                    RaiseExpressionError(Errors, "Date, time, or timestamp expression expected, instead found '",
                                         Argument(node, 0).Text);
                // Operators ordered from eoEXTRACTHOUR on are treated as time parts. Asking one of
                // a date, or a date part of a time, is refused, while a timestamp gives both.
                const bool timePart = node.Operator >= eoEXTRACTHOUR;
                if ((timePart && kind == Date) || (!timePart && kind == Time)) FunctionMismatch(node);
                return SetType(node, dtInteger);
            }
            case eoIF: return CheckIf(node);
            case eoABS: {
                CheckArgumentCount(node, 1, 1);
                const TValueKind kind = ArgumentKind(node, 0);
                if (!IsNumberKind(kind)) FunctionMismatch(node);
                SetTypeOf(node, Argument(node, 0));
                // SmallInt and Word widen to Integer, as they do for unary minus.
                if (node.DataType == dtSmallInt || node.DataType == dtWord) SetType(node, dtInteger);
                return;
            }
            case eoROUND: {
                CheckArgumentCount(node, 2, 2);
                const TValueKind kind = ArgumentKind(node, 0);
                // Only Float and Bcd values round; an integer or NULL first argument is refused.
                if (kind != Float && kind != Bcd) FunctionMismatch(node);
                const TExpToken& places = Argument(node, 1);
                // ROUND(x, 2) passes; a field, an expression or the NULL constant as places is
                // refused.
                if (places.NodeClass != enCONST || places.IsNull || KindOf(places) != Integer ||
                    IntegerOf(places) < 0 || IntegerOf(places) > MaxRoundPlaces)
                    Mismatch("ROUND function places must be an integer constant from 0 to 32 in ");
                return SetTypeOf(node, Argument(node, 0));
            }
            case eoTEXTSEARCH:
            case eoTEXTOCCURS: {
                CheckArgumentCount(node, 2, 2);
                const TExpToken& words = Argument(node, 0);
                const TExpToken& field = Argument(node, 1);
                // The words must be a non-NULL string constant, and the second argument a field
                // node of text kind, a memo field included.
                if (words.NodeClass != enCONST || words.IsNull || KindOf(words) != String ||
                    field.NodeClass != enFIELD || KindOf(field) != String)
                    FunctionMismatch(node);
                return SetType(node, node.Operator == eoTEXTSEARCH ? dtBoolean : dtInteger);
            }
            default: FunctionMismatch(node);
        }
    }

    // Casts to the type already on the CAST node: the conversion table is tested first, then the
    // target's length, scale and sub-type limits.
    void CheckCast(TExpToken& node) {
        CheckArgumentCount(node, 1, 1);
        const TValueKind from = ArgumentKind(node, 0);
        const TValueKind to = KindOf(node);
        // NULL and a value of the target's own kind are accepted for every target kind handled
        // below; any other target kind is refused.
        bool convertible = from == NullConstant || from == to;
        switch (to) {
            case String: convertible = convertible || (from != Blob && from != Other); break;
            case Integer:
            case Float:
            case Bcd: convertible = convertible || IsNumberKind(from) || from == String; break;
            case Date:
            case Time: convertible = convertible || from == TimeStamp || from == String; break;
            case TimeStamp: convertible = convertible || from == Date || from == String; break;
            case Boolean:
            case Bytes: convertible = convertible || from == String; break;
            case Blob: convertible = convertible || from == String || from == Bytes; break;
            default: convertible = false; break;
        }
        if (!convertible) FunctionMismatch(node);
        const bool sized = node.DataType == dtString || node.DataType == dtBytes || node.DataType == dtBlob;
        // A string's DataSize counts its terminating zero, so a string needs at least 2, and bytes
        // or a BLOB need at least 1.
        if (sized && node.DataSize <= (node.DataType == dtString ? 1 : 0))
            Mismatch("CAST function lengths must be greater than 0 in ");
        if (sized && static_cast<std::size_t>(node.DataSize) > MaxComputedTextLength)
            Mismatch("CAST function lengths must be at most " + std::to_string(MaxComputedTextLength) + " in ");
        if (node.DataType == dtBcd && node.Scale > MaxCastBcdScale)
            Mismatch("CAST function DECIMAL scale must be at most 4 in ");
        if (node.DataType == dtBlob &&
            std::find(CastBlobSubTypes.begin(), CastBlobSubTypes.end(), node.SubType) == CastBlobSubTypes.end())
            Mismatch("CAST function BLOB sub-type must be 1, 2, 3, 5 or 7 in ");
    }

    void CheckIf(TExpToken& node) {
        CheckArgumentCount(node, 3, 3);
        // The condition must be Boolean; a NULL condition is refused.
        if (ArgumentKind(node, 0) != Boolean) FunctionMismatch(node);
        const TExpToken& first = Argument(node, 1);
        const TExpToken& second = Argument(node, 2);
        const TValueKind a = KindOf(first);
        const TValueKind b = KindOf(second);
        if (a == NullConstant && b == NullConstant) FunctionMismatch(node);
        // With one NULL branch the node takes the other branch's type, so IF(c, NULL, 5) is typed
        // like 5.
        if (a == NullConstant || b == NullConstant) return SetTypeOf(node, a == NullConstant ? second : first);
        // Two numbers combine by the arithmetic rules, e.g. Integer and Float give Float.
        if (IsNumberKind(a) && IsNumberKind(b)) return SetNumericResult(node, first, second);
        // Otherwise both branches must share one kind, and BLOBs and other kinds are refused.
        if (a != b || a == Blob || a == Other) FunctionMismatch(node);
        // The larger size wins, so either branch's value fits; a memo on either side turns a
        // string result into a memo BLOB.
        SetTypeOf(node, first.DataSize >= second.DataSize ? first : second);
        if (a == String && (IsMemo(first) || IsMemo(second))) SetType(node, dtBlob, stMemo);
    }

    const TExpressionErrors& Errors;
    const TFieldResolver& Resolver;
};

}  // namespace

// Types the tree in place; a refusal leaves by the raised error, with the nodes checked so far
// already typed.
void VerifyExpressionToken(const TExpressionErrors& errors, const TFieldResolver& resolver, TExpToken& tree) {
    TTypeChecker(errors, resolver).Check(tree);
}

}  // namespace strata
