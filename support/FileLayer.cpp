/*
 * Keeps one shared file object for each file name in use, with its openers' handle numbers,
 * positions and locked ranges. TFileList, under its own mutex, finds or makes the object for a
 * name and opens, creates, closes, renames and deletes through it. It drops a disk file's entry
 * when the entry's last handle closes. TAbstractFile keeps the handle and lock records under its
 * file section. TPhysicalFile adds one OS descriptor, opened with the first handle, closed with
 * the last and shared by all of them. Failures travel as negative engine or OS codes.
 */
#include "support/FileLayer.h"

#include "platform/OS.h"
#include "support/Collation.h"
#include "support/EngineText.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace strata {

namespace {

// Thrown as a logic_error rather than an engine error: it reports the list's own bookkeeping, not
// the state of a file.
[[noreturn]] void Broken(const std::string& what) { throw std::logic_error("file layer invariant broken: " + what); }

// Case folding of the ANSI code page under the default locale: the same mapping the
// engine uses for every other case-insensitive name.
bool EqualIgnoringCase(char a, char b) {
    // Equal bytes match at once. Otherwise each byte is lowered alone under language 0, which maps
    // case under English (USA), so 'A' and 'a' match.
    if (a == b) return true;
    OSLowerString(0, 0, &a, 1);
    OSLowerString(0, 0, &b, 1);
    return a == b;
}

// Errors for which a file that cannot be opened for writing is opened for reading instead.
bool CannotWrite(int error) { return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY; }

// The OS's last error, negated so it travels like the list's other failures.
std::int32_t NegativeOSError() { return -platform::OSLastNativeError(); }

}  // namespace

// Disk names must match byte for byte. In-memory names ignore blanks at both ends and case, so "
// Data.DB" matches "data.db".
bool FileNamesMatch(std::string_view fileName, std::string_view requested, bool inMemory) {
    if (!inMemory) return fileName == requested;
    fileName = TrimBlanks(fileName);
    requested = TrimBlanks(requested);
    return fileName.size() == requested.size() &&
           std::equal(fileName.begin(), fileName.end(), requested.begin(), EqualIgnoringCase);
}

// Wildcard matching with the same case folding that in-memory names use.
bool MatchString(std::string_view name, std::string_view mask) {
    return platform::MatchWildcard(name, mask, EqualIgnoringCase);
}

// ---- TAbstractFile -------------------------------------------------------------------

TAbstractFile::TAbstractFile(std::string fileName) : FileName(std::move(fileName)) {}

TAbstractFile::~TAbstractFile() = default;

// A linear search that answers -1 when the number is not held. It takes the recursive section
// itself, so it works alone or inside another method that already holds it.
int TAbstractFile::GetHandlePos(std::int32_t handle) const {
    TFileSectionGuard guard(FileSection);
    for (std::size_t i = 0; i < Handles.size(); ++i)
        if (Handles[i].HandleNumber == handle) return static_cast<int>(i);
    return -1;
}

TFileHandleRecord* TAbstractFile::FindHandle(std::int32_t handle) {
    const int pos = GetHandlePos(handle);
    return pos < 0 ? nullptr : &Handles[static_cast<std::size_t>(pos)];
}

// Hands out numbers in turn from NextHandleNumber, skipping those still held, and wraps from
// INT32_MAX to 1 so 0 and negatives never appear. For example, with 5 held and NextHandleNumber 5,
// it returns 6 and NextHandleNumber becomes 7.
std::int32_t TAbstractFile::NewHandleNumber() {
    for (;;) {
        const std::int32_t number = NextHandleNumber;
        NextHandleNumber = number == INT32_MAX ? 1 : number + 1;
        if (GetHandlePos(number) < 0) return number;
    }
}

// The size is reset to 0 first, since a created file starts empty. The call is qualified so that a
// derived CreateNew, calling this one, does not reach its own Open again.
std::int32_t TAbstractFile::CreateNew() {
    TFileSectionGuard guard(FileSection);
    FileSize = 0;
    return TAbstractFile::Open();
}

std::int32_t TAbstractFile::Open() {
    TFileSectionGuard guard(FileSection);
    const std::int32_t number = NewHandleNumber();
    Handles.push_back({number, 0});
    return number;
}

