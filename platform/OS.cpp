/*
 * Implements the OS layer over the Sys() seam, retrying interrupted calls where it loops and
 * recording every failure through Fail in a thread-local last error and in errno. OSFileOpen and
 * OSFileCreate take the open-mode OFD lock through TakeOpenModeLock before handing out a
 * descriptor, and a refused lock closes the descriptor again. Delete-on-close names live in a
 * mutex-guarded map from descriptor to name; OSFileOpen fills it and OSFileClose drains it.
 * Listings and wildcard size or time lookups share MatchingFiles, which lists a directory, sorts
 * the names, matches them and stats each survivor.
 */
#include "platform/OS.h"

#include "platform/SystemCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace platform {

namespace {

// thread_local, so OSLastError on one thread never reports another thread's failure; it stays 0
// until the thread's first Fail.
thread_local int lastError = 0;

// Records a failure as the thread's last OS error (and in errno); returns `result`.
template <typename T>
T Fail(int error, T result) {
    lastError = error;
    errno = error;
    return result;
}

template <typename T>
T FailWithErrno(T result) {
    // errno is read here before Fail writes it, so the error recorded is that of the Sys call that
    // just failed.
    return Fail(errno, result);
}

constexpr std::int64_t ByteA = OpenModeLockOffset;
constexpr std::int64_t ByteB = OpenModeLockOffset + 1;

struct flock MakeLock(short type, std::int64_t offset, std::int64_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    lock.l_pid = 0;  // required for OFD locks
    return lock;
}

// Sets or releases an OFD lock without waiting: 0, or -1 with errno.
int SetLock(int fd, short type, std::int64_t offset, std::int64_t length) {
    struct flock lock = MakeLock(type, offset, length);
    int result;
    do {
        // F_OFD_SETLK never waits: a conflicting lock fails at once with EAGAIN or EACCES, which
        // IsConflict folds together; only EINTR is retried.
        result = Sys().Lock(fd, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    return result;
}

// 1 when another open file description holds any lock overlapping the range, 0 when none
// does, -1 with errno on failure.
int OthersHold(int fd, std::int64_t offset, std::int64_t length) {
    struct flock lock = MakeLock(F_WRLCK, offset, length);
    int result;
    do {
        // The probe asks as a write lock, so any lock another open file description holds on the
        // range is reported, read locks included. Locks held through this same description never
        // conflict, so the caller's own lock on the range is not reported.
        result = Sys().Lock(fd, F_OFD_GETLK, &lock);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return -1;
    return lock.l_type == F_UNLCK ? 0 : 1;
}

bool IsConflict(int error) { return error == EAGAIN || error == EACCES; }

// Closes a descriptor that failed on its way in, keeping the failure's errno.
void Discard(int fd) {
    // The caller then records this saved errno through FailWithErrno, not whatever the close left
    // behind.
    const int saved = errno;
    Sys().Close(fd);
    errno = saved;
}

// Takes the open-mode lock of a fresh descriptor: 0, or -1 with errno (EBUSY on conflict).
int TakeOpenModeLock(int fd, bool exclusive, bool writable) {
    // Only lock conflicts become EBUSY; any other lock error keeps its own errno.
    auto conflict = [] {
        errno = EBUSY;
        return -1;
    };
    auto lockFailed = [&] { return IsConflict(errno) ? conflict() : -1; };
    if (exclusive && writable) {
        // A write lock on A conflicts with any other opener's read or write lock on A, so every
        // other opener is kept out.
        return SetLock(fd, F_WRLCK, ByteA, 1) == 0 ? 0 : lockFailed();
    }
    if (!exclusive) {
        // The read lock on A coexists with other shared openers and fails against a writable
        // exclusive one. The probe of B then finds a read-only exclusive opener, which is the only
        // kind to lock B.
        if (SetLock(fd, F_RDLCK, ByteA, 1) != 0) return lockFailed();
        const int held = OthersHold(fd, ByteB, 1);
        if (held < 0) return -1;
        return held == 0 ? 0 : conflict();
    }
    // B is locked before A is probed, while a shared opener locks A before probing B, so of two
    // racing openers at least one sees the other. On refusal the caller closes the descriptor,
    // which drops the locks taken here.
    if (SetLock(fd, F_RDLCK, ByteB, 1) != 0 || SetLock(fd, F_RDLCK, ByteA, 1) != 0) return lockFailed();
    const int held = OthersHold(fd, ByteA, 1);
    if (held < 0) return -1;
    return held == 0 ? 0 : conflict();
}

int OpenRetrying(const std::string& name, int flags, mode_t mode) {
    int fd;
    do {
        fd = Sys().Open(name.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Whether another open file description holds the file open through the open-mode lock.
// A file that cannot be probed counts as not held: the caller's own call then reports.
bool HeldOpenElsewhere(const std::string& name) {
    // O_NONBLOCK keeps the probe from hanging on a FIFO; the S_ISREG check then leaves such files
    // unprobed.
    const int fd = OpenRetrying(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) return false;
    struct stat status {};
    // The probe descriptor takes no lock of its own, so any lock found on A or B belongs to
    // another opener. Every open and create locks A.
    const bool held = Sys().FStat(fd, &status) == 0 && S_ISREG(status.st_mode) && OthersHold(fd, ByteA, 2) == 1;
    Sys().Close(fd);
    return held;
}

// Descriptors whose file is unlinked when they are closed.
std::mutex deleteOnCloseSection;
std::unordered_map<int, std::string> deleteOnClose;

bool ValidLockRange(std::int64_t offset, std::int64_t length) {
    // The limit is compared as LockRegionLimit - offset, so offset + length is never computed and
    // cannot overflow: offset 2^32 - 1 with length 1 passes, with length 2 it fails.
    return offset >= 0 && length > 0 && length <= LockRegionLimit - offset;
}

// Plain equality makes the listing match case-sensitive.
bool ExactEqual(char a, char b) { return a == b; }

// Splits a mask or name with wildcards into its directory (with delimiter; "./" when none)
// and its last part.
std::pair<std::string, std::string> SplitDirectory(const std::string& path) {
    const auto it = std::find_if(path.rbegin(), path.rend(), IsPathDelimiter);
    if (it == path.rend()) return {std::string(".") + PathDelimiter(), path};
    // For "data/t*.dat" (11 characters) the last '/' lies 6 places from the end, so split = 5,
    // giving "data/" and "t*.dat".
    const std::size_t split = path.size() - static_cast<std::size_t>(it - path.rbegin());
    return {path.substr(0, split), path.substr(split)};
}

struct MatchedFile {
    std::string name;
    struct stat status;
};

// Regular files in the directory of `mask` matching its last part, in name order.
std::vector<MatchedFile> MatchingFiles(const std::string& mask) {
    const auto [directory, pattern] = SplitDirectory(mask);
    std::vector<std::string> names;
    if (Sys().ListDirectory(directory.c_str(), names) != 0) {
        // Called only to record the listing's errno; the caller sees an empty result.
        FailWithErrno(0);
        return {};
    }
    // Sorting before matching makes results and FirstMatchingFile follow byte order of names.
    std::sort(names.begin(), names.end());
    std::vector<MatchedFile> files;
    for (const std::string& name : names) {
        if (!MatchWildcard(name, pattern, ExactEqual)) continue;
        struct stat status {};
        // A name whose stat fails, such as one removed after the listing, is left out without
        // recording an error.
        if (Sys().Stat((directory + name).c_str(), &status) == 0 && S_ISREG(status.st_mode))
            files.push_back({name, status});
    }
    return files;
}

std::optional<struct stat> FirstMatchingFile(const std::string& name) {
    // Only '*' triggers a listing. A wildcard with no match returns nothing without recording an
    // error, while a plain name's failed stat records its errno.
    if (name.find('*') != std::string::npos) {
        std::vector<MatchedFile> files = MatchingFiles(name);
        if (files.empty()) return std::nullopt;
        return files.front().status;
    }
    struct stat status {};
    if (Sys().Stat(name.c_str(), &status) != 0) return FailWithErrno(std::nullopt);
    if (!S_ISREG(status.st_mode)) return std::nullopt;
    return status;
}

}  // namespace

OSHandle OSFileOpen(const std::string& name, int mode, bool temporary) {
    // Access bits 1, 2 and 3 all open read-write; only 0 opens read-only.
    const bool writable = (mode & 3) != fmOpenRead;
    // Sharing values 0 and 1 are exclusive and everything above is shared: mode 0x42 is a shared
    // read-write open.
    const bool exclusive = ((mode & 0xF0) >> 4) <= 1;
    const int fd = OpenRetrying(name, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) return FailWithErrno(InvalidOSHandle);
    struct stat status {};
    if (Sys().FStat(fd, &status) != 0) {
        Discard(fd);
        return FailWithErrno(InvalidOSHandle);
    }
    // Opening a directory read-only succeeds, so it is refused here only after fstat shows what it
    // is.
    if (S_ISDIR(status.st_mode)) {
        Sys().Close(fd);
        return Fail(EISDIR, InvalidOSHandle);
    }
    // Delete-on-close is registered only after the lock is held, so a refused open never unlinks a
    // file that someone else is using.
    if (TakeOpenModeLock(fd, exclusive, writable) != 0) {
        Discard(fd);
        return FailWithErrno(InvalidOSHandle);
    }
    if (temporary) {
        std::lock_guard guard(deleteOnCloseSection);
        deleteOnClose[fd] = name;
    }
    return fd;
}

OSHandle OSFileCreate(const std::string& name, bool /*temporary*/) {
    const int fd = OpenRetrying(name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return FailWithErrno(InvalidOSHandle);
    // The truncate runs only once the lock is held; result carries either step's failure to the
    // single cleanup below.
    int result = TakeOpenModeLock(fd, /*exclusive=*/true, /*writable=*/true);
    if (result == 0) {
        do {
            result = Sys().Truncate(fd, 0);
        } while (result != 0 && errno == EINTR);
    }
    if (result != 0) {
        Discard(fd);
        return FailWithErrno(InvalidOSHandle);
    }
    return fd;
}

bool OSFileClose(OSHandle handle) {
    // The entry is taken out under the lock before the close, so a descriptor number the kernel
    // hands out again afterwards is never found mapped to the old name.
    std::optional<std::string> unlinkName;
    {
        std::lock_guard guard(deleteOnCloseSection);
        if (auto it = deleteOnClose.find(handle); it != deleteOnClose.end()) {
            unlinkName = std::move(it->second);
            deleteOnClose.erase(it);
        }
    }
    // Never retried: after EINTR the descriptor is gone all the same.
    const bool closed = Sys().Close(handle) == 0 || errno == EINTR;
    // Captured before the unlink, which may change errno; a failed unlink is not reported.
    const int closeError = errno;
    if (unlinkName) Sys().Unlink(unlinkName->c_str());
    return closed ? true : Fail(closeError, false);
}

namespace {

// Moves all `count` bytes through `transfer` (Sys().Read or Sys().Write), over partial
// transfers and interruptions; fewer only when the kernel moves no more (end of file).
template <typename Byte, typename Transfer>
std::int64_t TransferAll(Byte* bytes, std::int64_t count, Transfer transfer) {
    // A count of 0 returns 0 without calling the kernel.
    if (count < 0) return Fail(EINVAL, std::int64_t{-1});
    std::int64_t done = 0;
    while (done < count) {
        // Each round asks only for what is left at the point reached: count 100 and a first
        // transfer of 60 ask next for 40 at bytes + 60.
        const ssize_t n = transfer(bytes + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return FailWithErrno(std::int64_t{-1});
        }
        // A zero transfer ends the loop with the short count, so a file ending early cannot make
        // it spin.
        if (n == 0) break;
        done += n;
    }
    return done;
}

}  // namespace

std::int64_t OSFileRead(OSHandle handle, void* buffer, std::int64_t count) {
    return TransferAll(static_cast<char*>(buffer), count,
                       [handle](char* at, size_t n) { return Sys().Read(handle, at, n); });
}

std::int64_t OSFileReadAt(OSHandle handle, void* buffer, std::int64_t count, std::int64_t offset) {
    char* const start = static_cast<char*>(buffer);
    return TransferAll(start, count, [handle, start, offset](char* at, size_t n) {
        // The file offset follows the buffer: from offset 1000, after 60 bytes the next read
        // starts at 1060.
        return Sys().ReadAt(handle, at, n, static_cast<off_t>(offset + (at - start)));
    });
}

std::int64_t OSFileWrite(OSHandle handle, const void* buffer, std::int64_t count) {
    return TransferAll(static_cast<const char*>(buffer), count,
                       [handle](const char* at, size_t n) { return Sys().Write(handle, at, n); });
}

std::int64_t OSFileSeek(OSHandle handle, int origin, std::int64_t offset) {
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // The range check guards the table, which maps origins 0 to 2 to SEEK_SET, SEEK_CUR and
    // SEEK_END.
    if (origin < 0 || origin > 2) return Fail(EINVAL, std::int64_t{-1});
    const off_t position = Sys().Seek(handle, offset, whence[origin]);
    return position < 0 ? FailWithErrno(std::int64_t{-1}) : position;
}

bool OSSetEndOfFile(OSHandle handle) {
    // A zero move from the current position reads the position without changing it.
    const off_t position = Sys().Seek(handle, 0, SEEK_CUR);
    if (position < 0) return FailWithErrno(false);
    int result;
    do {
        result = Sys().Truncate(handle, position);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? true : FailWithErrno(false);
}

bool OSFileFlush(OSHandle handle) {
    int result;
    do {
        result = Sys().DataSync(handle);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? true : FailWithErrno(false);
}

bool OSFileLock(OSHandle handle, std::int64_t offset, std::int64_t length) {
    if (!ValidLockRange(offset, length)) return Fail(EINVAL, false);
    if (SetLock(handle, F_WRLCK, offset, length) == 0) return true;
    // A write lock on a descriptor not open for writing fails with EBADF, which marks the
    // read-only case below; any other error is final.
    if (errno != EBADF) return FailWithErrno(false);
    // A read-only descriptor: a read lock, kept only while no one else holds the range.
    if (SetLock(handle, F_RDLCK, offset, length) != 0) return FailWithErrno(false);
    const int held = OthersHold(handle, offset, length);
    if (held == 0) return true;
    // The probe's own errno, or EAGAIN for a conflict, is taken before the unlock, whose result is
    // ignored, can change errno.
    const int error = held < 0 ? errno : EAGAIN;
    SetLock(handle, F_UNLCK, offset, length);
    return Fail(error, false);
}

bool OSFileUnlock(OSHandle handle, std::int64_t offset, std::int64_t length) {
    if (!ValidLockRange(offset, length)) return Fail(EINVAL, false);
    return SetLock(handle, F_UNLCK, offset, length) == 0 ? true : FailWithErrno(false);
}

bool OSDirectorySync(const std::string& directory) {
    // An empty directory name stands for the current directory.
    const int descriptor = Sys().Open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (descriptor < 0) return FailWithErrno(false);
    const bool synced = OSFileFlush(descriptor);
    // Saved across the close so the flush's failure, not the close's, is what errno holds
    // afterwards.
    const int error = errno;
    Sys().Close(descriptor);
    errno = error;
    return synced;
}

bool OSFileDelete(const std::string& name) {
    if (HeldOpenElsewhere(name)) return Fail(EBUSY, false);
    return Sys().Unlink(name.c_str()) == 0 ? true : FailWithErrno(false);
}

bool OSFileRename(const std::string& oldName, const std::string& newName) {
    if (HeldOpenElsewhere(oldName)) return Fail(EBUSY, false);
    // With RENAME_NOREPLACE the kernel itself refuses an existing target with EEXIST.
    if (Sys().Rename(oldName.c_str(), newName.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return FailWithErrno(false);
    // The file system does not know RENAME_NOREPLACE: check for the target, then rename.
    struct stat status {};
    // Any stat success counts as an existing target; any stat failure lets the rename go ahead.
    if (Sys().Stat(newName.c_str(), &status) == 0) return Fail(EEXIST, false);
    return Sys().Rename(oldName.c_str(), newName.c_str(), 0) == 0 ? true : FailWithErrno(false);
}

int OSFileAttr(const std::string& name) {
    struct stat status {};
    if (Sys().Stat(name.c_str(), &status) != 0) return FailWithErrno(-1);
    // A writable regular file collects no bits and becomes faNormal (0x80); a directory this
    // process cannot write gives 0x11. Any access failure counts as read-only.
    int attributes = S_ISDIR(status.st_mode) ? faDirectory : 0;
    if (Sys().Access(name.c_str(), W_OK) != 0) attributes |= faReadOnly;
    return attributes != 0 ? attributes : faNormal;
}

std::int32_t OSFileAge(const std::string& name) {
    struct stat status {};
    if (Sys().Stat(name.c_str(), &status) != 0) return FailWithErrno(-1);
    // A directory gives -1 without recording an error.
    if (S_ISDIR(status.st_mode)) return -1;
    const std::time_t modified = status.st_mtim.tv_sec;
    std::tm local {};
    if (::localtime_r(&modified, &local) == nullptr) return -1;
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107) return -1;
    // Seven year bits (offset 0 to 127), four month bits and five day bits fill the upper 16 bits;
    // offsets of 64 or more set the top bit, so the result is negative, though never -1 since the
    // month never reaches 15.
    const std::uint32_t date = (static_cast<std::uint32_t>(year - 1980) << 9) |
                               (static_cast<std::uint32_t>(local.tm_mon + 1) << 5) |
                               static_cast<std::uint32_t>(local.tm_mday);
    // 13:45:30 packs as 13 << 11 | 45 << 5 | 15 = 28079; seconds are halved to fit five bits, and
    // a leap second 60 is clamped to 59 first.
    const std::uint32_t time = (static_cast<std::uint32_t>(local.tm_hour) << 11) |
                               (static_cast<std::uint32_t>(local.tm_min) << 5) |
                               static_cast<std::uint32_t>(std::min(local.tm_sec, 59) / 2);
    return static_cast<std::int32_t>((date << 16) | time);
}

bool OSFileExists(const std::string& name) {
    struct stat status {};
    if (Sys().Stat(name.c_str(), &status) != 0) return FailWithErrno(false);
    // Devices and other non-directories count as existing.
    return !S_ISDIR(status.st_mode);
}

void OSListFiles(std::vector<std::string>& list, const std::string& mask, bool includeExt) {
    list.clear();
    for (MatchedFile& file : MatchingFiles(mask)) {
        if (!includeExt) {
            const std::size_t dot = file.name.rfind('.');
            // dot > 0 keeps names such as ".profile" whole; "a.b.c" becomes "a.b".
            if (dot != std::string::npos && dot > 0) file.name.erase(dot);
        }
        list.push_back(std::move(file.name));
    }
}

std::int64_t OSSizeOfFile(const std::string& name) {
    const std::optional<struct stat> status = FirstMatchingFile(name);
    // A missing file and an empty one both give 0.
    return status ? status->st_size : 0;
}

std::chrono::system_clock::time_point OSTimeStampOfFile(const std::string& name) {
    const std::optional<struct stat> status = FirstMatchingFile(name);
    // A default time_point is the system clock's epoch.
    if (!status) return {};
    const auto sinceEpoch =
        std::chrono::seconds(status->st_mtim.tv_sec) + std::chrono::nanoseconds(status->st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
}

std::string OSGetTempDirectory() {
    const char* fromEnvironment = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so the directory is never empty and back() is safe.
    std::string directory = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "/tmp";
    if (!IsPathDelimiter(directory.back())) directory += PathDelimiter();
    return directory;
}

std::string OSGetCurrentDirectory() {
    // getcwd allocates a buffer of the size the path needs when given none.
    std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
    if (path == nullptr) return FailWithErrno(std::string());
    return path.get();
}

std::string OSGetComputerName() {
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the buffer leaves a final zero even when the name is truncated
    // without a terminator.
    if (::gethostname(name, sizeof name - 1) != 0) return FailWithErrno(std::string());
    std::string result(name);
    if (result.size() > 15) result.resize(15);
    return result;
}

int OSLastError() { return lastError; }

// Maps the recorded last error, not the current errno; before any failure 0 falls to the default,
// 11047.
int OSLastNativeError() { return EngineCodeForErrno(lastError); }

int EngineCodeForErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return 11010;
        case EMFILE:
        case ENFILE:
            return 11012;
        case EACCES:
        case EPERM:
        case EROFS:
        case EBUSY:
        case ETXTBSY:
            return 11013;
        case EBADF:
            return 11014;
        case ENOMEM:
            return 11016;
        case ENODEV:
        case ENXIO:
            return 11023;
        case EXDEV:
            return 11025;
        default:
            return 11047;
    }
}

bool IsPathDelimiter(char c) { return c == '/'; }

char PathDelimiter() { return '/'; }

// The kernel's thread id, cast to 32 bits.
std::int32_t OSGetCurrentThreadId() { return static_cast<std::int32_t>(::gettid()); }

void OSSleep(std::uint32_t milliseconds) { Sys().Sleep(milliseconds); }

bool MatchWildcard(std::string_view name, std::string_view mask, CharEqual equal) {
    if (mask == "*") return true;
    if (name.empty()) return mask.empty();
    // Greedy match with one back-track point: the last `*` seen and the name position it
    // has swallowed up to.
    std::size_t n = 0, m = 0;
    std::size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        // A star records where to back-track: the mask position after it and the name position it
        // has swallowed up to.
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && equal(name[n], mask[m])) {
            ++n;
            ++m;
        } else if (starMask != std::string_view::npos) {
            // On a mismatch after a star, the star swallows one more name character and matching
            // restarts after it. For mask "a*c" and name "abcbc", the early "c" match fails at the
            // end of the mask, and the final "c" matches.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace platform
