/*
 * Wraps every system call in a decision taken by Decide, which counts the call by kind and walks
 * the rule list under one mutex. The first rule that applies either lets the call through while it
 * still has skips left, fails it by setting errno and returning -1 without reaching the kernel,
 * or, for reads and writes, shortens the transfer to the rule's limit. Rules that have used up
 * their turns are erased, and calls no rule picks go to the SystemCalls base unchanged.
 */
#include "platform/FaultInjection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

// Being the last declared member, installed_ is constructed after the mutex, rules and counts
// exist and destroyed before them, so the injector is never reachable half built.
FaultInjector::FaultInjector() : installed_(*this) {}

FaultInjector::~FaultInjector() = default;

void FaultInjector::Fail(Call call, int error, FaultOptions options) {
    std::lock_guard guard(section_);
    // A limit of -1 marks a failing rule: Read and Write then return -1 with `error` instead of a
    // short transfer.
    rules_.push_back({call, error, -1, std::move(options)});
}

void FaultInjector::Limit(Call call, std::int64_t limit, FaultOptions options) {
    std::lock_guard guard(section_);
    // Negative limits are clamped to 0, so a Limit rule never fails a call: Limit(Write, -5) makes
    // the next write return 0. Its error of 0 is never used.
    rules_.push_back({call, 0, std::max<std::int64_t>(limit, 0), std::move(options)});
}

void FaultInjector::Clear() {
    std::lock_guard guard(section_);
    rules_.clear();
}

int FaultInjector::CallCount(Call call) const {
    std::lock_guard guard(section_);
    // The Count_ enumerator sizes the array, so each real Call has its own slot.
    return counts_[static_cast<std::size_t>(call)];
}

FaultInjector::Decision FaultInjector::Decide(Call call, const char* path, bool writableOpen) {
    std::lock_guard guard(section_);
    // The count is taken before any rule is tried, so skipped, faulted and passed calls all count;
    // ReadAt counts under Read.
    ++counts_[static_cast<std::size_t>(call)];
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        Rule& rule = *it;
        if (rule.call != call) continue;
        // Calls on a descriptor pass a null path, so a rule with pathPart never matches them; the
        // match is by substring, so "log" picks "/data/x.log".
        if (!rule.options.pathPart.empty() && (path == nullptr || std::strstr(path, rule.options.pathPart.c_str()) == nullptr))
            continue;
        // Only Open passes writableOpen as true, so a rule with writableOpensOnly never picks any
        // other call.
        if (rule.options.writableOpensOnly && !writableOpen) continue;
        // A skipping rule still ends the search: the call passes and later rules never see it.
        // With skip = 1 the first matching call passes and the second is faulted.
        if (rule.options.skip > 0) {
            --rule.options.skip;
            return {};
        }
        const Decision decision{true, rule.error, rule.limit};
        // The decision is copied before the erase, which invalidates `it`, and the function
        // returns at once. A times of 0 or less never counts down, so such a rule stays until
        // Clear.
        if (rule.options.times > 0 && --rule.options.times == 0) rules_.erase(it);
        return decision;
    }
    return {};
}

template <typename T>
T FaultInjector::Failed(const Decision& decision, T result) {
    // Only errno is set; the kernel is never called, and the result type matches the wrapped call.
    errno = decision.error;
    return result;
}

int FaultInjector::Open(const char* path, int flags, mode_t mode) {
    // O_ACCMODE isolates the access bits, so write-only and read-write opens both count as
    // writable.
    const Decision d = Decide(Call::Open, path, (flags & O_ACCMODE) != O_RDONLY);
    return d.fault ? Failed(d, -1) : SystemCalls::Open(path, flags, mode);
}

int FaultInjector::Close(int fd) {
    const Decision d = Decide(Call::Close, nullptr);
    if (!d.fault) return SystemCalls::Close(fd);
    SystemCalls::Close(fd);  // the descriptor is gone whatever close answers
    return Failed(d, -1);
}

