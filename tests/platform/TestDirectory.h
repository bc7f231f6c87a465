// A fresh, private directory for one test, removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testing_files {

// Each instance creates a unique directory under the system temporary path with mkdtemp and owns
// it; copying is deleted so that only one object ever removes it.
class TestDirectory {
public:
    TestDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brisvel-files-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        // The trailing slash lets operator/ append a name directly.
        path_ = pattern + "/";
    }
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;
    ~TestDirectory() {
        std::error_code ignored;
        // Owner permissions are added to every entry first, so remove_all can enter and empty
        // directories a test made read-only; errors are ignored so the destructor does not throw.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    // The directory with a trailing '/'.
    const std::string& Path() const { return path_; }
    // Plain concatenation, so a name may include subdirectories.
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// Nothing is reported: if the open fails, nothing is written.
inline void WriteWholeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool PathExists(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, so a dangling link counts as absent.
    return ::stat(path.c_str(), &status) == 0;
}

// Checks the effective user id for 0.
inline bool RunningAsRoot() { return ::geteuid() == 0; }

}  // namespace testing_files
