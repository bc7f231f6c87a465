// The shared file objects and the process-wide file list: the layer under TFileHandler
// (support/FileHandler.h) through which the engine reaches every file.
//
// TAbstractFile is the one object per file per process that every opener of the file
// shares; its kinds are TPhysicalFile (a disk file: one OS descriptor, one file position,
// shared by all its openers) and the in-memory file (a growable buffer, each opener with
// its own position). TFileList owns the objects and is the only way to create, open,
// close, rename and delete them, so exclusive use is kept between openers in the process;
// between processes the OS layer's open-mode lock keeps it (platform/OS.h).
//
// Nothing here raises: results are a positive handle number, 0, or a negative engine
// error code, which TFileHandler turns into a raised error.
//
// Invariants of a TAbstractFile (CheckInvariants checks them):
//   - OpenCount() == the number of handle entries;
//   - handle numbers are positive and unique among the entries;
//   - every lock record has Length >= 1 and EndPos == StartPos + Length - 1, and no two
//     locked ranges overlap.
// A TPhysicalFile adds:
//   - OpenCount() == 0  <=>  it holds no OS descriptor; and then it holds no locks either
//     (closing the descriptor releases them);
//   - its locked ranges are exactly the ranges it holds OS locks on.
// A TFileList adds:
//   - no two entries of one kind match by name (FileNamesMatch);
//   - every disk file in the list is open (OpenCount() > 0): a disk file object whose open
//     or create fails, or whose last handle closes, leaves the list and is freed at once.
//
// States of a disk file object: not in the list -> open (OpenCount >= 1, descriptor held,
// Exclusive fixed by the first opener) -> freed on the last close. In-memory objects may
// also stay in the list closed (OpenCount 0) with their contents.
//
// Locking: the list's ListSection is taken for every list operation; a file's FileSection
// for every file operation, inside the list section when called through the list (order:
// list before file, always). Both are re-entrant.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace strata {

class TFileList;

struct TFileHandleRecord {
    std::int32_t HandleNumber;  // positive
    std::int64_t Position;      // the opener's own position (in-memory files)
};

struct TLockRecord {
    std::int64_t StartPos;
    std::int64_t EndPos;  // StartPos + Length - 1
    std::int64_t Length;
};

using TFileSectionGuard = std::lock_guard<std::recursive_mutex>;

class TAbstractFile {
public:
    explicit TAbstractFile(std::string fileName);
    TAbstractFile(const TAbstractFile&) = delete;
    TAbstractFile& operator=(const TAbstractFile&) = delete;
    virtual ~TAbstractFile();

    virtual bool IsInMemory() const = 0;

    // The index of the handle's entry, or -1 when the number is unknown.
    virtual int GetHandlePos(std::int32_t handle) const;
    // A new handle entry at position 0 and FileSize 0; the handle number or -code.
    virtual std::int32_t CreateNew();
    // A new handle entry at position 0; the handle number or -code.
    virtual std::int32_t Open();
    // Removes the handle's entry; an unknown handle does nothing.
    virtual void Close(std::int32_t handle);
    virtual std::int32_t Rename(const std::string& newName);
    virtual std::int32_t Delete();
    // The count transferred, or -1 on failure. A write of 0 bytes cuts the file at the
    // position.
    virtual std::int64_t Read(std::int32_t handle, void* buffer, std::int64_t count) = 0;
    // Read at an offset; whether the handle's position moves is the kind's own affair, so
    // callers that read this way do not rely on it.
    virtual std::int64_t ReadAt(std::int32_t handle, std::int64_t offset, void* buffer, std::int64_t count);
    virtual std::int64_t Write(std::int32_t handle, const void* buffer, std::int64_t count) = 0;
    virtual bool Flush(std::int32_t handle);
    // Moves the handle's own position (origin 0 start, 1 current, 2 end = FileSize); the new
    // position, or 0 for an unknown handle.
    virtual std::int64_t Seek(std::int32_t handle, std::int64_t offset, int origin);
    // The in-process lock table: a range overlapping a locked one fails at once (false),
    // whichever handle locked it; Unlock needs the offset and length of the lock.
    virtual bool Lock(std::int64_t offset, std::int64_t length);
    virtual bool Unlock(std::int64_t offset, std::int64_t length);

    void LockFileSection() { FileSection.lock(); }
    void UnlockFileSection() { FileSection.unlock(); }
    std::recursive_mutex& GetFileSection() const { return FileSection; }
    void FreeLocks();
    void FreeHandles();

    std::string GetFileName() const;
    bool GetExclusive() const;
    bool GetReadOnly() const;
    bool GetReadOnlyAttribute() const;
    bool GetTemporary() const;
    std::int64_t GetFileSize() const;
    int GetOpenCount() const;
    std::vector<TLockRecord> GetLockedRanges() const;

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

protected:
    // Kind-specific invariants, called under FileSection.
    virtual void CheckKindInvariants() const {}
    // The entry of the handle, or null.
    TFileHandleRecord* FindHandle(std::int32_t handle);
    // The index of the lock record with exactly this offset and length, or -1.
    int FindLock(std::int64_t offset, std::int64_t length) const;

