// The node pool and whole-tree operations of ExpToken.h.
#include "engine/expressions/ExpToken.h"

#include <cstddef>
#include <mutex>
#include <utility>

namespace strata {

namespace {

constexpr std::size_t ExpTokenStackCapacity = 256;  // a few filters' trees; bounds what idle nodes keep

// Idle nodes, cleared, with their buffers kept for reuse.
class TExpTokenStack {
public:
    // Runs at program exit and frees the idle nodes still held.
    ~TExpTokenStack() {
        for (TExpToken* token : Tokens) delete token;
    }
    // Returns null when no idle node is held, and the caller then allocates one.
    TExpToken* Take() {
        // One pool serves every thread, so each access holds the mutex.
        std::lock_guard lock(Section);
        if (Tokens.empty()) return nullptr;
        TExpToken* token = Tokens.back();
        Tokens.pop_back();
        return token;
    }
    // False when full: the caller frees the node.
    bool Keep(TExpToken* token) {
        std::lock_guard lock(Section);
        if (Tokens.size() >= ExpTokenStackCapacity) return false;
        Tokens.push_back(token);
        return true;
    }

private:
    std::mutex Section;
    std::vector<TExpToken*> Tokens;
};

// Created on first use; C++ makes this initialisation thread-safe.
TExpTokenStack& Pool() {
    static TExpTokenStack pool;
    return pool;
}

// Clears a node for reuse, keeping its buffers' memory; its operands go back to the pool.
void Clear(TExpToken& token) {
    token.Text.clear();
    token.NodeClass = enNULL;
    token.Operator = eoNOTDEFINED;
    token.FieldName.clear();
    token.TableName.clear();
    token.FieldNumber = 0;
    token.DataType = 0;
    token.SubType = 0;
    token.DataSize = 0;
    token.Precision = 0;
    token.Scale = 0;
    ClearValueBuffer(token);
    token.IsNull = true;
    token.PartialLength = 0;
    token.CaseInsensitive = false;
    token.OptimizeLevel = olNone;
    // Resetting the operand pointers runs their deleter, TExpTokenReturn, so a whole subtree is
    // cleared and pooled node by node.
    token.Left.reset();
    token.Right.reset();
    token.Arguments.clear();
}

}  // namespace

void ClearValueBuffer(TExpToken& token) {
    // A buffer grown past KeptValueCapacity is released by swapping it with an empty vector,
    // because clear keeps capacity; smaller buffers keep their memory for the next value.
    if (token.Value.capacity() > KeptValueCapacity) {
        std::vector<std::uint8_t>().swap(token.Value);
    } else {
        token.Value.clear();
    }
}

void TExpTokenReturn::operator()(TExpToken* token) const noexcept {
    // The node is cleared before pooling so that idle nodes hold no operands or values; when the
    // pool is full, the node is deleted instead.
    Clear(*token);
    if (!Pool().Keep(token)) delete token;
}

TExpTokenPtr GetNewExpTokenInstance() {
    // A pooled node was cleared when it was returned, so it looks like a fresh one.
    if (TExpToken* token = Pool().Take()) return TExpTokenPtr(token);
    return TExpTokenPtr(new TExpToken);
}

// Taking the pointer by value and resetting it hands the node to the deleter, which pools it or
// frees it.
void ReturnExpTokenInstance(TExpTokenPtr token) { token.reset(); }

TExpTokenPtr CopyExpressionTokens(const TExpToken& tree) {
    TExpTokenPtr copy = GetNewExpTokenInstance();
    copy->Text = tree.Text;
    copy->NodeClass = tree.NodeClass;
    copy->Operator = tree.Operator;
    copy->FieldName = tree.FieldName;
    copy->TableName = tree.TableName;
    copy->FieldNumber = tree.FieldNumber;
    copy->DataType = tree.DataType;
    copy->SubType = tree.SubType;
    copy->DataSize = tree.DataSize;
    copy->Precision = tree.Precision;
    copy->Scale = tree.Scale;
    copy->Value = tree.Value;
    copy->IsNull = tree.IsNull;
    copy->PartialLength = tree.PartialLength;
    copy->CaseInsensitive = tree.CaseInsensitive;
    copy->OptimizeLevel = tree.OptimizeLevel;
    // Makes a deep copy: each operand and argument is copied recursively into nodes from the pool,
    // so the copy and the source share no nodes.
    if (tree.Left) copy->Left = CopyExpressionTokens(*tree.Left);
    if (tree.Right) copy->Right = CopyExpressionTokens(*tree.Right);
    copy->Arguments.reserve(tree.Arguments.size());
    for (const TExpTokenPtr& argument : tree.Arguments) copy->Arguments.push_back(CopyExpressionTokens(*argument));
    return copy;
}

bool CompareExpressionTokens(const TExpToken* a, const TExpToken* b) {
    // Two nulls compare equal; a null and a node do not.
    if (a == nullptr || b == nullptr) return a == b;
    // Text and OptimizeLevel are not compared, and Value only when the node is not null, so two
    // null nodes whose stale value bytes differ still match.
    if (a->NodeClass != b->NodeClass || a->Operator != b->Operator || a->FieldName != b->FieldName ||
        a->TableName != b->TableName ||
        a->FieldNumber != b->FieldNumber || a->DataType != b->DataType || a->SubType != b->SubType ||
        a->DataSize != b->DataSize || a->Precision != b->Precision || a->Scale != b->Scale ||
        a->IsNull != b->IsNull || (!a->IsNull && a->Value != b->Value) || a->PartialLength != b->PartialLength ||
        a->CaseInsensitive != b->CaseInsensitive || a->Arguments.size() != b->Arguments.size())
        return false;
    if (!CompareExpressionTokens(a->Left.get(), b->Left.get()) ||
        !CompareExpressionTokens(a->Right.get(), b->Right.get()))
        return false;
    for (std::size_t i = 0; i < a->Arguments.size(); ++i)
        if (!CompareExpressionTokens(a->Arguments[i].get(), b->Arguments[i].get())) return false;
    return true;
}

}  // namespace strata
