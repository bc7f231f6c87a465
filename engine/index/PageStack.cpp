/*
 * Keeps a short stack of spare TPage objects for one index file: GetNewPageInstance pops the most
 * recently returned one, or allocates a page bound to the file, and ReturnPageInstance clears and
 * unnumbers a page before keeping it.
 */
#include "engine/index/PageStack.h"

#include "engine/index/Page.h"

namespace strata {

TPageStack::TPageStack(TIndexFile& file) : File(file) {}

TPageStack::~TPageStack() = default;

std::unique_ptr<TPage> TPageStack::GetNewPageInstance() {
    if (Spares.empty()) return std::make_unique<TPage>(File);
    std::unique_ptr<TPage> page = std::move(Spares.back());
    Spares.pop_back();
    return page;
}

void TPageStack::ReturnPageInstance(std::unique_ptr<TPage> page) {
    // A null page is ignored; once Capacity spares are held, the page is dropped and freed with
    // its unique_ptr.
    if (page == nullptr || Spares.size() >= Capacity) return;
    page->Initialize();
    page->SetPageNumber(0);
    Spares.push_back(std::move(page));
}

}  // namespace strata