void TAbstractFile::Close(std::int32_t handle) {
    TFileSectionGuard guard(FileSection);
    const int pos = GetHandlePos(handle);
    if (pos >= 0) Handles.erase(Handles.begin() + pos);
}

std::int32_t TAbstractFile::Rename(const std::string& newName) {
    TFileSectionGuard guard(FileSection);
    FileName = newName;
    return 0;
}

std::int32_t TAbstractFile::Delete() { return 0; }

bool TAbstractFile::Flush(std::int32_t) { return true; }

// The seek and the read run under one hold of the section, so no other thread can move the
// position between them.
std::int64_t TAbstractFile::ReadAt(std::int32_t handle, std::int64_t offset, void* buffer, std::int64_t count) {
    TFileSectionGuard guard(FileSection);
    Seek(handle, offset, platform::soFromBeginning);
    return Read(handle, buffer, count);
}

std::int64_t TAbstractFile::Seek(std::int32_t handle, std::int64_t offset, int origin) {
    TFileSectionGuard guard(FileSection);
    TFileHandleRecord* record = FindHandle(handle);
    // An unknown handle gets 0 and nothing moves; an unknown origin leaves the position as it is.
    if (record == nullptr) return 0;
    switch (origin) {
        case platform::soFromBeginning:
            record->Position = offset;
            break;
        case platform::soFromCurrent:
            record->Position += offset;
            break;
        case platform::soFromEnd:
            record->Position = FileSize + offset;
            break;
        default:
            break;
    }
    return record->Position;
}

// Finds only an exact match of start and length, so unlocking part of a locked range fails.
int TAbstractFile::FindLock(std::int64_t offset, std::int64_t length) const {
    for (std::size_t i = 0; i < Locks.size(); ++i)
        if (Locks[i].StartPos == offset && Locks[i].Length == length) return static_cast<int>(i);
    return -1;
}

bool TAbstractFile::Lock(std::int64_t offset, std::int64_t length) {
    // Refuses a negative start, an empty range, and a range whose last byte would pass INT64_MAX.
    // For example, offset 10 and length 5 lock bytes 10 to 14.
    if (offset < 0 || length < 1 || length - 1 > INT64_MAX - offset) return false;
    const std::int64_t end = offset + length - 1;
    TFileSectionGuard guard(FileSection);
    for (const TLockRecord& lock : Locks) {
        // Any overlap with a held range refuses, whichever handle holds it: either the range
        // starts inside a held one, or a held one starts inside the range. A lock never waits.
        if ((offset >= lock.StartPos && lock.EndPos >= offset) || (lock.StartPos >= offset && end >= lock.StartPos))
            return false;
    }
    Locks.push_back({offset, end, length});
    return true;
}

bool TAbstractFile::Unlock(std::int64_t offset, std::int64_t length) {
    TFileSectionGuard guard(FileSection);
    const int pos = FindLock(offset, length);
    if (pos < 0) return false;
    Locks.erase(Locks.begin() + pos);
    return true;
}

// Forgets the records only; no OS lock or descriptor is touched here.
void TAbstractFile::FreeLocks() {
    TFileSectionGuard guard(FileSection);
    Locks.clear();
}

void TAbstractFile::FreeHandles() {
    TFileSectionGuard guard(FileSection);
    Handles.clear();
}

std::string TAbstractFile::GetFileName() const {
    TFileSectionGuard guard(FileSection);
    return FileName;
}

bool TAbstractFile::GetExclusive() const {
    TFileSectionGuard guard(FileSection);
    return Exclusive;
}

bool TAbstractFile::GetReadOnly() const {
    TFileSectionGuard guard(FileSection);
    return ReadOnly;
}

bool TAbstractFile::GetReadOnlyAttribute() const {
    TFileSectionGuard guard(FileSection);
    return ReadOnlyAttribute;
}

bool TAbstractFile::GetTemporary() const {
    TFileSectionGuard guard(FileSection);
    return Temporary;
}

std::int64_t TAbstractFile::GetFileSize() const {
    TFileSectionGuard guard(FileSection);
    return FileSize;
}

int TAbstractFile::GetOpenCount() const {
    TFileSectionGuard guard(FileSection);
    return static_cast<int>(Handles.size());
}

