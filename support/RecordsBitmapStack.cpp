/*
 * Keeps one process-wide pool of records bitmaps behind a mutex and publishes its address through
 * an atomic pointer, which readers load without taking a lock. GetNewRecordsBitmapInstance takes a
 * bitmap from the back of the vector and clears its bits. ReturnRecordsBitmapInstance pushes a
 * bitmap back until the pool holds RecordsBitmapStackCapacity. TPooledRecordsBitmap pairs these
 * two calls over an object's life.
 */
#include "support/RecordsBitmapStack.h"

#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

namespace strata {

namespace {

std::unique_ptr<TRecordsBitmapStack> recordsBitmapStack;
std::atomic<TRecordsBitmapStack*> currentRecordsBitmapStack{nullptr};

[[noreturn]] void Broken(const char* what) {
    throw std::logic_error(std::string("records bitmap pool invariant broken: ") + what);
}

}  // namespace

std::unique_ptr<TRecordsBitmap> TRecordsBitmapStack::GetNewRecordsBitmapInstance() {
    std::unique_ptr<TRecordsBitmap> bitmap;
    {
        // The lock covers only the vector; the bitmap is cleared or allocated after the lock is
        // released.
        std::lock_guard guard(Section);
        if (!Bitmaps.empty()) {
            bitmap = std::move(Bitmaps.back());
            Bitmaps.pop_back();
        }
    }
    if (bitmap == nullptr) return std::make_unique<TRecordsBitmap>();
    bitmap->ClearBits();
    return bitmap;
}

void TRecordsBitmapStack::ReturnRecordsBitmapInstance(std::unique_ptr<TRecordsBitmap>& bitmap) {
    std::unique_ptr<TRecordsBitmap> returned = std::move(bitmap);  // freed after the section when not pooled
    if (returned == nullptr) return;
    std::lock_guard guard(Section);
    if (Bitmaps.size() < RecordsBitmapStackCapacity) Bitmaps.push_back(std::move(returned));
}

std::size_t TRecordsBitmapStack::GetCount() const {
    std::lock_guard guard(Section);
    return Bitmaps.size();
}

void TRecordsBitmapStack::CheckInvariants() const {
    std::lock_guard guard(Section);
    if (Bitmaps.size() > RecordsBitmapStackCapacity) Broken("more bitmaps than the capacity");
    for (auto it = Bitmaps.begin(); it != Bitmaps.end(); ++it) {
        if (*it == nullptr) Broken("null entry");
        // Compares pointer values, so one bitmap object held in two slots is caught; with at most
        // 64 entries the quadratic scan stays small.
        if (std::find(it + 1, Bitmaps.end(), *it) != Bitmaps.end()) Broken("a bitmap pooled twice");
    }
}

TRecordsBitmapStack& RecordsBitmapStack() {
    TRecordsBitmapStack* stack = RecordsBitmapStackIfInitialized();
    if (stack == nullptr) RaiseError(STRATA_NOTINITIALIZED);
    return *stack;
}

TRecordsBitmapStack* RecordsBitmapStackIfInitialized() {
    return currentRecordsBitmapStack.load(std::memory_order_acquire);
}

void CreateRecordsBitmapStack() {
    recordsBitmapStack = std::make_unique<TRecordsBitmapStack>();
    // The release store pairs with the acquire load, so a thread that sees the address also sees
    // the fully built pool.
    currentRecordsBitmapStack.store(recordsBitmapStack.get(), std::memory_order_release);
}

void FreeRecordsBitmapStack() {
    // Set to null before the reset, so lookups made after this store get null rather than a pool
    // that is being destroyed.
    currentRecordsBitmapStack.store(nullptr, std::memory_order_release);
    recordsBitmapStack.reset();
}

TPooledRecordsBitmap::TPooledRecordsBitmap() : Bitmap(RecordsBitmapStack().GetNewRecordsBitmapInstance()) {}

TPooledRecordsBitmap::~TPooledRecordsBitmap() {
    // Without a pool, Bitmap is freed along with this object's members.
    if (TRecordsBitmapStack* stack = RecordsBitmapStackIfInitialized()) stack->ReturnRecordsBitmapInstance(Bitmap);
}

}  // namespace strata
