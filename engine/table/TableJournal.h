// TTableJournal: the rollback journal that makes a table's flush happen whole or not at all.
// The file (TABLE.JNL beside the table's files) is made by a table's first flush and stays
// while the table is used, spent (invalidated) between flushes, so that a flush neither makes
// nor removes a file and the directory need not reach the disk each time; the close of the
// table (exclusive, or shared under the table write lock) and the next open remove a spent
// one. Its layout, all integers little-endian:
//
//   header   "STRJNL01", table name (u32 length + bytes), the data file's record size and
//            field count (u16 each), a random salt (u64), CRC-32 of all that (u32)
//   records  kind (u8: 1 a file's length before the flush, 2 original bytes), file (u8:
//            0 data, 1 index, 2 BLOB), offset or length (i64), byte count (u32), the bytes,
//            CRC-32 of the salt and all of the record before it (u32)
//
// A record whose CRC does not check ends the journal: it belongs to an append that was never
// synced, and so to writes that never began. The salt keeps an older journal's records, left
// past the end of a newer one, from checking.
//
// While the table's writes are staged (Stage), every positioned write of its files comes
// here instead of the file. Checkpoint then appends the length of each file written for the
// first time and the original bytes of every range the writes overwrite that the journal
// does not hold yet (appends past a file's original end need none), syncs the journal (and,
// when it was just made, the directory), and only then writes the staged bytes to the files.
// Commit checkpoints, syncs the files, overwrites the journal's magic with zeros and syncs it
// (the commit point). RollBack writes the originals back, cuts each file to its original
// length, syncs them, invalidates the journal the same way and deletes it; Recover does the
// same from a journal found on disk. A spent journal (invalidated, or empty: made and never
// written) holds nothing to apply.
#pragma once

#include "support/FileHandler.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace strata {

// The table's files by the number the journal gives them: data, index, BLOB (null when
// closed).
using TJournaledFiles = std::array<TFileHandler*, 3>;

// What tells the table a journal was written for, beside its name.
struct TJournalIdentity {
    std::string TableName;
    std::uint16_t RecordSize = 0;
    std::uint16_t FieldCount = 0;
    bool operator==(const TJournalIdentity&) const = default;
};

enum class TJournalRecovery {
    NoJournal,
    RolledBack,
    Ignored,  // invalid, torn, another table's or not matching the files: noted and removed
};

class TTableJournal final : public TWriteRedirect {
public:
    TTableJournal() = default;
    TTableJournal(const TTableJournal&) = delete;
    TTableJournal& operator=(const TTableJournal&) = delete;
    ~TTableJournal() override;

    void SetPath(std::string journalPath, std::string directoryPath);
    const std::string& GetPath() const { return Path; }
    bool ExistsOnDisk() const;
    // Whether a journal of this object's is on disk, the files possibly written under it.
    bool GetActive() const { return JournalFile.GetIsOpen(); }

    // Runs write() with the files' writes staged; what it returns. A failure drops what was
    // staged (the files are untouched by it).
    template <typename TWrite>
    auto Stage(const TJournaledFiles& files, const TJournalIdentity& identity, TWrite&& write) {
        BeginStaging(files, identity);
        struct TEndStaging {
            TTableJournal& Journal;
            ~TEndStaging() { Journal.EndStaging(); }
        } ending{*this};
        return write();
    }
    // Journals and writes what was staged; the journal stays.
    void Checkpoint();
    // Checkpoint, then the commit point (see the top).
    void Commit();
    // Puts the files back as they were before the journal began; false when that failed (the
    // journal, if it was made, then stays on disk for the next open). Never raises.
    bool RollBack() noexcept;

    // Applies a journal left on disk to `files` (open, the table write lock held): rolls
    // back a valid one of this table; notes and removes any other; leaves a spent one.
    TJournalRecovery Recover(const TJournaledFiles& files, const TJournalIdentity& identity);
    // Removes the journal file when it is spent (the table write lock held, or exclusive).
    void RemoveIfSpent() noexcept;

    void StageWrite(TFileHandler& file, std::int64_t offset, const void* buffer, std::int64_t count) override;
    std::int64_t OverlayRead(TFileHandler& file, std::int64_t offset, void* buffer, std::int64_t count,
                             std::int64_t read) override;

private:
    struct TStagedWrite {
        std::int64_t Offset;
        std::vector<std::uint8_t> Bytes;
    };
    struct TOriginal {
        int File;
        std::int64_t Offset;
        std::vector<std::uint8_t> Bytes;
    };
    static constexpr int FileCount = 3;

    void BeginStaging(const TJournaledFiles& files, const TJournalIdentity& identity);
    void EndStaging() noexcept;
    int FileNumber(const TFileHandler& file) const;
    // The ranges of [offset, end) the journal does not hold yet, now counted as held.
    std::vector<std::pair<std::int64_t, std::int64_t>> TakeUnsaved(int file, std::int64_t offset, std::int64_t end);
    // Opens the journal file, or makes it: whether it was made. Writes the header.
    bool OpenJournalFile();
    void Reset() noexcept;
    // Closes and deletes it; a failed deletion leaves it on disk.
    void RemoveJournalFile() noexcept;

    std::string Path;
    std::string DirectoryPath;
    TJournalIdentity Identity;
    TJournaledFiles Files{};
    std::uint64_t Salt = 0;
    std::int64_t JournalEnd = 0;
    TFileHandler JournalFile;
    std::array<std::vector<TStagedWrite>, FileCount> Staged;
    std::array<std::int64_t, FileCount> OriginalLength{-1, -1, -1};
    std::array<std::map<std::int64_t, std::int64_t>, FileCount> Saved;  // start -> end, disjoint
    std::vector<TOriginal> Originals;  // as journaled and synced
    bool FilesWritten = false;
};

}  // namespace strata