std::vector<TLockRecord> TAbstractFile::GetLockedRanges() const {
    TFileSectionGuard guard(FileSection);
    return Locks;
}

// Handle numbers must be positive and distinct, and lock records well formed and disjoint; then
// the derived kind's own rules are checked. Any breach throws.
void TAbstractFile::CheckInvariants() const {
    TFileSectionGuard guard(FileSection);
    for (std::size_t i = 0; i < Handles.size(); ++i) {
        if (Handles[i].HandleNumber <= 0) Broken(FileName + ": handle number not positive");
        for (std::size_t j = i + 1; j < Handles.size(); ++j)
            if (Handles[i].HandleNumber == Handles[j].HandleNumber) Broken(FileName + ": handle number twice");
    }
    for (std::size_t i = 0; i < Locks.size(); ++i) {
        const TLockRecord& a = Locks[i];
        if (a.Length < 1 || a.EndPos != a.StartPos + a.Length - 1) Broken(FileName + ": malformed lock record");
        for (std::size_t j = i + 1; j < Locks.size(); ++j) {
            const TLockRecord& b = Locks[j];
            if (a.StartPos <= b.EndPos && b.StartPos <= a.EndPos) Broken(FileName + ": locked ranges overlap");
        }
    }
    CheckKindInvariants();
}

// ---- TPhysicalFile -------------------------------------------------------------------

TPhysicalFile::TPhysicalFile(std::string fileName) : TAbstractFile(std::move(fileName)) {}

// A descriptor still open at destruction is closed here.
TPhysicalFile::~TPhysicalFile() {
    if (OSHandle >= 0) platform::OSFileClose(OSHandle);
}

bool TPhysicalFile::HasOSHandle() const {
    TFileSectionGuard guard(FileSection);
    return OSHandle >= 0;
}

// Opens for reading and writing unless the file's read-only attribute is set. A write open refused
// for lack of permission falls back to a read-only open, which sets ReadOnly but not
// ReadOnlyAttribute. Answers 0 or a negative OS error.
std::int32_t TPhysicalFile::OpenOSFile() {
    // The flags describe the descriptor about to be opened, so they are worked out afresh.
    ReadOnly = false;
    ReadOnlyAttribute = false;
    const int attributes = platform::OSFileAttr(FileName);
    if (attributes < 0) return NegativeOSError();
    if ((attributes & platform::faReadOnly) != 0) ReadOnly = ReadOnlyAttribute = true;
    const int share = Exclusive ? platform::fmShareExclusive : platform::fmShareDenyNone;
    int handle = platform::OSFileOpen(FileName, (ReadOnly ? platform::fmOpenRead : platform::fmOpenReadWrite) | share,
                                      Temporary);
    if (handle < 0) {
        // Other errors are not retried, and neither is an open that was already read-only.
        if (ReadOnly || !CannotWrite(platform::OSLastError())) return NegativeOSError();
        handle = platform::OSFileOpen(FileName, platform::fmOpenRead | share, Temporary);
        if (handle < 0) return NegativeOSError();
        ReadOnly = true;
    }
    OSHandle = handle;
    return 0;
}

std::int32_t TPhysicalFile::Open() {
    TFileSectionGuard guard(FileSection);
    // Only the first handle opens a descriptor; later handles share it and the read-only flags it
    // was opened with.
    if (Handles.empty()) {
        const std::int32_t result = OpenOSFile();
        if (result < 0) return result;
    }
    return TAbstractFile::Open();
}

std::int32_t TPhysicalFile::CreateNew() {
    TFileSectionGuard guard(FileSection);
    // A file that has openers cannot be recreated under them.
    if (!Handles.empty()) return -STRATA_OSEACCES;
    const int handle = platform::OSFileCreate(FileName, Temporary);
    if (handle < 0) return NegativeOSError();
    OSHandle = handle;
    ReadOnly = false;
    ReadOnlyAttribute = false;
    return TAbstractFile::CreateNew();
}

void TPhysicalFile::Close(std::int32_t handle) {
    TFileSectionGuard guard(FileSection);
    TAbstractFile::Close(handle);
    // The descriptor closes only with the last handle.
    if (Handles.empty() && OSHandle >= 0) {
        platform::OSFileClose(OSHandle);
        OSHandle = -1;
        Locks.clear();  // the OS released them with the descriptor
    }
}

