/*
 * Replays each seed file of the fuzz corpus through the code its target feeds and expects no
 * exception. Table seeds are unpacked and written as table files named "base" in a fresh
 * directory, then read whole; decompress seeds are inflated; expression seeds become a filter that
 * must have boolean type. Seeds are listed from the per-target subdirectory of SEED_CORPUS_DIR,
 * and each test asserts the list is not empty, so an empty corpus cannot pass with nothing
 * checked.
 */
#include "fuzz/ExpressionTable.h"
#include "fuzz/PackedTable.h"
#include "fuzz/TableReadThrough.h"
#include "support/Compression.h"
#include "support/FieldTypes.h"
#include "support/SupportFunctions.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Directory order is not fixed, so each loop below names the current seed with SCOPED_TRACE.
std::vector<std::filesystem::path> Seeds(const char* target) {
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SEED_CORPUS_DIR) / target))
        seeds.push_back(entry.path());
    return seeds;
}

TEST(SeedCorpus, EveryTableSeedReadsWholeWithoutAnError) {
    strata::TSupportScope support;
    const std::vector<std::filesystem::path> seeds = Seeds("table");
    ASSERT_FALSE(seeds.empty());
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.filename().string());
        // A new directory per seed keeps files written for one seed from reaching the next.
        testing_files::TestDirectory directory;
        const std::vector<std::uint8_t> input = FileBytes(seed);
        strata::fuzzing::WriteTableFiles(directory.Path(), "base", strata::fuzzing::UnpackTable(input));
        EXPECT_NO_THROW(strata::fuzzing::ReadWholeTable(directory.Path(), "base"));
    }
}

TEST(SeedCorpus, EveryDecompressSeedInflates) {
    const std::vector<std::filesystem::path> seeds = Seeds("decompress");
    ASSERT_FALSE(seeds.empty());
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.filename().string());
        const std::vector<std::uint8_t> input = FileBytes(seed);
        EXPECT_NO_THROW(strata::DecompressBuffer(input.data(), static_cast<std::int64_t>(input.size())));
    }
}

TEST(SeedCorpus, EveryExpressionSeedIsABooleanFilter) {
    strata::TSupportScope support;
    const std::vector<std::filesystem::path> seeds = Seeds("expression");
    ASSERT_FALSE(seeds.empty());
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.filename().string());
        const std::vector<std::uint8_t> input = FileBytes(seed);
        ASSERT_FALSE(input.empty());
        // The first byte holds the fuzz target's options: bit 0 case-insensitive, bit 2 Russian.
        const strata::TExpressionTable table({static_cast<std::uint16_t>((input[0] & 4) != 0 ? 0x0419 : 0), 0});
        const std::string text(input.begin() + 1, input.end());
        strata::TExpTokenPtr filter;
        EXPECT_NO_THROW(filter = table.PrepareFilter(text, (input[0] & 1) != 0));
        // A null filter ends the test here, before the dereference on the next line.
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->DataType, strata::dtBoolean);
    }
}

}  // namespace
