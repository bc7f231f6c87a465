// TRecordsBitmap: a growable bit set over record numbers 1 ... NumOfBits, with counting and
// walks to the next or previous set bit. Cursors and filters keep the live, ranged, accepted
// and visible records in them; they take them from the process-wide pool
// (support/RecordsBitmapStack.h).
//
// Layout: 32-bit words; record number n is bit (n - 1) mod 32 of word (n - 1) div 32, bit 0
// the least significant.
//
// Invariants (CheckInvariants checks them):
//   - BitCapacity is NumOfBits rounded up to a multiple of 32 and WordCount = BitCapacity / 32;
//   - BitsSize is a multiple of 256, at least 4 * WordCount, and 0 exactly when NumOfBits is 0
//     (the buffer grows in steps of 256 bytes and shrinks only to nothing);
//   - every bit of the buffer past bit NumOfBits is clear. So counts and walks need no end
//     mask, and the bits that SetNumOfBits adds are clear even when the buffer had room for
//     them (a bitmap that once was all ones, inverted or larger never shows stale bits);
//   - while BlockCountsValid, BlockCounts[b] is the number of set bits in words
//     b * BlockWords ... (b + 1) * BlockWords - 1, for every block of whole words.
//
// Counts: a count over a large bitmap adds the counts of the blocks before its end and counts
// only the words of the last block. SetBit and ClearBit keep the block counts; every change of
// the whole bitmap drops them, and the next large count builds them again (one pass, as a
// count without them would have cost). A cursor standing on a record counts the visible
// records before it at every step of a random walk: this makes that count cost a few hundred
// additions at a million records instead of a pass over the whole bitmap.
//
// Record numbers given to IsBitSet, SetBit and ClearBit must lie in 1 ... NumOfBits; they are
// not checked (callers size the bitmap with SetNumOfBits first). Walk positions and the
// bitmap operands of the word-wise operations may be of any size.
//
// A bitmap is used by one thread at a time.
#pragma once

#include "support/GrowableBuffer.h"

#include <cstdint>
#include <vector>

namespace strata {

class TRecordsBitmap {
public:
    TRecordsBitmap() = default;
    TRecordsBitmap(const TRecordsBitmap&) = delete;
    TRecordsBitmap& operator=(const TRecordsBitmap&) = delete;

    // Nothing when n equals NumOfBits; 0 (or less) releases the buffer. Bits kept keep their
    // values; bits added are clear.
    void SetNumOfBits(std::int32_t n);

    bool IsBitSet(std::int32_t n) const;
    void SetBit(std::int32_t n);
    void ClearBit(std::int32_t n);
    void ClearBits();
    // Sets bits 1 ... NumOfBits.
    void SetBits();

    // Word-wise with `other` over this bitmap's words; words `other` lacks count as zero and
    // bits of `other` past this bitmap's NumOfBits are ignored.
    void AndBits(const TRecordsBitmap& other);
    void OrBits(const TRecordsBitmap& other);
    void XorBits(const TRecordsBitmap& other);
    void NotBits();
    // Same NumOfBits and bits as `other`.
    void Assign(const TRecordsBitmap& other);

    // Set bits among 1 ... NumOfBits.
    std::int32_t GetTotalBitsSet() const;
    // Set bits among 1 ... n - 1 (0 when n <= 1; bits past NumOfBits count as clear).
    std::int32_t GetPreviousTotalBitsSet(std::int32_t n) const;
    // Set bits among n ... NumOfBits (all of them when n <= 1, 0 past NumOfBits).
    std::int32_t GetFollowingTotalBitsSet(std::int32_t n) const;

    // Walks from bit pos + 1 up to bit NumOfBits to the count-th set bit (the first one when
    // count <= 0), adding 1 to counter for each set bit passed, that one included. True with
    // pos on it; false when fewer follow, with pos on the last set bit found (unchanged when
    // none). False at once when pos + 1 > NumOfBits.
    bool GetNextBitsSet(std::int32_t& pos, std::int32_t count, std::int32_t& counter) const;
    // The same from bit pos - 1 down to bit 1, subtracting from counter; a start past
    // NumOfBits starts at NumOfBits.
    bool GetPreviousBitsSet(std::int32_t& pos, std::int32_t count, std::int32_t& counter) const;

    std::int32_t GetNumOfBits() const { return NumOfBits; }
    std::int32_t GetBitCapacity() const { return BitCapacity; }
    std::int32_t GetWordCount() const { return WordCount; }
    std::int32_t GetBitsSize() const { return static_cast<std::int32_t>(Bits.Allocated()); }

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

private:
    template <bool Forward>
    bool WalkBitsSet(std::int32_t& pos, std::int32_t count, std::int32_t& counter) const;
    template <typename TCombine>
    void CombineWords(const TRecordsBitmap& other, TCombine combine);
    // Clears the bits past NumOfBits in the first `usedWords` words of the buffer.
    void ClearBitsPastEnd(std::int32_t usedWords);

    std::uint32_t Word(std::int32_t index) const;
    void SetWord(std::int32_t index, std::uint32_t value);
    // Set bits of the words 0 ... words - 1.
    std::int32_t CountFirstWords(std::int32_t words) const;
    void BuildBlockCounts() const;
    void DropBlockCounts() { BlockCountsValid = false; }
    // Keeps the word's block count after one of its bits went from clear to set (+1) or back (-1).
    void AdjustBlockCount(std::int32_t wordIndex, std::int32_t change);

    TGrowableBuffer Bits;
    std::int32_t NumOfBits = 0;
    std::int32_t BitCapacity = 0;
    std::int32_t WordCount = 0;
    // Caches of the counts, which a const count may build (one thread at a time).
    mutable std::vector<std::int32_t> BlockCounts;
    mutable bool BlockCountsValid = false;
};

}  // namespace strata
