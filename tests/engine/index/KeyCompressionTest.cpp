// The packed forms of leaf entries, byte for byte, and the entries unpacking must refuse.
#include "engine/format/IndexFileLayout.h"
#include "engine/index/KeyCompression.h"
#include "tests/engine/index/IndexFileFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace strata {
namespace {

using TBytes = std::vector<std::uint8_t>;

// One parameter row; Packed omits the record number, which WithRecordSeven appends before the
// comparison.
struct TPackedCase {
    const char* Name;
    TLeafFormat Format;
    std::optional<TBytes> Previous;  // none: the page's first entry
    TBytes Key;
    TBytes Packed;                   // the record number 7 follows
};

// Appends record number 7 as the bytes 7, 0, 0, 0 that follow the key part in these cases.
TBytes WithRecordSeven(TBytes bytes) {
    bytes.insert(bytes.end(), {7, 0, 0, 0});
    return bytes;
}

// The rows trace each mode. Under icDuplicateBytes the first byte is d, the number of leading
// bytes shared with Previous. Under icTrailingBytes it is t, the number of trailing zeros dropped.
// icFull writes d, then t, then the bytes between them. When the format's second member is false,
// the last four key bytes are never dropped as zeros. So in "both before the record ID" d is 1
// ('A'), t is 3, and 'C' plus the four ID bytes remain, though a shared prefix may still run into
// them (d 8).
const TPackedCase PackedCases[] = {
    {"uncompressed", {4, true, icNone}, TBytes{9, 9, 9, 9}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    {"first entry shares nothing", {6, true, icDuplicateBytes}, std::nullopt, {'A', 'B', 'C', 'D', 'E', 'F'},
     {0, 'A', 'B', 'C', 'D', 'E', 'F'}},
    {"three shared bytes", {6, true, icDuplicateBytes}, TBytes{'A', 'B', 'C', 'D', 'E', 'F'},
     {'A', 'B', 'C', 'X', 'Y', 'Z'}, {3, 'X', 'Y', 'Z'}},
    {"trailing zeros", {6, true, icTrailingBytes}, std::nullopt, {'A', 'B', 0, 0, 0, 0}, {4, 'A', 'B'}},
    {"zeros before the record ID", {9, false, icTrailingBytes}, std::nullopt, {'A', 0, 0, 0, 0, 0x80, 0, 0, 5},
     {4, 'A', 0x80, 0, 0, 5}},
    {"zeros of the record ID stay", {9, false, icTrailingBytes}, std::nullopt,
     {'A', 'B', 'C', 'D', 'E', 0x80, 0, 0, 0}, {0, 'A', 'B', 'C', 'D', 'E', 0x80, 0, 0, 0}},
    {"both", {6, true, icFull}, TBytes{'A', 'B', 'C', 'D', 0, 0}, {'A', 'B', 'C', 'E', 0, 0}, {3, 2, 'E'}},
    {"both before the record ID", {9, false, icFull}, TBytes{'A', 'B', 0, 0, 0, 0x80, 0, 0, 1},
     {'A', 'C', 0, 0, 0, 0x80, 0, 0, 2}, {1, 3, 'C', 0x80, 0, 0, 2}},
    {"only the record ID differs", {9, false, icFull}, TBytes{'A', 'B', 'C', 'D', 'E', 0x80, 0, 0, 1},
     {'A', 'B', 'C', 'D', 'E', 0x80, 0, 0, 2}, {8, 0, 2}},
};

class PackedFormTest : public ::testing::TestWithParam<TPackedCase> {};

// Sizes the entry with PackedEntrySize before packing into a buffer of exactly that size, then
// unpacks it and expects d, t, record 7 and the original key back.
TEST_P(PackedFormTest, PacksExactlyAndUnpacksToTheSameKey) {
    const TPackedCase& c = GetParam();
    // A null previous pointer marks the page's first entry, for which d must come out 0.
    const std::uint8_t* previous = c.Previous ? c.Previous->data() : nullptr;
    std::uint8_t d = 0;
    std::uint8_t t = 0;
    CompressKey(c.Format, previous, c.Key.data(), d, t);
    const TBytes expected = WithRecordSeven(c.Packed);
    ASSERT_EQ(PackedEntrySize(c.Format, d, t), static_cast<int>(expected.size()));
    TBytes packed(expected.size());
    PackEntry(c.Format, c.Key.data(), d, t, 7, packed.data());
    EXPECT_EQ(packed, expected);

    // UnpackEntry rebuilds the whole key here, taking the shared prefix from previous and
    // restoring the dropped zeros.
    TBytes key(c.Format.KeySize);
    const TUnpackedEntry unpacked = UnpackEntry(c.Format, packed.data(), packed.size(), previous, key.data());
    EXPECT_EQ(unpacked.Size, packed.size());
    EXPECT_EQ(unpacked.D, d);
    EXPECT_EQ(unpacked.T, t);
    EXPECT_EQ(unpacked.RecordNumber, 7);
    EXPECT_EQ(key, c.Key);
}

INSTANTIATE_TEST_SUITE_P(Modes, PackedFormTest, ::testing::ValuesIn(PackedCases),
                         [](const auto& info) { return index_testing::TestCaseName(info.param.Name); });

// Against its predecessor the 300-byte key shares 299 bytes, and the all-zero key ends in 300
// zeros; both runs are cut to MaxCompressedRun so that d and t fit their single bytes.
TEST(KeyCompressionTest, RunsStopAt254Bytes) {
    const TLeafFormat format{300, true, icFull};
    TBytes previous(300, 0);
    TBytes key(300, 0);
    key[299] = 1;
    std::uint8_t d = 0;
    std::uint8_t t = 0;
    CompressKey(format, previous.data(), key.data(), d, t);
    EXPECT_EQ(d, MaxCompressedRun);
    EXPECT_EQ(t, 0);
    CompressKey(format, nullptr, previous.data(), d, t);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(t, MaxCompressedRun);
}

struct TCorruptCase {
    const char* Name;
    TLeafFormat Format;
    bool HasPrevious;
    TBytes Entry;
};

// The rows break one rule each: d above 0 with no previous key, d or t above the key size of 6, d
// plus t of 7 over a 6-byte key, and 7 bytes where a 4-byte key and its record number need 8.
const TCorruptCase CorruptCases[] = {
    {"a first entry that claims shared bytes", {6, true, icDuplicateBytes}, false, WithRecordSeven({1, 'B', 'C', 'D', 'E', 'F'})},
    {"more shared bytes than a key has", {6, true, icDuplicateBytes}, true, WithRecordSeven({7})},
    {"more zeros than a key has", {6, true, icTrailingBytes}, false, WithRecordSeven({7})},
    {"shared bytes and zeros overlapping", {6, true, icFull}, true, WithRecordSeven({4, 3})},
    {"zeros in the record ID", {9, false, icFull}, true, WithRecordSeven({6, 1, 0, 0})},
    {"an entry running past the page", {4, true, icNone}, false, {1, 2, 3, 4, 7, 0, 0}},
};

class CorruptEntryTest : public ::testing::TestWithParam<TCorruptCase> {};

// A Size of 0 is the refusal; previous is filled with 'A' only so that rows with a predecessor
// have one of the key's length.
TEST_P(CorruptEntryTest, IsRefused) {
    const TCorruptCase& c = GetParam();
    const TBytes previous(c.Format.KeySize, 'A');
    TBytes key(c.Format.KeySize);
    EXPECT_EQ(UnpackEntry(c.Format, c.Entry.data(), c.Entry.size(), c.HasPrevious ? previous.data() : nullptr,
                          key.data())
                  .Size,
              0u);
}

INSTANTIATE_TEST_SUITE_P(Entries, CorruptEntryTest, ::testing::ValuesIn(CorruptCases),
                         [](const auto& info) { return index_testing::TestCaseName(info.param.Name); });

}  // namespace
}  // namespace strata