std::int32_t TPhysicalFile::Rename(const std::string& newName) {
    TFileSectionGuard guard(FileSection);
    // The disk is renamed first; the name kept here changes only when that succeeds.
    if (!platform::OSFileRename(FileName, newName)) return NegativeOSError();
    return TAbstractFile::Rename(newName);
}

std::int32_t TPhysicalFile::Delete() {
    TFileSectionGuard guard(FileSection);
    return platform::OSFileDelete(FileName) ? 0 : NegativeOSError();
}

// The handle is unused: every handle reads at the one descriptor's position, so a seek by one
// opener moves it for all.
std::int64_t TPhysicalFile::Read(std::int32_t, void* buffer, std::int64_t count) {
    TFileSectionGuard guard(FileSection);
    return platform::OSFileRead(OSHandle, buffer, count);
}

std::int64_t TPhysicalFile::ReadAt(std::int32_t, std::int64_t offset, void* buffer, std::int64_t count) {
    TFileSectionGuard guard(FileSection);
    return platform::OSFileReadAt(OSHandle, buffer, count, offset);
}

std::int64_t TPhysicalFile::Write(std::int32_t, const void* buffer, std::int64_t count) {
    TFileSectionGuard guard(FileSection);
    // A count of 0 cuts the file at the current position instead of writing.
    if (count == 0) return platform::OSSetEndOfFile(OSHandle) ? 0 : -1;
    return platform::OSFileWrite(OSHandle, buffer, count);
}

bool TPhysicalFile::Flush(std::int32_t) {
    TFileSectionGuard guard(FileSection);
    return platform::OSFileFlush(OSHandle);
}

std::int64_t TPhysicalFile::Seek(std::int32_t, std::int64_t offset, int origin) {
    TFileSectionGuard guard(FileSection);
    return platform::OSFileSeek(OSHandle, origin, offset);
}

bool TPhysicalFile::Lock(std::int64_t offset, std::int64_t length) {
    TFileSectionGuard guard(FileSection);
    // The record is added first, so an overlapping request is refused without asking the OS.
    if (OSHandle < 0 || !TAbstractFile::Lock(offset, length)) return false;
    if (platform::OSFileLock(OSHandle, offset, length)) return true;
    Locks.pop_back();  // the record that TAbstractFile::Lock has just added
    return false;
}

bool TPhysicalFile::Unlock(std::int64_t offset, std::int64_t length) {
    TFileSectionGuard guard(FileSection);
    // The OS unlocks first, and the record is dropped only if it agreed, so a failed unlock keeps
    // the record.
    if (OSHandle < 0 || FindLock(offset, length) < 0) return false;
    if (!platform::OSFileUnlock(OSHandle, offset, length)) return false;
    return TAbstractFile::Unlock(offset, length);
}

// A disk file has a descriptor exactly while it has handles, and it holds no locks once closed.
void TPhysicalFile::CheckKindInvariants() const {
    if (Handles.empty() != (OSHandle < 0)) Broken(FileName + ": OS descriptor does not follow the open count");
    if (Handles.empty() && !Locks.empty()) Broken(FileName + ": closed disk file keeps locks");
}

// ---- TFileList -----------------------------------------------------------------------

namespace {

// The object of a new entry. In-memory files are not available in this build yet.
std::unique_ptr<TAbstractFile> NewFileObject(const std::string& name, bool inMemory) {
    // In-memory names get no object, and callers answer that with an error.
    if (inMemory) return nullptr;
    return std::make_unique<TPhysicalFile>(name);
}

}  // namespace

TFileList::TFileList() = default;

TFileList::~TFileList() {
    std::lock_guard guard(ListSection);
    Files.clear();
}

// Entries match only within their own kind, disk or in memory, under that kind's name rule.
TFileList::TFiles::const_iterator TFileList::Find(const std::string& name, bool inMemory) const {
    return std::find_if(Files.begin(), Files.end(), [&](const std::unique_ptr<TAbstractFile>& file) {
        return file->IsInMemory() == inMemory && FileNamesMatch(file->FileName, name, inMemory);
    });
}

