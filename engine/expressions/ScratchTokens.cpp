/*
 * Backs each TScratchToken with a node from the calling thread's own stack, creating a node only
 * when every existing one is taken and reusing it afterwards.
 */
#include "engine/expressions/ScratchTokens.h"

#include <memory>
#include <vector>

namespace strata {

namespace {

class TScratchStack {
public:
    TExpToken& Take() {
        if (InUse == Tokens.size()) Tokens.push_back(std::make_unique<TExpToken>());
        return *Tokens[InUse++];
    }
    // Gives back the last node taken, not necessarily this token's, so tokens must end in reverse
    // order of taking.
    void Release() { ClearValueBuffer(*Tokens[--InUse]); }

private:
    std::vector<std::unique_ptr<TExpToken>> Tokens;  // unique_ptr: a taken node never moves
    std::size_t InUse = 0;
};

TScratchStack& ThreadStack() {
    thread_local TScratchStack stack;
    return stack;
}

}  // namespace

TScratchToken::TScratchToken() : Token(ThreadStack().Take()) {}

TScratchToken::~TScratchToken() { ThreadStack().Release(); }

}  // namespace strata
