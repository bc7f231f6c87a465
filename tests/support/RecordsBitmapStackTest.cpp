// The process-wide pool of records bitmaps.
#include "support/RecordsBitmapStack.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace strata {
namespace {

// Exercises the process-wide pool of records bitmaps, which exists only while a TSupportScope
// keeps the support library initialised. Bitmaps are taken as unique_ptrs and handed back through
// ReturnRecordsBitmapInstance, which nulls the caller's pointer. A TPooledRecordsBitmap takes a
// bitmap when constructed and returns it when destroyed, including during unwinding, and frees it
// if the pool is already gone. The pool keeps at most RecordsBitmapStackCapacity bitmaps and hands
// out the last one returned first.
TEST(RecordsBitmapStack, ExistsOnlyWhileTheSupportLibraryIsInitialised) {
    EXPECT_EQ(RecordsBitmapStackIfInitialized(), nullptr);
    // Constructing a holder without a pool throws STRATA_NOTINITIALIZED; ADD_FAILURE runs only if
    // it did not.
    try {
        TPooledRecordsBitmap bitmap;
        ADD_FAILURE() << "a bitmap without a pool";
    } catch (const EStrataEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), STRATA_NOTINITIALIZED);
    }
    TSupportScope support;
    EXPECT_EQ(&RecordsBitmapStack(), RecordsBitmapStackIfInitialized());
}

TEST(RecordsBitmapStack, KeepsAtMost64AndHandsTheLastOneBackCleared) {
    TSupportScope support;
    TRecordsBitmapStack& stack = RecordsBitmapStack();
    std::vector<std::unique_ptr<TRecordsBitmap>> taken;
    // Seventy bitmaps outnumber the capacity, so returning all of them fills the pool without
    // growing it past the capacity.
    for (int i = 0; i < 70; ++i) taken.push_back(stack.GetNewRecordsBitmapInstance());
    for (auto& bitmap : taken) {
        stack.ReturnRecordsBitmapInstance(bitmap);
        EXPECT_EQ(bitmap, nullptr);
    }
    EXPECT_EQ(stack.GetCount(), RecordsBitmapStackCapacity);
    stack.CheckInvariants();

    std::unique_ptr<TRecordsBitmap> bitmap = stack.GetNewRecordsBitmapInstance();
    TRecordsBitmap* const reused = bitmap.get();
    // The next bitmap taken is the last one returned; its 100 set bits come back cleared, but its
    // size of 100 is kept.
    bitmap->SetNumOfBits(100);
    bitmap->SetBits();
    stack.ReturnRecordsBitmapInstance(bitmap);
    bitmap = stack.GetNewRecordsBitmapInstance();
    EXPECT_EQ(bitmap.get(), reused);
    EXPECT_EQ(bitmap->GetNumOfBits(), 100);
    EXPECT_EQ(bitmap->GetTotalBitsSet(), 0);
    bitmap->CheckInvariants();
    stack.ReturnRecordsBitmapInstance(bitmap);
    stack.ReturnRecordsBitmapInstance(bitmap);  // null: nothing
    EXPECT_EQ(stack.GetCount(), RecordsBitmapStackCapacity);
}

TEST(RecordsBitmapStack, AHolderGivesItsBitmapBackOnEveryPath) {
    TSupportScope support;
    TRecordsBitmap* held = nullptr;
    try {
        TPooledRecordsBitmap bitmap;
        held = bitmap.Get();
        bitmap->SetNumOfBits(10);
        throw std::runtime_error("failure while the bitmap is held");
    } catch (const std::runtime_error&) {
    }
    // The throw destroyed the holder, which returned its bitmap, so the pool holds one, and the
    // next holder gets that same object.
    EXPECT_EQ(RecordsBitmapStack().GetCount(), 1u);
    TPooledRecordsBitmap again;
    EXPECT_EQ(again.Get(), held);
}

TEST(RecordsBitmapStack, AHolderThatOutlivesThePoolFreesItsBitmap) {
    std::optional<TPooledRecordsBitmap> late;
    {
        TSupportScope support;
        late.emplace();
    }
    EXPECT_EQ(RecordsBitmapStackIfInitialized(), nullptr);
    late.reset();  // the leak checker reports the bitmap unless this frees it
}

TEST(RecordsBitmapStack, ThreadsShareThePool) {
    TSupportScope support;
    std::vector<std::thread> threads;
    // Each thread holds one bitmap at a time, so at most eight are out at once, and at least one
    // must end up back in the pool.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                TPooledRecordsBitmap bitmap;
                bitmap->SetNumOfBits(64 + t);
                bitmap->SetBit(64 + t);
            }
        });
    for (auto& thread : threads) thread.join();
    RecordsBitmapStack().CheckInvariants();
    EXPECT_GE(RecordsBitmapStack().GetCount(), 1u);
    EXPECT_LE(RecordsBitmapStack().GetCount(), 8u);
}

}  // namespace
}  // namespace strata
