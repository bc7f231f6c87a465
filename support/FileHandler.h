// TFileHandler: one engine file object's view of its file, and the base of the data, index
// and BLOB file classes. It names the file, asks the process's file list (support/
// FileLayer.h) to open, create, close, rename or delete it, and reads, writes, seeks,
// flushes and locks through the shared file object it gets.
//
// Errors are raised as engine errors with the file's full path as the table context and
// no database context: a missing file on open 11010, a short or failed read 9217 (unless
// short reads are allowed), a short or failed write or a failed flush 9218, and the codes
// the file list answers.
//
// States: closed (IsOpen false, Handle 0, File null) <-> open (IsOpen true, Handle > 0, File
// set); nothing else is ever visible from outside. A failed open or create leaves it
// closed. Every opener of a disk file shares one position: ReadAt reads at its offset
// without it (one positioned read on a disk file) and WriteAt holds a seek and its write as
// one step; any other seek followed by a read or write must be
// bracketed by LockFileHandler / UnlockFileHandler (or a TFileHandlerLock), and the handler
// must not be closed inside such a bracket.
//
// The destructor closes an open handler through TFileHandler::CloseFile; a derived class
// whose CloseFile does more must close in its own destructor.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace strata {

class TAbstractFile;
class TFileHandler;

// Takes a handler's positioned writes in place of its file while a journaled flush gathers
// them (engine/table/TableJournal.h), and lays them over the handler's reads meanwhile.
class TWriteRedirect {
public:
    virtual ~TWriteRedirect() = default;
    virtual void StageWrite(TFileHandler& file, std::int64_t offset, const void* buffer, std::int64_t count) = 0;
    // Lays what was staged for `file` over `buffer`, read from the file at `offset` (`read`
    // bytes of `count` came from the file, the rest is zero); the count that is now valid.
    virtual std::int64_t OverlayRead(TFileHandler& file, std::int64_t offset, void* buffer, std::int64_t count,
                                     std::int64_t read) = 0;
};

class TFileHandler {
public:
    TFileHandler();
    TFileHandler(const TFileHandler&) = delete;
    TFileHandler& operator=(const TFileHandler&) = delete;
    virtual ~TFileHandler();

    // Nothing when open. Raises 11010 when the file does not exist, else what the list
    // answers; sets ReadOnly and ReadOnlyAttribute.
    virtual void OpenFile();
    virtual void CloseFile();
    // Creates the file empty (replacing one on disk), held exclusively.
    virtual void CreateFile();
    virtual void DeleteFile();
    virtual void RenameFile(const std::string& newName);
    // The count read; raises 9217 when none is attached, on failure, or on a short read
    // unless allowShort.
    virtual std::int64_t Read(void* buffer, std::int64_t count, bool allowShort = false);
    // Raises 9218 when none is attached or not all was written; count 0 cuts the file at the
    // current position.
    virtual void Write(const void* buffer, std::int64_t count);
    // Raises 9218 when it fails; nothing when none is attached or a redirect is set.
    virtual void Flush();
    // Read and Write at a position from the start, as Read and Write answer; the shared
    // position is not to be relied on afterwards. WriteAt of 0 bytes cuts the file there.
    // While a redirect is set, WriteAt (cuts apart) goes to it and ReadAt sees it.
    std::int64_t ReadAt(std::int64_t offset, void* buffer, std::int64_t count, bool allowShort = false);
    void WriteAt(std::int64_t offset, const void* buffer, std::int64_t count);

    // Locks (lock true) or unlocks the range; never waits. False when none is attached.
    bool LockRegion(std::int64_t offset, std::int64_t length, bool lock);
    // Origin 0 start, 1 current, 2 end; the new position, 0 when none is attached.
    std::int64_t Seek(std::int64_t offset, int origin);
    std::int64_t GetPos();
    // The size; the position is kept.
    std::int64_t GetSize();
    void SetIsOpen(bool value);
    bool Exists() const;
    void LockFileHandler();
    void UnlockFileHandler();

    const std::string& GetFileName() const { return FileName; }
    void SetFileName(const std::string& value) { FileName = value; }
    bool GetInMemory() const { return InMemory; }
    void SetInMemory(bool value) { InMemory = value; }
    bool GetExclusive() const { return Exclusive; }
    void SetExclusive(bool value) { Exclusive = value; }
    bool GetTemporary() const { return Temporary; }
    void SetTemporary(bool value) { Temporary = value; }
    bool GetReadOnly() const { return ReadOnly; }
    bool GetReadOnlyAttribute() const { return ReadOnlyAttribute; }
    bool GetIsOpen() const { return IsOpen; }
    std::int32_t GetHandle() const { return Handle; }
    TAbstractFile* GetFile() const { return File; }
    // Null: writes go to the file.
    void SetWriteRedirect(TWriteRedirect* redirect) { Redirect = redirect; }
    TWriteRedirect* GetWriteRedirect() const { return Redirect; }

protected:
    [[noreturn]] void Raise(std::uint16_t code) const;

private:
    // A read's result, raising 9217 for a failure, or a short read unless allowed.
    std::int64_t CheckedRead(std::int64_t result, std::int64_t count, bool allowShort) const;

    bool InMemory = false;
    TAbstractFile* File = nullptr;  // owned by the file list
    std::string FileName;
    std::int32_t Handle = 0;
    bool Exclusive = false;
    bool ReadOnly = false;
    bool ReadOnlyAttribute = false;
    bool IsOpen = false;
    bool Temporary = false;
    TWriteRedirect* Redirect = nullptr;
};

// Holds the handler's bracket (its shared file's section) for a scope; nothing when no
// file is attached.
class TFileHandlerLock {
public:
    explicit TFileHandlerLock(TFileHandler& handler);
    TFileHandlerLock(const TFileHandlerLock&) = delete;
    TFileHandlerLock& operator=(const TFileHandlerLock&) = delete;
    ~TFileHandlerLock();

private:
    std::recursive_mutex* section_;
};

}  // namespace strata
