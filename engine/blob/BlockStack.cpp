/*
 * Hands out spare TBlock objects to the block cache and takes them back. GetNewBlockInstance pops
 * the last spare or allocates one, and ReturnBlockInstance resets a returned block before keeping
 * it, up to Capacity.
 */
#include "engine/blob/BlockStack.h"

#include "engine/blob/Block.h"

namespace strata {

TBlockStack::TBlockStack(TBlobFile& file) : File(file) {}

TBlockStack::~TBlockStack() = default;

std::unique_ptr<TBlock> TBlockStack::GetNewBlockInstance() {
    if (Spares.empty()) return std::make_unique<TBlock>(File);
    std::unique_ptr<TBlock> block = std::move(Spares.back());
    Spares.pop_back();
    return block;
}

void TBlockStack::ReturnBlockInstance(std::unique_ptr<TBlock> block) {
    if (Spares.size() >= Capacity) return;
    block->Initialize();
    block->Modified = false;
    block->BlockNumber = 0;
    block->UseCount = 0;
    block->Cached = false;
    block->MruPrevious = nullptr;
    block->MruNext = nullptr;
    Spares.push_back(std::move(block));
}

}  // namespace strata
