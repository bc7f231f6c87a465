/*
 * Makes a table's flush all-or-nothing with a rollback journal. While a table stages its writes,
 * its file handlers pass each positioned write to StageWrite and each read to OverlayRead.
 * Checkpoint first appends to the journal file, and syncs, the files' lengths before the flush and
 * the original bytes of every range about to be overwritten. Only then does it write the staged
 * bytes. Commit ends a flush by invalidating the journal, RollBack by restoring the originals it
 * keeps in memory, and Recover by restoring them from a journal found on disk. All three go
 * through RestoreFiles, and Reset clears the per-flush state (Staged, Saved, OriginalLength,
 * Originals) after Commit and RollBack.
 */
#include "engine/table/TableJournal.h"

#include "engine/format/LittleEndian.h"
#include "platform/OS.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <random>
#include <string_view>

namespace strata {

namespace {

constexpr std::string_view JournalMagic = "STRJNL01";
// Recover ignores a whole journal if any record that passes its CRC check has a kind other than
// these two.
constexpr std::uint8_t LengthRecord = 1;
constexpr std::uint8_t BytesRecord = 2;
// kind, file, offset or length, byte count
constexpr std::size_t RecordHeadSize = 1 + 1 + 8 + 4;

// Builds the 256-entry CRC-32 lookup table at compile time, one entry per byte value, so that
// Crc32 needs one table lookup per byte.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> CrcTable = MakeCrcTable();

// Complementing the CRC on entry undoes the complement on exit, so passing an earlier result
// continues it. Crc32(b, n, Crc32(a, m)) equals the CRC of a followed by b, which is how PutRecord
// and Recover put the salt in front of a record without storing it there.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < count; ++i) crc = CrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Appends the value's bytes in little-endian order whatever the host's order: a u32 of 5 appends
// 05 00 00 00.
template <typename T>
void Put(std::vector<std::uint8_t>& out, T value) {
    const TLittleEndian<T> stored(value);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&stored);
    out.insert(out.end(), bytes, bytes + sizeof stored);
}

// Reads little-endian values from a journal image; any read past its end makes it fail.
class TJournalReader {
public:
    explicit TJournalReader(const std::vector<std::uint8_t>& bytes) : Bytes(bytes) {}
    template <typename T>
    bool Get(T& value) {
        TLittleEndian<T> stored;
        // Subtracting instead of adding to Position cannot overflow, and Position never passes the
        // end because it only advances after this check.
        if (Bytes.size() - Position < sizeof stored) return false;
        std::memcpy(&stored, Bytes.data() + Position, sizeof stored);
        value = stored;
        Position += sizeof stored;
        return true;
    }
    bool Skip(std::size_t count) {
        if (Bytes.size() - Position < count) return false;
        Position += count;
        return true;
    }
    std::size_t GetPosition() const { return Position; }
    // Does no bounds check; callers pass only positions that Get or Skip have already passed.
    const std::uint8_t* At(std::size_t position) const { return Bytes.data() + position; }

private:
    const std::vector<std::uint8_t>& Bytes;
    std::size_t Position = 0;
};

// With the table name "T", the magic, length, name, two u16 values and the salt take 8+4+1+2+2+8 =
// 25 bytes, and the CRC makes the header 29.
std::vector<std::uint8_t> HeaderImage(const TJournalIdentity& identity, std::uint64_t salt) {
    std::vector<std::uint8_t> out(JournalMagic.begin(), JournalMagic.end());
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(identity.TableName.size()));
    out.insert(out.end(), identity.TableName.begin(), identity.TableName.end());
    Put(out, identity.RecordSize);
    Put(out, identity.FieldCount);
    Put(out, salt);
    Put(out, Crc32(out.data(), out.size()));
    return out;
}

// A record has a 14-byte head (RecordHeadSize), its bytes, and a CRC. A length record takes 18
// bytes, and a record with 100 original bytes takes 118.
void PutRecord(std::vector<std::uint8_t>& out, std::uint64_t salt, std::uint8_t kind, int file, std::int64_t value,
               const std::uint8_t* bytes, std::uint32_t count) {
    const std::size_t start = out.size();
    Put(out, kind);
    Put(out, static_cast<std::uint8_t>(file));
    Put(out, value);
    Put(out, count);
    out.insert(out.end(), bytes, bytes + count);
    std::uint8_t saltBytes[8];
    // The salt is hashed as its eight bytes, lowest first, exactly as Recover rebuilds them.
    // Records written under another salt therefore fail the check.
    for (int i = 0; i < 8; ++i) saltBytes[i] = static_cast<std::uint8_t>(salt >> (8 * i));
    Put(out, Crc32(out.data() + start, out.size() - start, Crc32(saltBytes, sizeof saltBytes)));
}

