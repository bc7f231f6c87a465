// TRecordsBitmapStack: the process-wide pool of records bitmaps (support/RecordsBitmap.h),
// so that cursors and filters reuse bitmaps, buffers included, instead of allocating them.
// InitializeSupportFunctions creates it and the last ExitSupportFunctions frees it with the
// bitmaps it holds.
//
// Invariants (CheckInvariants checks them): at most RecordsBitmapStackCapacity bitmaps are
// pooled, none null and none twice. The pool's own section guards them; any thread may take
// and return bitmaps.
//
// TPooledRecordsBitmap holds a bitmap taken from the pool for a scope or an object's life
// and gives it back on every path.
#pragma once

#include "support/RecordsBitmap.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace strata {

inline constexpr std::size_t RecordsBitmapStackCapacity = 64;  // bounds the memory idle bitmaps keep

class TRecordsBitmapStack {
public:
    TRecordsBitmapStack() = default;
    TRecordsBitmapStack(const TRecordsBitmapStack&) = delete;
    TRecordsBitmapStack& operator=(const TRecordsBitmapStack&) = delete;

    // The last bitmap pooled, with all its bits cleared (its size as it was left), or a new,
    // empty one when the pool is empty.
    std::unique_ptr<TRecordsBitmap> GetNewRecordsBitmapInstance();
    // Pools the bitmap, or frees it when the pool is full; `bitmap` is null afterwards.
    // Nothing for a null bitmap.
    void ReturnRecordsBitmapInstance(std::unique_ptr<TRecordsBitmap>& bitmap);

    std::size_t GetCount() const;
    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

private:
    mutable std::mutex Section;
    std::vector<std::unique_ptr<TRecordsBitmap>> Bitmaps;
};

// The process's pool; raises STRATA_NOTINITIALIZED before InitializeSupportFunctions.
TRecordsBitmapStack& RecordsBitmapStack();
// The process's pool, or null when the support library is not initialised.
TRecordsBitmapStack* RecordsBitmapStackIfInitialized();

// For InitializeSupportFunctions and ExitSupportFunctions only, under their lock.
void CreateRecordsBitmapStack();
void FreeRecordsBitmapStack();

// A bitmap from the process's pool (STRATA_NOTINITIALIZED without one), given back when the
// holder goes; freed instead when the pool is already gone.
class TPooledRecordsBitmap {
public:
    TPooledRecordsBitmap();
    TPooledRecordsBitmap(const TPooledRecordsBitmap&) = delete;
    TPooledRecordsBitmap& operator=(const TPooledRecordsBitmap&) = delete;
    ~TPooledRecordsBitmap();

    TRecordsBitmap& operator*() const { return *Bitmap; }
    TRecordsBitmap* operator->() const { return Bitmap.get(); }
    TRecordsBitmap* Get() const { return Bitmap.get(); }

private:
    std::unique_ptr<TRecordsBitmap> Bitmap;
};

}  // namespace strata
