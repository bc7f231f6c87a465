/*
 * Routes every system call through one replaceable object: the real SystemCalls members forward
 * straight to the POSIX or Linux call, and Sys hands out whichever object is installed. The
 * installed pointer is an atomic that starts null, and null means the lazily built real object.
 * ScopedSystemCalls swaps a test's object in and puts the earlier pointer back when it is
 * destroyed, so nested overrides unwind correctly only in reverse order.
 */
#include "platform/SystemCalls.h"

#include <dirent.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <thread>

namespace platform {

namespace {

// A function-local static is built on first use, and its initialization is thread-safe by the
// language rules, so Sys works before any override is installed.
SystemCalls& RealCalls() {
    static SystemCalls real;
    return real;
}

// Null means no override; Sys then falls back to RealCalls.
std::atomic<SystemCalls*> installed{nullptr};

}  // namespace

int SystemCalls::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int SystemCalls::Close(int fd) { return ::close(fd); }

ssize_t SystemCalls::Read(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }

ssize_t SystemCalls::ReadAt(int fd, void* buffer, size_t count, off_t offset) {
    return ::pread(fd, buffer, count, offset);
}

ssize_t SystemCalls::Write(int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count); }

off_t SystemCalls::Seek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }

int SystemCalls::Truncate(int fd, off_t length) { return ::ftruncate(fd, length); }

int SystemCalls::DataSync(int fd) { return ::fdatasync(fd); }

int SystemCalls::Lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

int SystemCalls::Stat(const char* path, struct stat* status) { return ::stat(path, status); }

int SystemCalls::FStat(int fd, struct stat* status) { return ::fstat(fd, status); }

int SystemCalls::Access(const char* path, int mode) { return ::access(path, mode); }

int SystemCalls::Unlink(const char* path) { return ::unlink(path); }

int SystemCalls::Rename(const char* from, const char* to, unsigned flags) {
    // AT_FDCWD on both sides makes relative paths resolve against the working directory, as rename
    // would.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int SystemCalls::ListDirectory(const char* path, std::vector<std::string>& names) {
    names.clear();
    DIR* directory = ::opendir(path);
    if (directory == nullptr) return -1;
    // readdir returns null both at the end and on error, and only errno tells the two apart, so it
    // is cleared first.
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    // errno is saved before closedir, which may overwrite it. On a read error, names keeps the
    // entries read so far.
    const int readError = errno;
    ::closedir(directory);
    if (readError != 0) {
        errno = readError;
        return -1;
    }
    return 0;
}

void SystemCalls::Sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

SystemCalls& Sys() {
    // Acquire pairs with the release in ScopedSystemCalls, so the installed object is seen fully
    // constructed.
    SystemCalls* current = installed.load(std::memory_order_acquire);
    return current != nullptr ? *current : RealCalls();
}

ScopedSystemCalls::ScopedSystemCalls(SystemCalls& calls)
    : previous_(installed.exchange(&calls, std::memory_order_acq_rel)) {}

ScopedSystemCalls::~ScopedSystemCalls() { installed.store(previous_, std::memory_order_release); }

}  // namespace platform
