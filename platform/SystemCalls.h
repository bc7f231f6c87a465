// The one seam between the OS layer and the kernel.
//
// Every system call that the OS functions make goes through the SystemCalls object that is
// installed at that moment. The base class is the real one: each member makes the kernel
// call and answers as the kernel does (-1 with errno set on failure). Tests derive from it,
// override the calls they want to fail and install their object with ScopedSystemCalls
// (see platform/FaultInjection.h for the ready-made injector).
//
// Invariants: exactly one object is installed at any time (the real one when no override
// is); a ScopedSystemCalls restores the object it replaced, so overrides nest like scopes
// and must be destroyed in reverse order of creation. Installing is not meant to race with
// running file operations on other threads: tests install before they start them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <fcntl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class SystemCalls {
public:
    SystemCalls() = default;
    SystemCalls(const SystemCalls&) = delete;
    SystemCalls& operator=(const SystemCalls&) = delete;
    virtual ~SystemCalls() = default;

    virtual int Open(const char* path, int flags, mode_t mode);
    virtual int Close(int fd);
    virtual ssize_t Read(int fd, void* buffer, size_t count);
    // pread: at an offset, the descriptor's position untouched.
    virtual ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset);
    virtual ssize_t Write(int fd, const void* buffer, size_t count);
    virtual off_t Seek(int fd, off_t offset, int whence);
    virtual int Truncate(int fd, off_t length);
    virtual int DataSync(int fd);
    // fcntl with F_OFD_SETLK or F_OFD_GETLK.
    virtual int Lock(int fd, int command, struct flock* lock);
    virtual int Stat(const char* path, struct stat* status);
    virtual int FStat(int fd, struct stat* status);
    virtual int Access(const char* path, int mode);
    virtual int Unlink(const char* path);
    // renameat2 relative to the working directory; flags as renameat2 takes them.
    virtual int Rename(const char* from, const char* to, unsigned flags);
    // The names in a directory, without "." and "..".
    virtual int ListDirectory(const char* path, std::vector<std::string>& names);
    // Suspends the calling thread; tests shorten or count the pauses of retry loops here.
    virtual void Sleep(std::uint32_t milliseconds);
};

// The object the OS functions use now.
SystemCalls& Sys();

// Installs `calls` for the lifetime of this object, then puts back what was there before.
class ScopedSystemCalls {
public:
    explicit ScopedSystemCalls(SystemCalls& calls);
    ScopedSystemCalls(const ScopedSystemCalls&) = delete;
    ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;
    ~ScopedSystemCalls();

private:
    SystemCalls* previous_;
};

}  // namespace platform