// The journal made invalid on disk (its magic overwritten with zeros, synced): the commit
// point, and the end of a rollback. In place, so that neither the file's length nor the
// directory has to reach the disk.
void Invalidate(TFileHandler& journal) {
    constexpr std::array<std::uint8_t, JournalMagic.size()> zeros{};
    journal.WriteAt(0, zeros.data(), static_cast<std::int64_t>(zeros.size()));
    journal.Flush();
}

// Whether a journal file holds nothing to apply: empty (made, never written), or invalidated.
bool IsSpent(TFileHandler& journal) {
    // An empty file counts as spent. A non-empty file shorter than the magic does not, so Recover
    // reads it and ignores it as torn.
    const std::int64_t size = journal.GetSize();
    if (size == 0) return true;
    if (size < static_cast<std::int64_t>(JournalMagic.size())) return false;
    std::array<std::uint8_t, JournalMagic.size()> magic{};
    journal.ReadAt(0, magic.data(), static_cast<std::int64_t>(magic.size()));
    return std::all_of(magic.begin(), magic.end(), [](std::uint8_t byte) { return byte == 0; });
}

void Note(const std::string& path, const std::string& what) {
    std::clog << "strata: " << path << ": " << what << '\n';
}

// Writes the originals back and cuts every file to its length before the journal, then
// syncs them.
void RestoreFiles(const TJournaledFiles& files, const std::vector<std::pair<int, std::int64_t>>& lengths,
                  const std::vector<std::pair<int, std::pair<std::int64_t, const std::vector<std::uint8_t>*>>>& originals) {
    // Restores the original bytes first and then the lengths. Every original lies below its file's
    // original length, so cutting afterwards cannot remove restored bytes.
    for (const auto& [file, original] : originals)
        files[file]->WriteAt(original.first, original.second->data(), static_cast<std::int64_t>(original.second->size()));
    for (const auto& [file, length] : lengths)
        if (files[file]->GetSize() != length) files[file]->WriteAt(length, nullptr, 0);
    // Each file is synced once, after all of its writes and its cut.
    for (const auto& [file, length] : lengths) files[file]->Flush();
}

}  // namespace

// Only closes the file: a journal still active here is neither invalidated nor deleted, so it
// stays on disk for Recover.
TTableJournal::~TTableJournal() { JournalFile.CloseFile(); }

void TTableJournal::SetPath(std::string journalPath, std::string directoryPath) {
    Path = std::move(journalPath);
    DirectoryPath = std::move(directoryPath);
}

bool TTableJournal::ExistsOnDisk() const { return platform::OSFileExists(Path); }

void TTableJournal::BeginStaging(const TJournaledFiles& files, const TJournalIdentity& identity) {
    // Once a journal is active, the Files and Identity from its start are kept, so the file
    // numbers in its records keep their meaning across later stagings.
    if (!GetActive()) {
        Files = files;
        Identity = identity;
    }
    for (TFileHandler* file : Files)
        if (file != nullptr) file->SetWriteRedirect(this);
}

void TTableJournal::EndStaging() noexcept {
    // Clears only redirects that point to this journal. Staged writes stay for Checkpoint or
    // RollBack.
    for (TFileHandler* file : Files)
        if (file != nullptr && file->GetWriteRedirect() == this) file->SetWriteRedirect(nullptr);
}

int TTableJournal::FileNumber(const TFileHandler& file) const {
    // Matches the handler by address; a handler that is not among Files raises logic_error.
    for (int number = 0; number < FileCount; ++number)
        if (Files[number] == &file) return number;
    throw std::logic_error("TTableJournal: a write to a file that is not the table's");
}

void TTableJournal::StageWrite(TFileHandler& file, std::int64_t offset, const void* buffer, std::int64_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // Copies the bytes. The list keeps staging order, so later writes over the same bytes come
    // after earlier ones.
    Staged[FileNumber(file)].push_back({offset, std::vector<std::uint8_t>(bytes, bytes + count)});
}

