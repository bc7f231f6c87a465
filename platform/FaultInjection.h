// Fault injection for tests: a SystemCalls that passes every call to the real kernel
// except those that a rule picks, and installs itself for its own lifetime.
//
//     platform::FaultInjector faults;
//     faults.Fail(platform::Call::Write, ENOSPC);               // the next write fails
//     faults.Fail(platform::Call::Open, EMFILE, {.skip = 1});   // the second open fails
//     faults.Limit(platform::Call::Write, 10);                  // the next write takes 10 bytes
//
// Rules are tried in the order they were added; the first that applies to a call decides
// it. A rule lets `skip` matching calls pass first, then applies `times` times (-1: for
// ever), and only to calls whose path contains `pathPart` (when set; calls on a descriptor
// have no path and are picked only by rules without one) and, with `writableOpensOnly`, to
// opens that ask for writing. A Limit rule makes a read or write transfer at most `limit`
// bytes (0: none, as a full disk does) instead of failing.
#pragma once

#include "platform/SystemCalls.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum class Call {
    Open,
    Close,
    Read,
    Write,
    Seek,
    Truncate,
    DataSync,
    Lock,
    Stat,
    FStat,
    Access,
    Unlink,
    Rename,
    ListDirectory,
    Count_
};

struct FaultOptions {
    int skip = 0;
    int times = 1;
    std::string pathPart = {};
    bool writableOpensOnly = false;
};

class FaultInjector : public SystemCalls {
public:
    FaultInjector();
    ~FaultInjector() override;

    void Fail(Call call, int error, FaultOptions options = {});
    void Limit(Call call, std::int64_t limit, FaultOptions options = {});
    // Drops every rule that is left.
    void Clear();
    // How many times the call was made while installed (faulted or not).
    int CallCount(Call call) const;

    int Open(const char* path, int flags, mode_t mode) override;
    int Close(int fd) override;
    ssize_t Read(int fd, void* buffer, size_t count) override;
    // Picked by the rules for Read.
    ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset) override;
    ssize_t Write(int fd, const void* buffer, size_t count) override;
    off_t Seek(int fd, off_t offset, int whence) override;
    int Truncate(int fd, off_t length) override;
    int DataSync(int fd) override;
    int Lock(int fd, int command, struct flock* lock) override;
    int Stat(const char* path, struct stat* status) override;
    int FStat(int fd, struct stat* status) override;
    int Access(const char* path, int mode) override;
    int Unlink(const char* path) override;
    int Rename(const char* from, const char* to, unsigned flags) override;
    int ListDirectory(const char* path, std::vector<std::string>& names) override;

private:
    struct Rule {
        Call call;
        int error;
        std::int64_t limit;  // -1: fail with `error`
        FaultOptions options;
    };
    struct Decision {
        bool fault = false;
        int error = 0;
        std::int64_t limit = -1;
    };

    // Counts the call and finds the rule that decides it, using one of its turns.
    Decision Decide(Call call, const char* path, bool writableOpen = false);
    template <typename T>
    T Failed(const Decision& decision, T result);

    mutable std::mutex section_;
    std::vector<Rule> rules_;
    std::array<int, static_cast<std::size_t>(Call::Count_)> counts_{};
    ScopedSystemCalls installed_;
};

}  // namespace platform