TFileList::TFiles::iterator TFileList::Find(const std::string& name, bool inMemory) {
    const auto found = std::as_const(*this).Find(name, inMemory);
    return Files.begin() + (found - Files.cbegin());
}

TFileList::TFiles::iterator TFileList::FindObject(const TAbstractFile* file, bool inMemory) {
    return std::find_if(Files.begin(), Files.end(), [&](const std::unique_ptr<TAbstractFile>& entry) {
        return entry.get() == file && entry->IsInMemory() == inMemory;
    });
}

// An entry with openers admits another opener only when neither it nor the request is exclusive.
// An entry without openers takes the request's exclusive and temporary flags. A disk file not yet
// in the list gets a new object, which joins the list only when the open succeeds.
std::int32_t TFileList::OpenFile(const std::string& name, bool inMemory, TAbstractFile*& file, bool& readOnlyAttribute,
                                 bool& readOnly, bool exclusive, bool temporary) {
    std::lock_guard guard(ListSection);
    file = nullptr;
    auto it = Find(name, inMemory);
    std::unique_ptr<TAbstractFile> created;
    TAbstractFile* target;
    if (it != Files.end()) {
        target = it->get();
        if (target->GetOpenCount() > 0) {
            if (target->GetExclusive() || exclusive) return -STRATA_OSEACCES;
        } else {
            TFileSectionGuard fileGuard(target->FileSection);
            target->Exclusive = exclusive;
            target->Temporary = temporary;
        }
    } else {
        if (inMemory) return -STRATA_OSENOENT;
        created = NewFileObject(name, inMemory);
        created->Exclusive = exclusive;
        created->Temporary = temporary;
        target = created.get();
    }
    const std::int32_t result = target->Open();
    // The flags are reported even when the open fails, as that open worked them out.
    readOnlyAttribute = target->GetReadOnlyAttribute();
    readOnly = target->GetReadOnly();
    if (result < 0) return result;  // a new disk file object goes with `created`
    if (created) Files.push_back(std::move(created));
    file = target;
    return result;
}

std::int32_t TFileList::CreateFile(const std::string& name, bool inMemory, TAbstractFile*& file, bool temporary) {
    std::lock_guard guard(ListSection);
    file = nullptr;
    auto it = Find(name, inMemory);
    std::unique_ptr<TAbstractFile> created;
    TAbstractFile* target;
    if (it != Files.end()) {
        target = it->get();
        if (target->GetOpenCount() > 0) return -STRATA_OSEACCES;
    } else {
        created = NewFileObject(name, inMemory);
        if (!created) return -STRATA_OSENODEV;
        target = created.get();
    }
    {
        TFileSectionGuard fileGuard(target->FileSection);
        // A created file is always held exclusively.
        target->Exclusive = true;
        target->Temporary = temporary;
    }
    const std::int32_t result = target->CreateNew();
    if (result < 0) return result;
    if (created) Files.push_back(std::move(created));
    file = target;
    return result;
}

std::int32_t TFileList::CloseFile(TAbstractFile* file, bool inMemory, std::int32_t handle) {
    std::lock_guard guard(ListSection);
    const auto it = FindObject(file, inMemory);
    // A file not in the list, or one with no openers, answers not found.
    if (it == Files.end() || file->GetOpenCount() == 0) return -STRATA_OSENOENT;
    file->Close(handle);
    if (file->GetOpenCount() > 0) return 0;
    // A disk file's entry goes with its last handle. An in-memory entry stays, unless it is
    // temporary, in which case it is deleted and removed.
    if (!inMemory) {
        Files.erase(it);
    } else if (file->GetTemporary()) {
        file->Delete();
        Files.erase(it);
    }
    return 0;
}

std::int32_t TFileList::DeleteFile(const std::string& name, bool inMemory) {
    std::lock_guard guard(ListSection);
    const auto it = Find(name, inMemory);
    if (it != Files.end()) {
        // A file with openers cannot be deleted. A listed entry is removed even when its Delete
        // fails; a disk file that is not listed is deleted through a throwaway object.
        if ((*it)->GetOpenCount() > 0) return -STRATA_OSEACCES;
        const std::int32_t result = (*it)->Delete();
        Files.erase(it);
        return result;
    }
    if (inMemory) return -STRATA_OSENOENT;
    return TPhysicalFile(name).Delete();
}

