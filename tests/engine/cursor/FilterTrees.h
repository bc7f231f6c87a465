// Expression trees for the filter tests, built by hand as a prepared filter text would have
// them: field nodes typed from the cursor's definitions, constants in the record encoding of
// their field's type, and a plain evaluation of such trees over a record image, the oracle the
// filtered cursor is checked against (for a table without a language, whose case-insensitive
// comparisons of these Latin texts agree with the upper-cased index keys).
#pragma once

#include "engine/cursor/DataCursor.h"
#include "engine/expressions/ExpToken.h"
#include "support/Collation.h"
#include "support/FieldTypes.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace strata::testing_cursor {

// Each tree node comes from GetNewExpTokenInstance with only its class and operator set; the other
// builders fill in type, size and operands.
inline TExpTokenPtr Node(TExpNodeClass nodeClass, TExpOperator op) {
    TExpTokenPtr node = GetNewExpTokenInstance();
    node->NodeClass = nodeClass;
    node->Operator = op;
    return node;
}

inline TExpTokenPtr FieldNode(const TDataCursor& cursor, const std::string& name) {
    // The name is looked up on the cursor so that the node's number, type, subtype and physical
    // size match what the table stores; PlainValue later reads the field by that number.
    const TFieldDefinition& definition = cursor.GetFieldDefinitionByName(name);
    TExpTokenPtr node = Node(enFIELD, eoFIELD);
    node->FieldName = name;
    node->FieldNumber = static_cast<std::int16_t>(definition.FieldNumber);
    node->DataType = definition.DataType;
    node->SubType = definition.SubType;
    node->DataSize = definition.PhysicalSize;
    return node;
}

inline TExpTokenPtr IntegerNode(std::int32_t value) {
    TExpTokenPtr node = Node(enCONST, eoCONST);
    node->DataType = dtInteger;
    node->DataSize = sizeof value;
    // Four bytes in the machine's own order, the same way the model test hands Integer values to
    // PutField.
    node->Value.resize(sizeof value);
    std::memcpy(node->Value.data(), &value, sizeof value);
    node->IsNull = false;
    return node;
}

// A string constant (table text); nothing: the null constant.
inline TExpTokenPtr StringNode(const std::optional<std::string>& value) {
    TExpTokenPtr node = Node(enCONST, eoCONST);
    node->DataType = dtString;
    node->IsNull = !value;
    // A null constant still gets one zero byte, so its DataSize is 1; "ab" gives the bytes a, b, 0
    // and a DataSize of 3.
    const std::string text = value.value_or(std::string{});
    node->Value.assign(text.begin(), text.end());
    node->Value.push_back(0);
    node->DataSize = static_cast<std::int32_t>(node->Value.size());
    return node;
}

inline TExpTokenPtr Boolean(TExpNodeClass nodeClass, TExpOperator op, TExpTokenPtr left, TExpTokenPtr right = {}) {
    TExpTokenPtr node = Node(nodeClass, op);
    node->DataType = dtBoolean;
    node->DataSize = 2;
    node->Left = std::move(left);
    node->Right = std::move(right);
    return node;
}

// Compare leaves CaseInsensitive and PartialLength as the new token has them, whereas Lookup sets
// both.
inline TExpTokenPtr Compare(TExpOperator op, TExpTokenPtr left, TExpTokenPtr right) {
    return Boolean(enBINARY, op, std::move(left), std::move(right));
}
// A lookup comparison, as locate builds them.
inline TExpTokenPtr Lookup(TExpOperator op, TExpTokenPtr field, TExpTokenPtr constant, bool caseInsensitive,
                           std::uint16_t partialLength) {
    TExpTokenPtr node = Boolean(enCOMPARE, op, std::move(field), std::move(constant));
    node->CaseInsensitive = caseInsensitive;
    node->PartialLength = partialLength;
    return node;
}
inline TExpTokenPtr And(TExpTokenPtr left, TExpTokenPtr right) {
    return Boolean(enBINARY, eoAND, std::move(left), std::move(right));
}
inline TExpTokenPtr Or(TExpTokenPtr left, TExpTokenPtr right) {
    return Boolean(enBINARY, eoOR, std::move(left), std::move(right));
}
inline TExpTokenPtr Not(TExpTokenPtr operand) { return Boolean(enUNARY, eoNOT, std::move(operand)); }
inline TExpTokenPtr IsBlank(TExpTokenPtr field, bool blank) {
    return Boolean(enUNARY, blank ? eoISBLANK : eoNOTBLANK, std::move(field));
}
// IN / NOT IN, BETWEEN / NOT BETWEEN: the values in the node's arguments.
inline TExpTokenPtr ListPredicate(TExpOperator op, TExpTokenPtr field, std::vector<TExpTokenPtr> values) {
    // Only Left is set; the list values or the two bounds go into Arguments, with the low bound
    // first for BETWEEN.
    TExpTokenPtr node = Boolean(enEXTBINARY, op, std::move(field));
    node->Arguments = std::move(values);
    return node;
}