// `read` is how many bytes the file itself gave. Staged writes are laid over the buffer in order,
// so the latest wins. The result reaches the end of the farthest overlapping write: a read of 50
// at 100 that got 0 from the file, with a 10-byte write staged at 120, fills out[20..30) and
// returns 30.
std::int64_t TTableJournal::OverlayRead(TFileHandler& file, std::int64_t offset, void* buffer, std::int64_t count,
                                        std::int64_t read) {
    std::int64_t valid = read;
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (const TStagedWrite& write : Staged[FileNumber(file)]) {
        const std::int64_t writeEnd = write.Offset + static_cast<std::int64_t>(write.Bytes.size());
        const std::int64_t from = std::max(offset, write.Offset);
        const std::int64_t to = std::min(offset + count, writeEnd);
        if (from >= to) continue;
        std::memcpy(out + (from - offset), write.Bytes.data() + (from - write.Offset), static_cast<std::size_t>(to - from));
        valid = std::max(valid, to - offset);
    }
    return valid;
}

// With saved {0→10, 20→30} and the range [5, 25): the range at 0 ends past 5, so the scan starts
// at 10. The range at 20 leaves the gap (10, 20) and moves the position to 30, past the end. The
// result is [(10, 20)], which is then recorded as 10→20, keeping the ranges disjoint.
std::vector<std::pair<std::int64_t, std::int64_t>> TTableJournal::TakeUnsaved(int file, std::int64_t offset,
                                                                               std::int64_t end) {
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps;
    std::map<std::int64_t, std::int64_t>& saved = Saved[file];
    std::int64_t position = offset;
    auto it = saved.upper_bound(offset);
    if (it != saved.begin() && std::prev(it)->second > offset) position = std::prev(it)->second;
    for (; position < end && it != saved.end() && it->first < end; ++it) {
        if (it->first > position) gaps.emplace_back(position, it->first);
        position = std::max(position, it->second);
    }
    if (position < end) gaps.emplace_back(position, end);
    // Marking the gaps as held means a later write over the same bytes journals nothing, so the
    // journal keeps the bytes from before the flush.
    for (const auto& [from, to] : gaps) saved[from] = to;
    return gaps;
}

