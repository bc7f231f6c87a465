// A private directory for one benchmark's files, made on first use under the system's
// temporary directory; the benchmark removes it when it ends.
#pragma once

#include <linux/magic.h>
#include <stdlib.h>
#include <sys/vfs.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace strata::benchmarks {

// The same directory, with a trailing "/", on every call of one benchmark program.
inline std::string BenchWorkDirectory(const std::string& benchName) {
    static const std::string directory = [&] {
        std::string pattern = (std::filesystem::temp_directory_path() / ("brisvel-" + benchName + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        return pattern + "/";
    }();
    return directory;
}

// Whether `path` is on a file system held in memory, where a sync waits on no disk.
inline bool IsMemoryFileSystem(const std::string& path) {
    struct statfs status {};
    if (::statfs(path.c_str(), &status) != 0) throw std::runtime_error("statfs failed");
    return status.f_type == TMPFS_MAGIC || status.f_type == RAMFS_MAGIC;
}

}  // namespace strata::benchmarks