// The tree as text, for failure messages.
inline std::string Describe(const TExpToken& node) {
    static const std::vector<std::pair<TExpOperator, const char*>> names = {
        {eoEQ, "="},  {eoNE, "<>"}, {eoLT, "<"},          {eoLE, "<="},          {eoGT, ">"},
        {eoGE, ">="}, {eoAND, "AND"}, {eoOR, "OR"},       {eoNOT, "NOT"},        {eoISBLANK, "IS NULL"},
        {eoNOTBLANK, "IS NOT NULL"}, {eoIN, "IN"}, {eoNOTIN, "NOT IN"}, {eoBETWEEN, "BETWEEN"},
        {eoNOTBETWEEN, "NOT BETWEEN"}};
    // Field nodes print their name and constants print their value; every other node is printed in
    // parentheses around its operator.
    if (node.NodeClass == enFIELD) return node.FieldName;
    if (node.NodeClass == enCONST) {
        if (node.IsNull) return "NULL";
        // Reads up to the zero byte that StringNode always appends.
        if (node.DataType == dtString) return "'" + std::string(reinterpret_cast<const char*>(node.Value.data())) + "'";
        std::int32_t value = 0;
        // Any non-string constant is printed as the 4-byte integer that IntegerNode stores.
        std::memcpy(&value, node.Value.data(), sizeof value);
        return std::to_string(value);
    }
    std::string op = "?";
    // An operator missing from the table prints as "?".
    for (const auto& [each, name] : names)
        if (each == node.Operator) op = name;
    std::string text = "(";
    // NOT is printed before its operand, unlike the other operators, which follow their left
    // operand.
    if (node.NodeClass == enUNARY && node.Operator == eoNOT) return "(NOT " + Describe(*node.Left) + ")";
    if (node.Left) text += Describe(*node.Left) + " ";
    text += op;
    if (node.NodeClass == enCOMPARE)
        text += std::string("[") + (node.CaseInsensitive ? "ci" : "cs") + "," + std::to_string(node.PartialLength) + "]";
    // Every operator carries the node's OptimizeLevel in braces, so failure messages show that
    // field as well.
    text += "{" + std::to_string(node.OptimizeLevel) + "}";
    if (node.Right) text += " " + Describe(*node.Right);
    for (const TExpTokenPtr& argument : node.Arguments) text += " " + Describe(*argument);
    return text + ")";
}

// --- The oracle: a plain evaluation of these trees on a record image ---

// A value as the oracle compares it: null, an integer or a string.
struct TPlainValue {
    // A value is null unless PlainValue fills it; a null keeps Integer 0 and an empty Text, and
    // ordering comparisons of strings rely on that empty Text.
    bool IsNull = true;
    std::int64_t Integer = 0;
    std::string Text;
};

inline std::string Upper(std::string text) {
    // Upper-cases byte by byte through unsigned char, since std::toupper has undefined behaviour
    // for negative char values; in the default C locale only ASCII letters change.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return text;
}

