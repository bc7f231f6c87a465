// Repair over every table of the fuzzing corpus, sound and in damaged copies: each file of a
// copy in turn has bytes flipped, a run overwritten, its end cut or is deleted, by a seeded
// generator. The repair never crashes or runs on; it either refuses, leaving every file as it
// was, or leaves a table the whole-table check finds clean. A sound table comes out unchanged.
#include "engine/format/TableFileNames.h"
#include "engine/repair/TableRepair.h"
#include "engine/table/DataTable.h"
#include "engine/table/SessionSettings.h"
#include "engine/verify/TableVerify.h"
#include "fuzz/PackedTable.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iterator>
#include <random>

namespace {

namespace fs = std::filesystem;
using testing_files::ReadWholeFile;
using testing_files::TestDirectory;

// Damaged copies of each seed: enough to reach every file with every kind of damage a few
// times, few enough that the whole test runs in seconds.
constexpr int DamagedCopiesPerSeed = 60;
constexpr std::array<std::string_view, 3> Extensions = {strata::DataFileExtension, strata::IndexFileExtension,
                                                        strata::BlobFileExtension};

std::vector<std::string> FileContents(const std::string& directory) {
    std::vector<std::string> contents;
    for (const std::string_view extension : Extensions) {
        const std::string path = strata::GetTableFilePath(directory, "base", extension);
        contents.push_back(fs::exists(path) ? ReadWholeFile(path) : "(missing)");
    }
    return contents;
}

// One damage to one file; its description.
std::string Damage(const std::string& directory, std::mt19937& random) {
    const std::string_view extension = Extensions[random() % Extensions.size()];
    const std::string path = strata::GetTableFilePath(directory, "base", extension);
    std::string bytes = ReadWholeFile(path);
    const auto at = [&] { return bytes.empty() ? 0 : random() % bytes.size(); };
    std::string what = std::string(extension) + ": ";
    switch (random() % 4) {
        case 0:
            for (int flips = 1 + static_cast<int>(random() % 8); flips > 0 && !bytes.empty(); --flips)
                bytes[at()] = static_cast<char>(random());
            what += "bytes flipped";
            break;
        case 1: {
            const std::size_t start = at();
            for (std::size_t i = start; i < bytes.size() && i < start + 16 + random() % 600; ++i)
                bytes[i] = static_cast<char>(random());
            what += "a run overwritten from " + std::to_string(start);
            break;
        }
        case 2:
            bytes.resize(at());
            what += "cut at " + std::to_string(bytes.size());
            break;
        default:
            fs::remove(path);
            return what + "deleted";
    }
    testing_files::WriteWholeFile(path, bytes);
    return what;
}

std::vector<strata::TTableProblem> Verify(const strata::TSessionSettings& settings, const std::string& directory) {
    strata::TDataTable table(settings, directory, "base");
    table.SetReadOnly(true);
    table.OpenTable();
    std::vector<strata::TTableProblem> problems = strata::VerifyTable(table);
    table.CloseTable(false);
    return problems;
}

TEST(TableRepairCorpus, RepairRefusesUnchangedOrLeavesACleanTable) {
    strata::TSupportScope support;
    const strata::TSessionSettings settings;
    std::mt19937 random(24);
    int repaired = 0;
    int refused = 0;
    for (const auto& seed : fs::directory_iterator(fs::path(SEED_CORPUS_DIR) / "table")) {
        const std::string input = ReadWholeFile(seed.path());
        const strata::fuzzing::TPackedTable packed = strata::fuzzing::UnpackTable(
            {reinterpret_cast<const std::uint8_t*>(input.data()), input.size()});
        for (int copy = 0; copy <= DamagedCopiesPerSeed; ++copy) {
            TestDirectory directory;
            strata::fuzzing::WriteTableFiles(directory.Path(), "base", packed);
            const std::string what = copy == 0 ? "sound" : Damage(directory.Path(), random);
            SCOPED_TRACE(seed.path().filename().string() + ", " + what);
            const std::vector<std::string> before = FileContents(directory.Path());
            std::vector<std::string> changes;
            try {
                changes = strata::RepairTable(settings, directory.Path(), "base", directory / "backup");
            } catch (const std::exception& refusal) {
                EXPECT_NE(copy, 0) << refusal.what();
                EXPECT_EQ(FileContents(directory.Path()), before) << "refused (" << refusal.what() << ") but changed";
                ++refused;
                continue;
            }
            ++repaired;
            if (copy == 0) {
                EXPECT_EQ(FileContents(directory.Path()), before) << "a sound table changed";
            }
            std::vector<strata::TTableProblem> problems;
            ASSERT_NO_THROW(problems = Verify(settings, directory.Path()));
            std::string listed;
            for (const auto& problem : problems) listed += "\n  " + problem.File + ": " + problem.Text;
            for (const auto& change : changes) listed += "\n  changed: " + change;
            EXPECT_TRUE(problems.empty()) << listed;
        }
    }
    // Both ways out were taken: the damage was neither all harmless nor all fatal.
    EXPECT_GT(repaired, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
