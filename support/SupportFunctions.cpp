/*
 * Creates the file list, the records-bitmap pool and the character maps on the first
 * InitializeSupportFunctions and frees them on the matching last ExitSupportFunctions, counting
 * the calls under one mutex. The file list is published through an atomic pointer so that lookups
 * need no lock.
 */
#include "support/SupportFunctions.h"

#include "support/CharMaps.h"
#include "support/FileLayer.h"
#include "support/RecordsBitmapStack.h"
#include "support/errors/StrataErrors.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace strata {

namespace {

std::mutex lifetimeSection;
int initializations = 0;
std::unique_ptr<TFileList> fileList;
std::atomic<TFileList*> currentFileList{nullptr};

}  // namespace

void InitializeSupportFunctions() {
    std::lock_guard guard(lifetimeSection);
    // The increment comes after the test, so only the call that finds the count at 0 builds the
    // objects.
    if (initializations++ > 0) return;
    fileList = std::make_unique<TFileList>();
    CreateRecordsBitmapStack();
    CreateLanguageCharMaps();
    currentFileList.store(fileList.get(), std::memory_order_release);
}

void ExitSupportFunctions() {
    std::lock_guard guard(lifetimeSection);
    if (initializations == 0 || --initializations > 0) return;
    // Unpublished before the list is reset, so later lookups get null.
    currentFileList.store(nullptr, std::memory_order_release);
    fileList.reset();
    FreeRecordsBitmapStack();
    FreeLanguageCharMaps();
}

TFileList& FileList() {
    TFileList* list = FileListIfInitialized();
    if (list == nullptr) RaiseError(STRATA_NOTINITIALIZED);
    return *list;
}

TFileList* FileListIfInitialized() { return currentFileList.load(std::memory_order_acquire); }

}  // namespace strata