inline TPlainValue PlainValue(const TDataCursor& cursor, const TExpToken& node, std::span<const std::uint8_t> record) {
    TPlainValue value;
    std::vector<std::uint8_t> bytes;
    if (node.NodeClass == enFIELD) {
        const TFieldDefinition definition = cursor.GetPhysicalFieldDefinition(static_cast<std::uint16_t>(node.FieldNumber));
        // The buffer is zero-filled to the field's physical size before the read.
        bytes.assign(definition.PhysicalSize, 0);
        cursor.GetPhysicalField(static_cast<std::uint16_t>(node.FieldNumber), record, value.IsNull, bytes);
    } else {
        bytes = node.Value;
        value.IsNull = node.IsNull;
    }
    if (value.IsNull) return value;
    if (node.DataType == dtString) {
        // strnlen stops at the first zero byte or at the end of the buffer, so a string that fills
        // its whole field still ends within it.
        value.Text.assign(reinterpret_cast<const char*>(bytes.data()), strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } else {
        std::int32_t integer = 0;
        // Integers are taken from the first 4 bytes and sign-extended into the 64-bit Integer.
        std::memcpy(&integer, bytes.data(), sizeof integer);
        value.Integer = integer;
    }
    return value;
}

// The evaluator's rules for these operands: = and <> treat two nulls as equal; ordering
// compares strings with a null as empty and is false for other types with a null side.
inline bool PlainCompare(TExpOperator op, const TPlainValue& a, const TPlainValue& b, bool strings,
                         bool caseInsensitive, std::uint16_t partialLength) {
    if (op == eoEQ || op == eoNE) {
        // Two nulls count as equal, and a null against a non-null as unequal: Tag = NULL is true
        // for a null Tag, and Tag <> NULL is true for any Tag that is set.
        bool equal = a.IsNull == b.IsNull;
        if (equal && !a.IsNull) {
            if (strings) {
                std::string left = caseInsensitive ? Upper(a.Text) : a.Text;
                std::string right = caseInsensitive ? Upper(b.Text) : b.Text;
                // Both sides are cut to the partial length after upper-casing: with length 2,
                // "abc" equals "AB" case-insensitively, since both become "AB".
                if (partialLength > 0) {
                    left = left.substr(0, partialLength);
                    right = right.substr(0, partialLength);
                }
                equal = left == right;
            } else {
                equal = a.Integer == b.Integer;
            }
        }
        return op == eoEQ ? equal : !equal;
    }
    int order = 0;
    // A null string keeps the empty Text from PlainValue, so it orders like "": null < 'b' is
    // true.
    if (strings) {
        // The evaluator orders strings by the table's collation (English without a language).
        order = OSCompareStrings(0, 0, a.Text.c_str(), b.Text.c_str(), 0, false);
    } else {
        // A null integer on either side makes every ordering false, so NOT (Rank < 5) is true for
        // a null Rank.
        if (a.IsNull || b.IsNull) return false;
        order = a.Integer < b.Integer ? -1 : (a.Integer > b.Integer ? 1 : 0);
    }
    switch (op) {
        case eoLT: return order < 0;
        case eoLE: return order <= 0;
        case eoGT: return order > 0;
        // The default case is eoGE, the only ordering left.
        default: return order >= 0;
    }
}

inline bool PlainEvaluate(const TDataCursor& cursor, const TExpToken& node, std::span<const std::uint8_t> record) {
    switch (node.Operator) {
        case eoAND: return PlainEvaluate(cursor, *node.Left, record) && PlainEvaluate(cursor, *node.Right, record);
        case eoOR: return PlainEvaluate(cursor, *node.Left, record) || PlainEvaluate(cursor, *node.Right, record);
        case eoNOT: return !PlainEvaluate(cursor, *node.Left, record);
        case eoISBLANK: return PlainValue(cursor, *node.Left, record).IsNull;
        case eoNOTBLANK: return !PlainValue(cursor, *node.Left, record).IsNull;
        case eoIN:
        case eoNOTIN: {
            const TPlainValue value = PlainValue(cursor, *node.Left, record);
            const bool strings = node.Left->DataType == dtString;
            const bool found = std::any_of(node.Arguments.begin(), node.Arguments.end(), [&](const TExpTokenPtr& each) {
                // Membership uses full-length, case-significant equality; a null field never
                // equals the non-null constants RandomLeaf puts in lists, so it is NOT IN every
                // list.
                return PlainCompare(eoEQ, value, PlainValue(cursor, *each, record), strings, false, 0);
            });
            return node.Operator == eoIN ? found : !found;
        }
        case eoBETWEEN:
        case eoNOTBETWEEN: {
            const TPlainValue value = PlainValue(cursor, *node.Left, record);
            const bool strings = node.Left->DataType == dtString;
            // Both bounds are inclusive: Rank 7 is BETWEEN 7 AND 7. A null Rank is never inside,
            // so NOT BETWEEN accepts it.
            const bool inside = PlainCompare(eoGE, value, PlainValue(cursor, *node.Arguments[0], record), strings, false, 0) &&
                                PlainCompare(eoLE, value, PlainValue(cursor, *node.Arguments[1], record), strings, false, 0);
            return node.Operator == eoBETWEEN ? inside : !inside;
        }
        default:
            // Everything else is a two-operand comparison; the string rules apply when the left
            // operand is a string, and the node's own case and partial-length settings are passed
            // on.
            return PlainCompare(node.Operator, PlainValue(cursor, *node.Left, record),
                                PlainValue(cursor, *node.Right, record), node.Left->DataType == dtString,
                                node.CaseInsensitive, node.PartialLength);
    }
}

}  // namespace strata::testing_cursor
