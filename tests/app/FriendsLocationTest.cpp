// Where the friends table's folder is: the override, the program's folder, the user's data home.

#include "app/FriendsLocation.h"
#include "platform/FaultInjection.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using brisvel::FriendsFolder;
using brisvel::MakeFriendsFolder;
using brisvel::TFriendsLocationSettings;
using testing_files::PathExists;
using testing_files::RunningAsRoot;
using testing_files::TestDirectory;

// One row of the parameterised test: how the folders are laid out before FriendsFolder is asked,
// and the folder it must answer, with every path below the test's directory unless
// DataHomeRelative says otherwise.
struct TLocationCase {
    // Also the gtest name of the case, through the lambda at the end of the instantiation, so each
    // case needs a distinct name made of identifier characters.
    const char* Name;
    // Folders below are relative to the test's directory; an empty one is not set.
    std::string ProgramFolder = "program";
    bool ProgramReadOnly = false;
    // BASE is made inside the program folder before that folder is made read-only, so it can exist
    // even in a read-only case.
    bool BaseBesideProgram = false;
    std::string Override = {};
    std::string DataHome = {};
    // $XDG_DATA_HOME as it stands, not below the test's directory.
    bool DataHomeRelative = false;
    // Where the folder must be.
    std::string Expected;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const TLocationCase& location) { return out << location.Name; }

class FriendsLocationTest : public ::testing::TestWithParam<TLocationCase> {
protected:
    // A fresh directory for each test; every folder a case names lies below it.
    TestDirectory Root;
};

// A folder the process cannot write to. Root writes anywhere, so for root the OS layer is told
// to answer as it would for anyone else.
std::unique_ptr<platform::FaultInjector> MakeReadOnly(const std::string& folder) {
    // Only the write bits are removed, so the folder can still be listed and entered.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                             std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    // For anyone but root, the permissions alone make the folder read-only, so no injector is
    // needed.
    if (!RunningAsRoot()) {
        return nullptr;
    }
    auto faults = std::make_unique<platform::FaultInjector>();
    // Access calls on paths containing this folder fail with EACCES while the returned injector is
    // held.
    faults->Fail(platform::Call::Access, EACCES, {.times = -1, .pathPart = folder});
    return faults;
}

TEST_P(FriendsLocationTest, ChoosesTheFolderByTheRules) {
    const TLocationCase& location = GetParam();
    // The trailing slash matters: program + "BASE" must give ".../program/BASE", not
    // ".../programBASE".
    const std::string program = Root / location.ProgramFolder + "/";
    std::filesystem::create_directories(program);
    if (location.BaseBesideProgram) {
        std::filesystem::create_directory(program + "BASE");
    }
    TFriendsLocationSettings settings;
    settings.ExecutableDirectory = program;
    settings.HomeDirectory = Root / "home";
    if (!location.Override.empty()) {
        // An empty Override leaves BaseOverride unset, so only the override cases exercise it.
        settings.BaseOverride = Root / location.Override;
    }
    if (!location.DataHome.empty()) {
        // With DataHomeRelative the bare "xdg" is passed on unchanged; RelativeDataHomeIsIgnored
        // expects this to fall back to home/.local/share.
        settings.DataHome = location.DataHomeRelative ? location.DataHome : Root / location.DataHome;
    }
    // This runs after BASE is made, because making BASE needs write access to the program folder.
    const auto readOnly = location.ProgramReadOnly ? MakeReadOnly(program) : nullptr;

    EXPECT_EQ(FriendsFolder(settings), Root / location.Expected);
    // Choosing makes nothing.
    EXPECT_FALSE(PathExists(Root / "home"));
    EXPECT_FALSE(PathExists(Root / "xdg"));
    EXPECT_FALSE(PathExists(Root / "elsewhere"));
    // BASE exists afterwards only when the case made it, so choosing created none, even in a
    // writable program folder.
    EXPECT_EQ(PathExists(program + "BASE"), location.BaseBesideProgram);
}

// For example, ReadOnlyProgramFolderFallsBackToTheDataHome has no BASE, a read-only program folder
// and DataHome "xdg", so it expects "xdg/brisvel/BASE/".
INSTANTIATE_TEST_SUITE_P(
    Cases, FriendsLocationTest,
    ::testing::Values(
        TLocationCase{.Name = "WritableProgramFolder", .DataHome = "xdg", .Expected = "program/BASE/"},
        TLocationCase{.Name = "ProgramFolderWithBlanksAndCyrillic",
                      .ProgramFolder = "Мои программы/Брисвел 1.1",
                      .Expected = "Мои программы/Брисвел 1.1/BASE/"},
        TLocationCase{.Name = "ReadOnlyProgramFolderWithBase",
                      .ProgramReadOnly = true,
                      .BaseBesideProgram = true,
                      .DataHome = "xdg",
                      .Expected = "program/BASE/"},
        TLocationCase{.Name = "ReadOnlyProgramFolderFallsBackToTheDataHome",
                      .ProgramReadOnly = true,
                      .DataHome = "xdg",
                      .Expected = "xdg/brisvel/BASE/"},
        TLocationCase{.Name = "UnsetDataHomeIsInTheHomeFolder",
                      .ProgramReadOnly = true,
                      .Expected = "home/.local/share/brisvel/BASE/"},
        TLocationCase{.Name = "RelativeDataHomeIsIgnored",
                      .ProgramReadOnly = true,
                      .DataHome = "xdg",
                      .DataHomeRelative = true,
                      .Expected = "home/.local/share/brisvel/BASE/"},
        TLocationCase{.Name = "OverrideWinsOverAWritableProgramFolder",
                      .Override = "elsewhere/Мои данные",
                      .DataHome = "xdg",
                      .Expected = "elsewhere/Мои данные/"},
        TLocationCase{.Name = "OverrideWinsOverAnExistingBase",
                      .BaseBesideProgram = true,
                      .Override = "elsewhere/",
                      .Expected = "elsewhere/"}),
    [](const ::testing::TestParamInfo<TLocationCase>& info) { return std::string(info.param.Name); });

// MakeFriendsFolder creates every missing level, here including names with blanks and Cyrillic
// letters.
TEST(FriendsFolderTest, IsMadeWithItsParents) {
    TestDirectory root;
    const std::string folder = root / "a b/Данные/BASE/";
    MakeFriendsFolder(folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
