// The OS functions: the storage engine's whole contact with the file system and the kernel.
//
// Every function is a thin layer over Linux system calls, made through the seam of
// platform/SystemCalls.h. None of them throws; failure is a result (-1, false, a negative
// handle) plus the thread's last OS error (OSLastError: the errno of the failure, also left
// in errno), which OSLastNativeError maps to an engine error code.
//
// Share modes between processes (the open-mode lock). Linux has no share modes, so every
// descriptor opened or created here takes, without waiting, an OFD lock on the bytes at
// OpenModeLockOffset (2^32) and OpenModeLockOffset + 1, above every byte-range lock region:
//   - writable exclusive open, and every create: write lock on byte A = 2^32;
//   - shared open (either access): read lock on A, then a check that no other open file
//     description holds a lock on byte B = 2^32 + 1;
//   - read-only exclusive open (a read-only descriptor cannot take a write lock): read lock
//     on B, read lock on A, then a check that no other open file description holds any lock
//     on A.
// Each pair of openers is thereby kept apart whatever order they come in; two openers that
// race into a conflict at the same instant may both be refused (never both admitted). A
// conflict closes the descriptor again and fails with EBUSY (engine code 11013).
//
// Byte-range locks (OSFileLock) are OFD write locks, never waiting. A read-only descriptor
// cannot hold a write lock, so there a lock is taken as a read lock followed by a check
// that no other open file description holds any lock overlapping the range (released again
// and failed when one does): a range is still held by one opener at a time, whichever kind
// of descriptor each one has. Lock ranges must lie inside [0, 2^32): the bytes above belong
// to the open-mode lock.
//
// Invariants: a descriptor handed out by OSFileOpen or OSFileCreate holds its open-mode
// lock until it is closed; no byte-range lock reaches the open-mode bytes; a delete-on-close
// descriptor is known by name until OSFileClose, which unlinks the file after closing it.
//
// Delete and rename refuse (EBUSY) a file that another open file description holds open
// through the open-mode lock, as the file would be in use on a system with share modes.
// Delete-on-close temporaries (OSFileOpen with Temporary) are unlinked when closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using OSHandle = int;
inline constexpr OSHandle InvalidOSHandle = -1;

// OSFileOpen modes: access in the low two bits, sharing in bits 4-7.
inline constexpr int fmOpenRead = 0x00;
inline constexpr int fmOpenWrite = 0x01;  // opened read-write: the engine never writes blind
inline constexpr int fmOpenReadWrite = 0x02;
inline constexpr int fmShareExclusive = 0x10;
inline constexpr int fmShareDenyWrite = 0x20;  // treated as shared
inline constexpr int fmShareDenyRead = 0x30;   // treated as shared
inline constexpr int fmShareDenyNone = 0x40;

// OSFileAttr bits.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faDirectory = 0x10;
inline constexpr int faNormal = 0x80;

// Seek origins.
inline constexpr int soFromBeginning = 0;
inline constexpr int soFromCurrent = 1;
inline constexpr int soFromEnd = 2;

inline constexpr std::int64_t OpenModeLockOffset = std::int64_t{1} << 32;
// Byte-range locks must end at or below this offset.
inline constexpr std::int64_t LockRegionLimit = OpenModeLockOffset;

// Opens an existing file. Mode & 3: 0 read, 1 and 2 read-write; (Mode & 0xF0) >> 4: 0 and 1
// exclusive, 2 to 4 shared. A directory is refused (EISDIR). A Temporary file is unlinked
// when it is closed. InvalidOSHandle on failure.
OSHandle OSFileOpen(const std::string& name, int mode, bool temporary);
// Creates the file, or empties an existing one, for exclusive read-write use; mode 0666
// less the umask. The file is emptied only once the open-mode lock is held, so a file that
// another process has open is left as it is (EBUSY). Temporary has no effect here.
OSHandle OSFileCreate(const std::string& name, bool temporary);
bool OSFileClose(OSHandle handle);
// The count transferred, looping over partial transfers (fewer than asked only at the end
// of the file, or when the kernel accepts no more); -1 on failure.
std::int64_t OSFileRead(OSHandle handle, void* buffer, std::int64_t count);
// The same at an offset, leaving the handle's position where it was.
std::int64_t OSFileReadAt(OSHandle handle, void* buffer, std::int64_t count, std::int64_t offset);
std::int64_t OSFileWrite(OSHandle handle, const void* buffer, std::int64_t count);
// The new position, or -1 on failure.
std::int64_t OSFileSeek(OSHandle handle, int origin, std::int64_t offset);
// Cuts the file at the current position.
bool OSSetEndOfFile(OSHandle handle);
bool OSFileFlush(OSHandle handle);
// Syncs a directory, so that the files made, renamed or removed in it stay so.
bool OSDirectorySync(const std::string& directory);
bool OSFileLock(OSHandle handle, std::int64_t offset, std::int64_t length);
// Releases the range on this descriptor; unlocking a range not locked is no error here.
bool OSFileUnlock(OSHandle handle, std::int64_t offset, std::int64_t length);
bool OSFileDelete(const std::string& name);
// Never replaces an existing file (EEXIST).
bool OSFileRename(const std::string& oldName, const std::string& newName);
// faDirectory, faReadOnly (no write permission for this process) or faNormal; -1 on failure.
int OSFileAttr(const std::string& name);
// Last-write time in local time as a packed DOS date and time; -1 when the file is absent,
// a directory, or its time lies outside the DOS range (1980 to 2107).
std::int32_t OSFileAge(const std::string& name);
// The name exists and is not a directory.
bool OSFileExists(const std::string& name);
// Clears the list and adds the name (no directory; without its extension unless
// includeExt) of every regular file in the mask's directory whose name matches the mask's
// last part by the `*` wildcard, case-sensitively, sorted.
void OSListFiles(std::vector<std::string>& list, const std::string& mask, bool includeExt);
// Size / last-write time of the first file (in name order) matching the name, which may
// carry `*` wildcards in its last part; 0 / the epoch when none.
std::int64_t OSSizeOfFile(const std::string& name);
std::chrono::system_clock::time_point OSTimeStampOfFile(const std::string& name);

// $TMPDIR, or /tmp, with a trailing delimiter.
std::string OSGetTempDirectory();
// The process's current directory, without a trailing delimiter; empty when it cannot be
// told (it was removed, or its path is too long).
std::string OSGetCurrentDirectory();
// The host name, at most 15 characters.
std::string OSGetComputerName();

// The errno of the calling thread's last failed OS function; 0 when none failed yet.
int OSLastError();
// OSLastError mapped to an engine error code.
int OSLastNativeError();
// ENOENT, ENOTDIR 11010; EMFILE, ENFILE 11012; EACCES, EPERM, EROFS, EBUSY, ETXTBSY 11013;
// EBADF 11014; ENOMEM 11016; ENODEV, ENXIO 11023; EXDEV 11025; anything else 11047.
int EngineCodeForErrno(int error);

// The directory delimiter: the one place that knows it.
bool IsPathDelimiter(char c);
char PathDelimiter();

std::int32_t OSGetCurrentThreadId();
void OSSleep(std::uint32_t milliseconds);

// The engine's wildcard match: `*` matches any run of characters (also none), every other
// mask character matches one name character by `equal`. A mask of exactly "*" matches
// everything; an empty name matches only an empty mask.
using CharEqual = bool (*)(char, char);
bool MatchWildcard(std::string_view name, std::string_view mask, CharEqual equal);

}  // namespace platform
