#include "fuzz/PackedTable.h"
#include "fuzz/TableReadThrough.h"
#include "support/Compression.h"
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

}  // namespace
