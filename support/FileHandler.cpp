/*
 * Keeps one handler's open state over the process file list. Open, create, close, rename and
 * delete go through the list, which answers a handle number or a negative code that is raised with
 * its sign removed. Reads, writes, seeks and locks then go to the shared file object under that
 * handle. ReadAt and WriteAt pass through a write redirect when one is set.
 */
#include "support/FileHandler.h"

#include "platform/OS.h"
#include "support/FileLayer.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"

#include <cstring>

namespace strata {

TFileHandler::TFileHandler() = default;

TFileHandler::~TFileHandler() {
    // Named explicitly, since a destructor can only run this class's CloseFile anyway.
    if (IsOpen) TFileHandler::CloseFile();
}

void TFileHandler::Raise(std::uint16_t code) const { RaiseError(code, {.Table = FileName}); }

void TFileHandler::OpenFile() {
    if (IsOpen) return;
    TFileList& list = FileList();
    if (!list.FileExists(FileName, InMemory)) Raise(STRATA_OSENOENT);
    // Cleared because the list can refuse before it reports the flag, which would otherwise keep
    // the value of an earlier open.
    ReadOnlyAttribute = false;
    TAbstractFile* file = nullptr;
    const std::int32_t result = list.OpenFile(FileName, InMemory, file, ReadOnlyAttribute, ReadOnly, Exclusive, Temporary);
    // The list answers errors negated: -N raises engine code N.
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
    File = file;
    Handle = result;
    IsOpen = true;
}

void TFileHandler::CloseFile() {
    if (Handle > 0 && File != nullptr) {
        // Without a list there is nothing left to close in it; the handler's own fields are reset
        // either way.
        if (TFileList* list = FileListIfInitialized()) list->CloseFile(File, InMemory, Handle);
        File = nullptr;
        Handle = 0;
    }
    IsOpen = false;
}

void TFileHandler::CreateFile() {
    TAbstractFile* file = nullptr;
    const std::int32_t result = FileList().CreateFile(FileName, InMemory, file, Temporary);
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
    File = file;
    Handle = result;
    IsOpen = true;
}

void TFileHandler::DeleteFile() {
    const std::int32_t result = FileList().DeleteFile(FileName, InMemory);
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
}

void TFileHandler::RenameFile(const std::string& newName) {
    const std::int32_t result = FileList().RenameFile(FileName, InMemory, newName);
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
    // Changed only after the list has renamed the file; a failure raises first and keeps the old
    // name.
    FileName = newName;
}

std::int64_t TFileHandler::Read(void* buffer, std::int64_t count, bool allowShort) {
    if (File == nullptr || count < 0) Raise(STRATA_READERR);
    return CheckedRead(File->Read(Handle, buffer, count), count, allowShort);
}

std::int64_t TFileHandler::CheckedRead(std::int64_t result, std::int64_t count, bool allowShort) const {
    // A negative result always raises; a short one raises only without allowShort.
    if (result < 0 || (result != count && !allowShort)) Raise(STRATA_READERR);
    return result;
}

void TFileHandler::Write(const void* buffer, std::int64_t count) {
    if (File == nullptr || count < 0) Raise(STRATA_WRITEERR);
    if (File->Write(Handle, buffer, count) != count) Raise(STRATA_WRITEERR);
}

void TFileHandler::Flush() {
    // Staged writes are synced by the commit that writes them.
    if (Redirect != nullptr) return;
    if (File != nullptr && !File->Flush(Handle)) Raise(STRATA_WRITEERR);
}

bool TFileHandler::LockRegion(std::int64_t offset, std::int64_t length, bool lock) {
    if (File == nullptr) return false;
    return lock ? File->Lock(offset, length) : File->Unlock(offset, length);
}

std::int64_t TFileHandler::Seek(std::int64_t offset, int origin) {
    return File == nullptr ? 0 : File->Seek(Handle, offset, origin);
}

std::int64_t TFileHandler::ReadAt(std::int64_t offset, void* buffer, std::int64_t count, bool allowShort) {
    if (File == nullptr || count < 0) Raise(STRATA_READERR);
    if (Redirect == nullptr) return CheckedRead(File->ReadAt(Handle, offset, buffer, count), count, allowShort);
    // The file's count is not checked yet. The tail past what was read is zeroed and the redirect
    // lays staged bytes over the buffer, so writes staged beyond the file's end can make a short
    // read whole.
    const std::int64_t read = File->ReadAt(Handle, offset, buffer, count);
    if (read < 0) Raise(STRATA_READERR);
    std::memset(static_cast<std::uint8_t*>(buffer) + read, 0, static_cast<std::size_t>(count - read));
    return CheckedRead(Redirect->OverlayRead(*this, offset, buffer, count, read), count, allowShort);
}

void TFileHandler::WriteAt(std::int64_t offset, const void* buffer, std::int64_t count) {
    // A zero-byte WriteAt is a cut, and it still goes to the file.
    if (Redirect != nullptr && count > 0) {
        Redirect->StageWrite(*this, offset, buffer, count);
        return;
    }
    // The bracket keeps the seek and the write one step, so another opener cannot move the shared
    // position between them.
    TFileHandlerLock bracket(*this);
    Seek(offset, platform::soFromBeginning);
    Write(buffer, count);
}

std::int64_t TFileHandler::GetPos() { return Seek(0, platform::soFromCurrent); }

std::int64_t TFileHandler::GetSize() {
    if (File == nullptr) return 0;
    TFileHandlerLock bracket(*this);
    // Saving the position, seeking the end and restoring the position all happen under one
    // bracket, so other openers never see the moved position.
    const std::int64_t position = GetPos();
    const std::int64_t size = Seek(0, platform::soFromEnd);
    Seek(position, platform::soFromBeginning);
    return size;
}

void TFileHandler::SetIsOpen(bool value) {
    if (value == IsOpen) return;
    if (value)
        OpenFile();
    else
        CloseFile();
}

bool TFileHandler::Exists() const { return FileList().FileExists(FileName, InMemory); }

void TFileHandler::LockFileHandler() {
    if (File != nullptr) File->LockFileSection();
}

void TFileHandler::UnlockFileHandler() {
    if (File != nullptr) File->UnlockFileSection();
}

TFileHandlerLock::TFileHandlerLock(TFileHandler& handler)
    : section_(handler.GetFile() != nullptr ? &handler.GetFile()->GetFileSection() : nullptr) {
    // With no file attached at construction, section_ stays null and the destructor unlocks
    // nothing.
    if (section_ != nullptr) section_->lock();
}

TFileHandlerLock::~TFileHandlerLock() {
    if (section_ != nullptr) section_->unlock();
}

}  // namespace strata
