#include "support/RecordsBitmap.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <stdexcept>
#include <string>

namespace strata {

namespace {

constexpr std::int64_t BitsGranularity = 256;  // bytes; many small steps would copy a growing bitmap often
constexpr std::int32_t BitsPerWord = 32;
// Words a block count covers: 2048 bits, so a million records are 489 blocks to add, and a
// count's last block costs 64 word counts at most.
constexpr std::int32_t BlockWords = 64;

// Every NumOfBits whose BitCapacity still fits an int32.
constexpr std::int32_t MaxNumOfBits = INT32_MAX / BitsPerWord * BitsPerWord;

[[noreturn]] void Broken(const std::string& what) { throw std::logic_error("records bitmap invariant broken: " + what); }

// Words are read and written by copy: the buffer holds bytes, not words.
std::uint32_t LoadWord(const std::byte* bits, std::int32_t index) {
    std::uint32_t word;
    std::memcpy(&word, bits + std::size_t(index) * sizeof word, sizeof word);
    return word;
}

// Set bits of the words first ... last - 1. Built twice, with the processor's population-count
// instruction and without it, and picked when the program loads: a position in physical order
// is a count over the bitmap, and the library call that counts a word otherwise costs several
// times the instruction.
[[gnu::target_clones("popcnt", "default")]]
std::int32_t CountWords(const std::byte* bits, std::int32_t first, std::int32_t last) {
    std::int32_t total = 0;
    for (std::int32_t i = first; i < last; ++i) total += std::popcount(LoadWord(bits, i));
    return total;
}

int LowestBit(std::uint32_t word) { return std::countr_zero(word); }
int HighestBit(std::uint32_t word) { return BitsPerWord - 1 - std::countl_zero(word); }

// The bits of a word that are meaningful in the last word of a bitmap of `numOfBits` bits.
std::uint32_t LastWordMask(std::int32_t numOfBits) {
    const int used = numOfBits % BitsPerWord;
    return used == 0 ? ~0u : (1u << used) - 1;
}

}  // namespace

std::uint32_t TRecordsBitmap::Word(std::int32_t index) const { return LoadWord(Bits.Data(), index); }

void TRecordsBitmap::SetWord(std::int32_t index, std::uint32_t value) {
    std::memcpy(Bits.Data() + std::size_t(index) * sizeof value, &value, sizeof value);
}

void TRecordsBitmap::SetNumOfBits(std::int32_t n) {
    n = std::clamp(n, 0, MaxNumOfBits);
    if (n == NumOfBits) return;
    const bool growing = n > NumOfBits;
    if (!growing) DropBlockCounts();
    const std::int32_t oldWordCount = WordCount;
    NumOfBits = n;
    BitCapacity = (n + BitsPerWord - 1) / BitsPerWord * BitsPerWord;
    WordCount = BitCapacity / BitsPerWord;
    if (n == 0) {
        Bits.Resize(0);
        return;
    }
    Bits.Resize(std::int64_t(WordCount) * sizeof(std::uint32_t), BitsGranularity);
    ClearBitsPastEnd(oldWordCount);
    // Growing adds clear bits only (a table grows a record at a time): the blocks that became
    // whole are counted, the others keep their counts.
    if (growing && BlockCountsValid) {
        const std::size_t counted = BlockCounts.size();
        BlockCounts.resize(static_cast<std::size_t>(WordCount / BlockWords));
        for (std::size_t block = counted; block < BlockCounts.size(); ++block) {
            const auto first = static_cast<std::int32_t>(block) * BlockWords;
            BlockCounts[block] = CountWords(Bits.Data(), first, first + BlockWords);
        }
    }
}

void TRecordsBitmap::ClearBitsPastEnd(std::int32_t usedWords) {
    if (WordCount > 0) SetWord(WordCount - 1, Word(WordCount - 1) & LastWordMask(NumOfBits));
    if (usedWords > WordCount)
        std::memset(Bits.Data() + std::size_t(WordCount) * sizeof(std::uint32_t), 0,
                    std::size_t(usedWords - WordCount) * sizeof(std::uint32_t));
}

bool TRecordsBitmap::IsBitSet(std::int32_t n) const {
    assert(n >= 1 && n <= NumOfBits);
    return (Word((n - 1) / BitsPerWord) >> ((n - 1) % BitsPerWord) & 1u) != 0;
}

void TRecordsBitmap::SetBit(std::int32_t n) {
    assert(n >= 1 && n <= NumOfBits);
    const std::int32_t index = (n - 1) / BitsPerWord;
    const std::uint32_t bit = 1u << ((n - 1) % BitsPerWord);
    const std::uint32_t word = Word(index);
    if ((word & bit) != 0) return;
    SetWord(index, word | bit);
    AdjustBlockCount(index, 1);
}

void TRecordsBitmap::ClearBit(std::int32_t n) {
    assert(n >= 1 && n <= NumOfBits);
    const std::int32_t index = (n - 1) / BitsPerWord;
    const std::uint32_t bit = 1u << ((n - 1) % BitsPerWord);
    const std::uint32_t word = Word(index);
    if ((word & bit) == 0) return;
    SetWord(index, word & ~bit);
    AdjustBlockCount(index, -1);
}

void TRecordsBitmap::AdjustBlockCount(std::int32_t wordIndex, std::int32_t change) {
    const std::size_t block = static_cast<std::size_t>(wordIndex / BlockWords);
    // The words of a partial last block are counted one by one and have no block count.
    if (BlockCountsValid && block < BlockCounts.size()) BlockCounts[block] += change;
}

void TRecordsBitmap::ClearBits() {
    DropBlockCounts();
    if (Bits.Data() != nullptr) std::memset(Bits.Data(), 0, static_cast<std::size_t>(Bits.Allocated()));
}

void TRecordsBitmap::SetBits() {
    DropBlockCounts();
    if (WordCount == 0) return;
    std::memset(Bits.Data(), 0xFF, std::size_t(WordCount) * sizeof(std::uint32_t));
    ClearBitsPastEnd(WordCount);
}

template <typename TCombine>
void TRecordsBitmap::CombineWords(const TRecordsBitmap& other, TCombine combine) {
    DropBlockCounts();
    for (std::int32_t i = 0; i < WordCount; ++i) SetWord(i, combine(Word(i), i < other.WordCount ? other.Word(i) : 0u));
    ClearBitsPastEnd(WordCount);
}

void TRecordsBitmap::AndBits(const TRecordsBitmap& other) {
    CombineWords(other, [](std::uint32_t a, std::uint32_t b) { return a & b; });
}

void TRecordsBitmap::OrBits(const TRecordsBitmap& other) {
    CombineWords(other, [](std::uint32_t a, std::uint32_t b) { return a | b; });
}

void TRecordsBitmap::XorBits(const TRecordsBitmap& other) {
    CombineWords(other, [](std::uint32_t a, std::uint32_t b) { return a ^ b; });
}

void TRecordsBitmap::NotBits() {
    DropBlockCounts();
    for (std::int32_t i = 0; i < WordCount; ++i) SetWord(i, ~Word(i));
    ClearBitsPastEnd(WordCount);
}

void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
    if (&other == this) return;
    SetNumOfBits(other.NumOfBits);
    DropBlockCounts();
    if (WordCount > 0) std::memcpy(Bits.Data(), other.Bits.Data(), std::size_t(WordCount) * sizeof(std::uint32_t));
}