std::int32_t TFileList::RenameFile(const std::string& name, bool inMemory, const std::string& newName) {
    std::lock_guard guard(ListSection);
    const auto it = Find(name, inMemory);
    // For example, renaming "a.db" to "b.db" fails while "a.db" is open, or while another entry is
    // named "b.db". A disk file not in the list is renamed directly on disk.
    if (it != Files.end() && (*it)->GetOpenCount() > 0) return -STRATA_OSEACCES;
    // The new name must not be taken by another object of the list either.
    const auto target = Find(newName, inMemory);
    if (target != Files.end() && target != it) return -STRATA_OSEACCES;
    if (it != Files.end()) return (*it)->Rename(newName);
    if (inMemory) return -STRATA_OSENOENT;
    return TPhysicalFile(name).Rename(newName);
}

bool TFileList::FileExists(const std::string& name, bool inMemory) const {
    std::lock_guard guard(ListSection);
    if (Find(name, inMemory) != Files.end()) return true;
    // Disk names not in the list are asked of the OS; in-memory names exist only as entries.
    return !inMemory && platform::OSFileExists(name);
}

void TFileList::GetFileNames(bool inMemory, const std::string& mask, bool includeExt,
                             std::vector<std::string>& list) const {
    std::lock_guard guard(ListSection);
    list.clear();
    if (!inMemory) {
        platform::OSListFiles(list, mask, includeExt);
        return;
    }
    for (const auto& file : Files) {
        if (!file->IsInMemory() || !MatchString(file->FileName, mask)) continue;
        std::string name = file->FileName;
        const auto delimiter = std::find_if(name.rbegin(), name.rend(), platform::IsPathDelimiter);
        // Keeps only the part after the last path delimiter, or the whole name when there is none.
        // For example, "dir/t.db" becomes "t.db", and "t" when the extension is dropped.
        name.erase(0, static_cast<std::size_t>(name.rend() - delimiter));
        if (!includeExt) {
            const std::size_t dot = name.rfind('.');
            if (dot != std::string::npos) name.erase(dot);
        }
        list.push_back(std::move(name));
    }
}

std::size_t TFileList::GetCount() const {
    std::lock_guard guard(ListSection);
    return Files.size();
}

void TFileList::CheckInvariants() const {
    std::lock_guard guard(ListSection);
    for (std::size_t i = 0; i < Files.size(); ++i) {
        const TAbstractFile* file = Files[i].get();
        if (file == nullptr) Broken("empty entry in the file list");
        file->CheckInvariants();
        // Every disk entry must have openers, and no two entries of one kind may share a name.
        if (!file->IsInMemory() && file->GetOpenCount() == 0) Broken(file->FileName + ": closed disk file in the list");
        for (std::size_t j = i + 1; j < Files.size(); ++j) {
            const TAbstractFile* other = Files[j].get();
            if (other != nullptr && other->IsInMemory() == file->IsInMemory() &&
                FileNamesMatch(other->FileName, file->FileName, file->IsInMemory()))
                Broken(file->FileName + ": two entries for one name");
        }
    }
}

// ---- Utility functions ---------------------------------------------------------------

bool FileNameExists(const std::string& name, bool inMemory) { return FileList().FileExists(name, inMemory); }

void ListFiles(std::vector<std::string>& list, const std::string& mask, bool inMemory, bool includeExt) {
    FileList().GetFileNames(inMemory, mask, includeExt, list);
}

std::string GetTempFileName(const std::string& directory, const std::string& ext, bool inMemory) {
    std::string prefix = directory;
    if (!prefix.empty() && !platform::IsPathDelimiter(prefix.back())) prefix += platform::PathDelimiter();
    // The prefix takes at most five digits of the thread ID, and then counters from 0 are tried
    // until a name does not exist. For example, with an empty directory, thread 123456 and ext
    // ".db", the names tried are "123450.db", then "123451.db".
    prefix += std::to_string(std::llabs(static_cast<long long>(platform::OSGetCurrentThreadId()))).substr(0, 5);
    for (unsigned long long counter = 0;; ++counter) {
        std::string name = prefix + std::to_string(counter) + ext;
        if (!FileNameExists(name, inMemory)) return name;
    }
}

}  // namespace strata
