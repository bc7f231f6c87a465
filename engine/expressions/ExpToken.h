// TExpToken: one node of an expression tree (a filter over a record's fields), and the
// process-wide pool the trees' nodes come from.
//
// Ownership: a node owns its operands (Left, Right) and arguments; TExpTokenPtr returns a
// whole tree to the pool when it goes. The pool has its own section: any thread may take and
// return nodes; a tree itself belongs to one thread at a time (its cursor's).
//
// Shapes of the trees the parser builds (and that the checks, the preparation and the
// evaluator take):
//   enBINARY      eoEQ..eoLE, eoAND, eoOR, eoADD (also ||), eoSUB, eoMUL, eoDIV: Left, Right
//   enCOMPARE     as enBINARY for eoEQ..eoLE, with CaseInsensitive and PartialLength
//   enUNARY       eoNOT, eoMINUS, eoPLUS, eoISBLANK (IS NULL), eoNOTBLANK (IS NOT NULL): Left
//   enEXTBINARY   eoLIKE, eoNOTLIKE: Left the value, Right the pattern
//                 eoIN, eoNOTIN: Left the value, Arguments the values of the list
//                 eoBETWEEN, eoNOTBETWEEN: Left the value, Arguments the low and the high bound
//   enFUNC        Arguments in the order written (engine/expressions/ParserFunctions.cpp);
//                 CAST's target type is the node's own DataType, SubType, DataSize, Precision
//                 and Scale
//   enFIELD       FieldName, and TableName when qualified (which a filter refuses)
//   enCONST       a typed Value; the NULL constant is null and of type 0
//
// Values: Value holds the node's value in the encoding a record stores for DataType (the
// value bytes after the has-value byte, little-endian; a string zero-terminated, DataSize
// its characters + 1). A boolean is 16 bits, -1 true and 0 false. IsNull says there is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace strata {

// Names and values are those the trees were always stored with.
enum TExpNodeClass : std::uint8_t {
    enNULL,
    enUNARY,
    enBINARY,
    enCOMPARE,
    enFIELD,
    enCONST,
    enTUPLE,
    enCONTINUE,
    enUDF,
    enLIST,
    enFUNC,
    enLISTELEM,
    enEXTBINARY,
};

enum TExpOperator : std::uint8_t {
    eoNOTDEFINED,
    eoISBLANK,
    eoNOTBLANK,
    eoEQ,
    eoNE,
    eoGT,
    eoLT,
    eoGE,
    eoLE,
    eoNOT,
    eoAND,
    eoOR,
    eoTUPLE,
    eoFIELD,
    eoCONST,
    eoMINUS,
    eoPLUS,
    eoADD,
    eoSUB,
    eoMUL,
    eoDIV,
    eoMOD,
    eoREM,
    eoSUM,
    eoRUNSUM,
    eoCOUNT,
    eoMIN,
    eoMAX,
    eoAVG,
    eoCONT,
    eoUDF,
    eoCONTINUE,
    eoLIKE,
    eoIN,
    eoSUBIN,
    eoLIST,
    eoUPPER,
    eoLOWER,
    eoFUNC,
    eoLISTELEM,
    eoASSIGN,
    eoBETWEEN,
    eoNOTBETWEEN,
    eoNOTLIKE,
    eoNOTIN,
    eoNOTSUBIN,
    eoSUBSTRING,
    eoREPLACE,
    eoPOS,
    eoOCCURS,
    eoTRIMLEADING,
    eoTRIMTRAILING,
    eoTRIMBOTH,
    eoLENGTH,
    eoCAST,
    eoEXTRACTYEAR,
    eoEXTRACTMONTH,
    eoEXTRACTWEEK,
    eoEXTRACTDAY,
    eoEXTRACTDAYOFWEEK,
    eoEXTRACTHOUR,
    eoEXTRACTMINUTE,
    eoEXTRACTSECOND,
    eoIF,
    eoABS,
    eoROUND,
    eoTEXTSEARCH,
    eoTEXTOCCURS,
};

// The six comparisons =, <>, >, <, >= and <=, which the operators list together.
inline bool IsComparison(TExpOperator operation) { return operation >= eoEQ && operation <= eoLE; }

// How much of a condition an index answers: nothing (every record is read), part of it, or
// all of it. The cursor's filter analysis writes it into each node it looks at.
enum TOptimizeLevel : std::uint8_t { olNone = 0, olPartial = 1, olFull = 2 };

struct TExpToken;

// Gives a whole tree back to the pool.
struct TExpTokenReturn {
    void operator()(TExpToken* token) const noexcept;
};
using TExpTokenPtr = std::unique_ptr<TExpToken, TExpTokenReturn>;

struct TExpToken {
    std::string Text;  // as written: operator, function, field name or constant text
    TExpNodeClass NodeClass = enNULL;
    TExpOperator Operator = eoNOTDEFINED;
    std::string FieldName;         // a field node's field, at most 255 characters
    std::string TableName;         // the correlation name qualifying a field (SQL only)
    std::int16_t FieldNumber = 0;  // once resolved
    std::uint8_t DataType = 0;     // the field type code of the node's value (0: not yet typed)
    std::uint8_t SubType = 0;
    std::int32_t DataSize = 0;
    std::uint8_t Precision = 0;  // BCD precision and scale
    std::uint8_t Scale = 0;
    std::vector<std::uint8_t> Value;
    bool IsNull = true;
    std::uint16_t PartialLength = 0;  // a comparison of the first so many characters; 0: whole values
    bool CaseInsensitive = false;     // a comparison of strings without regard to case
    TOptimizeLevel OptimizeLevel = olNone;
    TExpTokenPtr Left;   // the operand of a unary node, the left one of a binary node
    TExpTokenPtr Right;  // the right operand of a binary node
    std::vector<TExpTokenPtr> Arguments;  // a function's arguments, a list's values
};

// An idle node keeps a value buffer up to this size for its next use; a larger one (a long
// memo's text) is given back instead of being held by the pool.
inline constexpr std::size_t KeptValueCapacity = std::size_t{64} << 10;  // any name, address or note

// Clears a node's value, keeping its buffer's memory up to KeptValueCapacity.
void ClearValueBuffer(TExpToken& token);

// A cleared node from the pool (or a new one).
TExpTokenPtr GetNewExpTokenInstance();
// Takes the node back, its operands and arguments with it (FreeExpressionTokens). The pool
// keeps up to ExpTokenStackCapacity idle nodes.
void ReturnExpTokenInstance(TExpTokenPtr token);
inline void FreeExpressionTokens(TExpTokenPtr& tree) { ReturnExpTokenInstance(std::move(tree)); }
// A deep copy.
TExpTokenPtr CopyExpressionTokens(const TExpToken& tree);
// Whether two trees are alike node by node (class, operator, field, type, value, options).
bool CompareExpressionTokens(const TExpToken* a, const TExpToken* b);

}  // namespace strata