void TRecordsBitmap::BuildBlockCounts() const {
    BlockCounts.resize(static_cast<std::size_t>(WordCount / BlockWords));
    for (std::size_t block = 0; block < BlockCounts.size(); ++block) {
        const auto first = static_cast<std::int32_t>(block) * BlockWords;
        BlockCounts[block] = CountWords(Bits.Data(), first, first + BlockWords);
    }
    BlockCountsValid = true;
}

std::int32_t TRecordsBitmap::CountFirstWords(std::int32_t words) const {
    const std::int32_t blocks = words / BlockWords;
    // A count within the first blocks costs less than building their counts would.
    if (blocks < 2) return CountWords(Bits.Data(), 0, words);
    if (!BlockCountsValid) BuildBlockCounts();
    std::int32_t total = 0;
    for (std::int32_t block = 0; block < blocks; ++block) total += BlockCounts[static_cast<std::size_t>(block)];
    return total + CountWords(Bits.Data(), blocks * BlockWords, words);
}

std::int32_t TRecordsBitmap::GetTotalBitsSet() const { return CountFirstWords(WordCount); }

std::int32_t TRecordsBitmap::GetPreviousTotalBitsSet(std::int32_t n) const {
    if (n <= 1) return 0;
    const std::int32_t bits = std::min(n - 1, NumOfBits);
    const std::int32_t fullWords = bits / BitsPerWord;
    std::int32_t total = CountFirstWords(fullWords);
    if (bits % BitsPerWord != 0) total += std::popcount(Word(fullWords) & LastWordMask(bits));
    return total;
}