    mutable std::recursive_mutex FileSection;
    bool Exclusive = false;
    bool ReadOnly = false;
    bool ReadOnlyAttribute = false;
    bool Temporary = false;
    std::string FileName;
    std::int64_t FileSize = 0;
    std::vector<TLockRecord> Locks;
    std::vector<TFileHandleRecord> Handles;

private:
    friend class TFileList;
    std::int32_t NewHandleNumber();
    std::int32_t NextHandleNumber = 1;
};

// A disk file.
class TPhysicalFile : public TAbstractFile {
public:
    explicit TPhysicalFile(std::string fileName);
    ~TPhysicalFile() override;

    bool IsInMemory() const override { return false; }

    std::int32_t CreateNew() override;
    // Opens the OS file when no handle is open yet: read-write when it can, read-only (and
    // ReadOnly set) when it has the read-only attribute or cannot be opened for writing.
    std::int32_t Open() override;
    void Close(std::int32_t handle) override;
    std::int32_t Rename(const std::string& newName) override;
    std::int32_t Delete() override;
    std::int64_t Read(std::int32_t handle, void* buffer, std::int64_t count) override;
    // One positioned read of the descriptor: no seek, and the shared position stays.
    std::int64_t ReadAt(std::int32_t handle, std::int64_t offset, void* buffer, std::int64_t count) override;
    std::int64_t Write(std::int32_t handle, const void* buffer, std::int64_t count) override;
    bool Flush(std::int32_t handle) override;
    // The one OS position shared by every opener.
    std::int64_t Seek(std::int32_t handle, std::int64_t offset, int origin) override;
    bool Lock(std::int64_t offset, std::int64_t length) override;
    bool Unlock(std::int64_t offset, std::int64_t length) override;

    bool HasOSHandle() const;

protected:
    void CheckKindInvariants() const override;

private:
    // The OS open of the first opener: 0 or -code.
    std::int32_t OpenOSFile();

    int OSHandle = -1;
};

class TFileList {
public:
    TFileList();
    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;
    // Frees every file object still in the list, closing the descriptors of disk files.
    ~TFileList();

    std::int32_t OpenFile(const std::string& name, bool inMemory, TAbstractFile*& file, bool& readOnlyAttribute,
                          bool& readOnly, bool exclusive, bool temporary);
    std::int32_t CreateFile(const std::string& name, bool inMemory, TAbstractFile*& file, bool temporary);
    std::int32_t CloseFile(TAbstractFile* file, bool inMemory, std::int32_t handle);
    std::int32_t DeleteFile(const std::string& name, bool inMemory);
    std::int32_t RenameFile(const std::string& name, bool inMemory, const std::string& newName);
    bool FileExists(const std::string& name, bool inMemory) const;
    void GetFileNames(bool inMemory, const std::string& mask, bool includeExt, std::vector<std::string>& list) const;

    void LockFileList() { ListSection.lock(); }
    void UnlockFileList() { ListSection.unlock(); }

    std::size_t GetCount() const;
    // Throws std::logic_error naming the first broken invariant (of the list or a file).
    void CheckInvariants() const;

private:
    using TFiles = std::vector<std::unique_ptr<TAbstractFile>>;
    TFiles::const_iterator Find(const std::string& name, bool inMemory) const;
    TFiles::iterator Find(const std::string& name, bool inMemory);
    TFiles::iterator FindObject(const TAbstractFile* file, bool inMemory);

    mutable std::recursive_mutex ListSection;
    TFiles Files;
};

// Whether a file of the given kind named `fileName` is the one `requested` names. Disk
// file names are case-sensitive and match exactly (two names that differ are two files);
// in-memory file names match after trimming blanks at both ends, case-insensitively.
bool FileNamesMatch(std::string_view fileName, std::string_view requested, bool inMemory);

// The engine's wildcard match: `*` matches any run of characters (also none), every other
// mask character one name character, case-insensitively. "*" matches everything; an empty
// name matches only an empty mask.
bool MatchString(std::string_view name, std::string_view mask);

// The process's FileList.FileExists / GetFileNames.
bool FileNameExists(const std::string& name, bool inMemory);
void ListFiles(std::vector<std::string>& list, const std::string& mask, bool inMemory, bool includeExt);
// A name not in use: the directory with a trailing delimiter, the first five digits of the
// calling thread's identifier, a counter from 0 and `ext` (which carries its own dot).
std::string GetTempFileName(const std::string& directory, const std::string& ext, bool inMemory);

}  // namespace strata