bool TTableJournal::OpenJournalFile() {
    // Each opening draws a new salt. The header is rewritten at offset 0 and JournalEnd restarts
    // after it, so records from a reused file's earlier flush, left beyond the new records, fail
    // the salted check.
    Salt = (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
    JournalFile.SetFileName(Path);
    const bool made = !JournalFile.Exists();
    if (made)
        JournalFile.CreateFile();
    else
        JournalFile.OpenFile();
    const std::vector<std::uint8_t> header = HeaderImage(Identity, Salt);
    JournalEnd = 0;
    try {
        JournalFile.WriteAt(0, header.data(), static_cast<std::int64_t>(header.size()));
    } catch (...) {
        // Closing on failure keeps GetActive false, so the next Checkpoint opens the journal
        // again.
        JournalFile.CloseFile();
        throw;
    }
    JournalEnd = static_cast<std::int64_t>(header.size());
    return made;
}

void TTableJournal::Checkpoint() {
    if (std::all_of(Staged.begin(), Staged.end(), [](const auto& staged) { return staged.empty(); })) return;
    // `made` is true only when this call created the file, which is when the directory needs a
    // sync.
    const bool made = !GetActive() && OpenJournalFile();
    std::vector<std::uint8_t> records;
    std::vector<TOriginal> originals;
    for (int file = 0; file < FileCount; ++file) {
        if (Staged[file].empty()) continue;
        TFileHandler& handler = *Files[file];
        // -1 means this file has not been written under the current journal. Its length is
        // recorded once, at its first write.
        if (OriginalLength[file] < 0) {
            OriginalLength[file] = handler.GetSize();
            PutRecord(records, Salt, LengthRecord, file, OriginalLength[file], nullptr, 0);
        }
        for (const TStagedWrite& write : Staged[file]) {
            // Bytes past the original length need no original because rollback cuts them. With a
            // length of 1000, a 20-byte write at 990 journals [990, 1000), and a write at 1000 or
            // beyond journals nothing.
            const std::int64_t end =
                std::min(write.Offset + static_cast<std::int64_t>(write.Bytes.size()), OriginalLength[file]);
            for (const auto& [from, to] : TakeUnsaved(file, write.Offset, end)) {
                TOriginal original{file, from, std::vector<std::uint8_t>(static_cast<std::size_t>(to - from))};
                handler.ReadAt(from, original.Bytes.data(), to - from);
                PutRecord(records, Salt, BytesRecord, file, from, original.Bytes.data(),
                          static_cast<std::uint32_t>(original.Bytes.size()));
                originals.push_back(std::move(original));
            }
        }
    }
    // Writes past the files' first lengths, or over bytes journaled already, need nothing more
    // on disk before them: a bulk load syncs its journal once.
    if (!records.empty()) {
        // The records are appended and synced before any table byte is written; this order is what
        // lets a rollback find every original.
        JournalFile.WriteAt(JournalEnd, records.data(), static_cast<std::int64_t>(records.size()));
        JournalEnd += static_cast<std::int64_t>(records.size());
        JournalFile.Flush();
    }
    // A power loss must not lose the new file's name while the table files are written.
    if (made && !platform::OSDirectorySync(DirectoryPath)) RaiseError(STRATA_WRITEERR, {.Table = Path});
    // Originals gets only the bytes already synced in the journal, so RollBack restores what
    // Recover would.
    for (TOriginal& original : originals) Originals.push_back(std::move(original));
    // Set before the writes, so a failure partway through still makes RollBack restore the files.
    FilesWritten = true;
    for (int file = 0; file < FileCount; ++file) {
        for (const TStagedWrite& write : Staged[file])
            Files[file]->WriteAt(write.Offset, write.Bytes.data(), static_cast<std::int64_t>(write.Bytes.size()));
        Staged[file].clear();
    }
}

void TTableJournal::Commit() {
    // When nothing is staged and no journal is active, Checkpoint does nothing and Commit returns
    // without touching the disk.
    Checkpoint();
    if (!GetActive()) return;
    for (int file = 0; file < FileCount; ++file)
        if (OriginalLength[file] >= 0) Files[file]->Flush();
    // The files are synced before the magic is zeroed. Until then a crash leaves a valid journal,
    // and Recover rolls the flush back.
    Invalidate(JournalFile);
    // The file stays for the next flush: no directory sync then.
    JournalFile.CloseFile();
    Reset();
}

bool TTableJournal::RollBack() noexcept {
    // Writes still staged never reached the files, so dropping them is all the rollback they need.
    for (auto& staged : Staged) staged.clear();
    if (!GetActive()) {
        Reset();
        return true;
    }
    bool restored = true;
    try {
        if (FilesWritten) {
            std::vector<std::pair<int, std::int64_t>> lengths;
            for (int file = 0; file < FileCount; ++file)
                if (OriginalLength[file] >= 0) lengths.emplace_back(file, OriginalLength[file]);
            std::vector<std::pair<int, std::pair<std::int64_t, const std::vector<std::uint8_t>*>>> originals;
            for (const TOriginal& original : Originals)
                originals.push_back({original.File, {original.Offset, &original.Bytes}});
            RestoreFiles(Files, lengths, originals);
        }
        // If restoring throws, the journal is neither invalidated nor deleted, and the next open
        // applies it. Reset still runs, so this object no longer counts as active.
        Invalidate(JournalFile);
        RemoveJournalFile();
    } catch (...) {
        // The journal stays for the next open to roll back.
        restored = false;
    }
    JournalFile.CloseFile();
    Reset();
    return restored;
}

void TTableJournal::RemoveJournalFile() noexcept {
    JournalFile.CloseFile();
    // The name is set again before deleting, so the file at Path is removed after the close.
    JournalFile.SetFileName(Path);
    try {
        JournalFile.DeleteFile();
    } catch (...) {  // an invalid journal left is noted and removed by the next open
    }
}

void TTableJournal::Reset() noexcept {
    for (auto& staged : Staged) staged.clear();
    for (auto& saved : Saved) saved.clear();
    // Back to "no file written yet" for the next journal.
    OriginalLength = {-1, -1, -1};
    Originals.clear();
    FilesWritten = false;
    JournalEnd = 0;
}

void TTableJournal::RemoveIfSpent() noexcept {
    // While active, the file on disk belongs to this object's own flush in progress.
    if (GetActive() || !ExistsOnDisk()) return;
    try {
        TFileHandler left;
        left.SetFileName(Path);
        left.OpenFile();
        const bool spent = IsSpent(left);
        left.CloseFile();
        if (spent) left.DeleteFile();
    } catch (...) {  // left for the next open
    }
}

TJournalRecovery TTableJournal::Recover(const TJournaledFiles& files, const TJournalIdentity& identity) {
    if (GetActive() || !ExistsOnDisk()) return TJournalRecovery::NoJournal;
    TFileHandler left;
    left.SetFileName(Path);
    left.OpenFile();
    // A spent journal is left on disk, as the header states; RemoveIfSpent removes it.
    if (IsSpent(left)) {
        left.CloseFile();
        return TJournalRecovery::NoJournal;
    }
    // The whole journal is read into memory and the file closed before anything is parsed or
    // applied.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(left.GetSize()));
    left.ReadAt(0, image.data(), static_cast<std::int64_t>(image.size()));
    left.CloseFile();

    const auto ignore = [&](const std::string& why) {
        // Notes the reason on the log and deletes the file without changing any table file.
        Note(Path, "journal ignored, not applied: " + why);
        left.DeleteFile();
        return TJournalRecovery::Ignored;
    };
    TJournalReader reader(image);
    std::uint32_t nameLength = 0;
    // Checks the magic before trusting the name length that follows it.
    if (!reader.Skip(JournalMagic.size()) || std::memcmp(image.data(), JournalMagic.data(), JournalMagic.size()) != 0 ||
        !reader.Get(nameLength) || !reader.Skip(nameLength))
        return ignore("not a journal, or torn");
    TJournalIdentity found;
    // The name starts after the magic and its 4-byte length.
    found.TableName.assign(reinterpret_cast<const char*>(reader.At(JournalMagic.size() + 4)), nameLength);
    std::uint64_t salt = 0;
    std::uint32_t crc = 0;
    if (!reader.Get(found.RecordSize) || !reader.Get(found.FieldCount) || !reader.Get(salt)) return ignore("torn header");
    const std::size_t headerSize = reader.GetPosition();
    // The header CRC covers everything from offset 0 through the salt.
    if (!reader.Get(crc) || crc != Crc32(image.data(), headerSize)) return ignore("torn header");
    if (!(found == identity)) return ignore("written for another table (" + found.TableName + ")");

    std::uint8_t saltBytes[8];
    for (int i = 0; i < 8; ++i) saltBytes[i] = static_cast<std::uint8_t>(salt >> (8 * i));
    const std::uint32_t saltCrc = Crc32(saltBytes, sizeof saltBytes);
    std::vector<std::pair<int, std::int64_t>> lengths;
    std::array<std::int64_t, FileCount> length{-1, -1, -1};
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<std::pair<int, std::int64_t>> places;
    // An incomplete record, or one whose CRC fails, ends the journal. Only the records before it
    // are applied.
    for (;;) {
        const std::size_t start = reader.GetPosition();
        std::uint8_t kind = 0, file = 0;
        std::int64_t value = 0;
        std::uint32_t count = 0;
        if (!reader.Get(kind) || !reader.Get(file) || !reader.Get(value) || !reader.Get(count) || !reader.Skip(count))
            break;
        const std::size_t sealed = reader.GetPosition();
        if (!reader.Get(crc) || crc != Crc32(reader.At(start), sealed - start, saltCrc)) break;
        // A record that passes its check but has an unknown kind or file number makes the whole
        // journal ignored, with nothing restored.
        if (file >= FileCount || (kind != LengthRecord && kind != BytesRecord)) return ignore("unknown record");
        if (files[file] == nullptr) return ignore("names a file the table lacks");
        if (kind == LengthRecord) {
            // The files only grow during a flush: one shorter than before it is another file.
            if (length[file] >= 0 || value < 0 || files[file]->GetSize() < value)
                return ignore("does not match the files");
            length[file] = value;
            lengths.emplace_back(file, value);
        } else {
            // Original bytes must follow their file's length record and lie below that length.
            // With a length of 1000, ten bytes at 990 pass and eleven do not.
            if (length[file] < 0 || value < 0 || value + count > length[file]) return ignore("does not match the files");
            bytes.emplace_back(reader.At(start + RecordHeadSize), reader.At(start + RecordHeadSize) + count);
            places.emplace_back(file, value);
        }
    }
    std::vector<std::pair<int, std::pair<std::int64_t, const std::vector<std::uint8_t>*>>> originals;
    for (std::size_t i = 0; i < bytes.size(); ++i) originals.push_back({places[i].first, {places[i].second, &bytes[i]}});
    // If restoring throws, the journal is still valid on disk and a later Recover applies it
    // again.
    RestoreFiles(files, lengths, originals);
    left.OpenFile();
    // The journal is invalidated before deletion, so a failed delete leaves a spent journal that
    // the next open treats as NoJournal.
    Invalidate(left);
    left.CloseFile();
    left.DeleteFile();
    return TJournalRecovery::RolledBack;
}

}  // namespace strata