std::int32_t TRecordsBitmap::GetFollowingTotalBitsSet(std::int32_t n) const {
    if (n <= 1) return GetTotalBitsSet();
    if (n > NumOfBits) return 0;
    return GetTotalBitsSet() - GetPreviousTotalBitsSet(n);
}

bool TRecordsBitmap::GetNextBitsSet(std::int32_t& pos, std::int32_t count, std::int32_t& counter) const {
    return WalkBitsSet<true>(pos, count, counter);
}

bool TRecordsBitmap::GetPreviousBitsSet(std::int32_t& pos, std::int32_t count, std::int32_t& counter) const {
    return WalkBitsSet<false>(pos, count, counter);
}

// Takes whole words at a time: a word with fewer set bits than are still needed is passed
// with one population count (words of zeros cost a single test), and only the word that
// holds the target is searched bit by bit. The bits past NumOfBits are clear, so the last
// word needs no mask.
template <bool Forward>
bool TRecordsBitmap::WalkBitsSet(std::int32_t& pos, std::int32_t count, std::int32_t& counter) const {
    std::int32_t start;  // zero-based index of the first bit to look at
    if constexpr (Forward) {
        if (pos >= NumOfBits || NumOfBits == 0) return false;
        start = std::max(pos, 0);
    } else {
        if (pos <= 1 || NumOfBits == 0) return false;
        start = std::min(pos - 1, NumOfBits) - 1;
    }
    const std::byte* bits = Bits.Data();
    const std::int32_t sign = Forward ? 1 : -1;
    std::int32_t needed = std::max(count, 1);
    std::int32_t wordIndex = start / BitsPerWord;
    const int offset = start % BitsPerWord;
    std::uint32_t word = LoadWord(bits, wordIndex) & (Forward ? ~0u << offset : ~0u >> (BitsPerWord - 1 - offset));
    std::int32_t lastFound = -1;
    for (;;) {
        if (word != 0) {
            // A word with a set bit holds the first one: only longer walks count the word's bits.
            const std::int32_t setInWord = needed > 1 ? std::popcount(word) : 1;
            if (setInWord >= needed) {
                for (std::int32_t passed = 1; passed < needed; ++passed)
                    word &= Forward ? word - 1 : ~(1u << HighestBit(word));
                counter += sign * needed;
                pos = wordIndex * BitsPerWord + (Forward ? LowestBit(word) : HighestBit(word)) + 1;
                return true;
            }
            needed -= setInWord;
            counter += sign * setInWord;
            lastFound = wordIndex * BitsPerWord + (Forward ? HighestBit(word) : LowestBit(word));
        }
        if constexpr (Forward) {
            if (++wordIndex == WordCount) break;
        } else {
            if (wordIndex-- == 0) break;
        }
        word = LoadWord(bits, wordIndex);
    }
    if (lastFound >= 0) pos = lastFound + 1;
    return false;
}

void TRecordsBitmap::CheckInvariants() const {
    if (NumOfBits < 0 || NumOfBits > MaxNumOfBits) Broken("NumOfBits out of range");
    if (BitCapacity != (NumOfBits + BitsPerWord - 1) / BitsPerWord * BitsPerWord)
        Broken("BitCapacity is not NumOfBits rounded up to 32");
    if (WordCount != BitCapacity / BitsPerWord) Broken("WordCount is not BitCapacity / 32");
    const std::int64_t size = Bits.Allocated();
    if (size % BitsGranularity != 0) Broken("BitsSize is not a multiple of 256");
    if (size < std::int64_t(WordCount) * std::int64_t(sizeof(std::uint32_t))) Broken("buffer smaller than WordCount");
    if ((size == 0) != (NumOfBits == 0)) Broken("buffer held without bits, or bits without a buffer");
    if (WordCount > 0 && (Word(WordCount - 1) & ~LastWordMask(NumOfBits)) != 0) Broken("bit set past NumOfBits");
    for (std::int64_t i = WordCount; i < size / std::int64_t(sizeof(std::uint32_t)); ++i)
        if (Word(static_cast<std::int32_t>(i)) != 0) Broken("bit set past the last word");
    if (BlockCountsValid) {
        if (BlockCounts.size() != static_cast<std::size_t>(WordCount / BlockWords)) Broken("not one count per block");
        for (std::size_t block = 0; block < BlockCounts.size(); ++block) {
            const auto first = static_cast<std::int32_t>(block) * BlockWords;
            if (BlockCounts[block] != CountWords(Bits.Data(), first, first + BlockWords))
                Broken("a block count is not its words' set bits");
        }
    }
}

}  // namespace strata
