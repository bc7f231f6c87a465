/*
 * Keeps a cursor's place in index order as a private copy of one leaf page. The copy is borrowed
 * from the file's spare-page pool in the constructor and handed back in the destructor. Take fills
 * the copy and the entry, and Reset empties it. The key accessors read through CurrentEntry only
 * while HasKey holds.
 */
#include "engine/index/IndexPosition.h"

#include "engine/index/IndexFile.h"
#include "engine/index/Page.h"

#include <stdexcept>
#include <string>

namespace strata {

TIndexPosition::TIndexPosition(TIndexFile& file) : File(file), CurrentPage(file.TakeSparePage()) {
    CurrentPage->ClearForReuse();
}

TIndexPosition::~TIndexPosition() { File.ReturnSparePage(std::move(CurrentPage)); }

void TIndexPosition::Reset() {
    CurrentPage->ClearForReuse();
    CurrentEntry = 0;
    LogicalRecordNumber = 0;
    AtBOF = true;
    AtEOF = true;
}

// Copy takes the format, links and entries but not the page number, so the number is set
// separately. The crack flags are left for the caller to set.
void TIndexPosition::Take(const TPage& leaf, int entry, std::int32_t ordinal) {
    CurrentPage->Copy(leaf);
    CurrentPage->SetPageNumber(leaf.GetPageNumber());
    CurrentEntry = entry;
    LogicalRecordNumber = ordinal;
}

const std::uint8_t* TIndexPosition::GetKey() const { return HasKey() ? CurrentPage->GetKey(CurrentEntry) : nullptr; }

std::int32_t TIndexPosition::GetRecordNumber() const {
    return HasKey() ? CurrentPage->GetRecordNumber(CurrentEntry) : 0;
}

void TIndexPosition::CheckInvariants() const {
    const auto broken = [](const std::string& what) { throw std::logic_error("index position: " + what); };
    const int keys = CurrentPage->GetKeyCount();
    if (keys == 0) {
        if (CurrentEntry != 0) broken("an entry on an empty page");
        if (LogicalRecordNumber != 0) broken("an ordinal without a key");
        if (!AtBOF || !AtEOF) broken("no key but not both crack flags");
        return;
    }
    if (!CurrentPage->IsLeaf()) broken("the page is not a leaf");
    if (CurrentEntry < 1 || CurrentEntry > keys) broken("the entry lies outside the page");
    // An ordinal also counts the keys of every earlier leaf, so it can never be smaller than the
    // entry's place on this page. For example, entry 3 must have an ordinal of at least 3.
    if (LogicalRecordNumber < CurrentEntry) broken("the ordinal is below the entry");
    CurrentPage->CheckInvariants();
}

}  // namespace strata