ssize_t FaultInjector::Read(int fd, void* buffer, size_t count) {
    const Decision d = Decide(Call::Read, nullptr);
    if (!d.fault) return SystemCalls::Read(fd, buffer, count);
    // A limit of 0 returns 0 without calling the kernel; otherwise the request shrinks: limit 10
    // and count 4096 ask the kernel for 10 bytes, while count 4 stays 4.
    if (d.limit < 0) return Failed(d, ssize_t{-1});
    return d.limit == 0 ? 0 : SystemCalls::Read(fd, buffer, std::min<size_t>(count, static_cast<size_t>(d.limit)));
}

ssize_t FaultInjector::ReadAt(int fd, void* buffer, size_t count, off_t offset) {
    const Decision d = Decide(Call::Read, nullptr);
    if (!d.fault) return SystemCalls::ReadAt(fd, buffer, count, offset);
    if (d.limit < 0) return Failed(d, ssize_t{-1});
    return d.limit == 0 ? 0
                        : SystemCalls::ReadAt(fd, buffer, std::min<size_t>(count, static_cast<size_t>(d.limit)), offset);
}

ssize_t FaultInjector::Write(int fd, const void* buffer, size_t count) {
    const Decision d = Decide(Call::Write, nullptr);
    if (!d.fault) return SystemCalls::Write(fd, buffer, count);
    if (d.limit < 0) return Failed(d, ssize_t{-1});
    return d.limit == 0 ? 0 : SystemCalls::Write(fd, buffer, std::min<size_t>(count, static_cast<size_t>(d.limit)));
}

off_t FaultInjector::Seek(int fd, off_t offset, int whence) {
    const Decision d = Decide(Call::Seek, nullptr);
    return d.fault ? Failed(d, off_t{-1}) : SystemCalls::Seek(fd, offset, whence);
}

int FaultInjector::Truncate(int fd, off_t length) {
    const Decision d = Decide(Call::Truncate, nullptr);
    return d.fault ? Failed(d, -1) : SystemCalls::Truncate(fd, length);
}

int FaultInjector::DataSync(int fd) {
    const Decision d = Decide(Call::DataSync, nullptr);
    return d.fault ? Failed(d, -1) : SystemCalls::DataSync(fd);
}

int FaultInjector::Lock(int fd, int command, struct flock* lock) {
    const Decision d = Decide(Call::Lock, nullptr);
    return d.fault ? Failed(d, -1) : SystemCalls::Lock(fd, command, lock);
}

int FaultInjector::Stat(const char* path, struct stat* status) {
    const Decision d = Decide(Call::Stat, path);
    return d.fault ? Failed(d, -1) : SystemCalls::Stat(path, status);
}

int FaultInjector::FStat(int fd, struct stat* status) {
    const Decision d = Decide(Call::FStat, nullptr);
    return d.fault ? Failed(d, -1) : SystemCalls::FStat(fd, status);
}

int FaultInjector::Access(const char* path, int mode) {
    const Decision d = Decide(Call::Access, path);
    return d.fault ? Failed(d, -1) : SystemCalls::Access(path, mode);
}

int FaultInjector::Unlink(const char* path) {
    const Decision d = Decide(Call::Unlink, path);
    return d.fault ? Failed(d, -1) : SystemCalls::Unlink(path);
}

int FaultInjector::Rename(const char* from, const char* to, unsigned flags) {
    // Only the source path is matched against pathPart; the target name plays no part.
    const Decision d = Decide(Call::Rename, from);
    return d.fault ? Failed(d, -1) : SystemCalls::Rename(from, to, flags);
}

int FaultInjector::ListDirectory(const char* path, std::vector<std::string>& names) {
    const Decision d = Decide(Call::ListDirectory, path);
    return d.fault ? Failed(d, -1) : SystemCalls::ListDirectory(path, names);
}

}  // namespace platform
