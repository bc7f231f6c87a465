/*
 * Holds one index page in memory. Read decrypts the disk image when the table is encrypted and
 * unpacks it into a header and fixed-stride entries. Each entry holds a key with its record or
 * child number, plus either a lower-key count (upper pages) or d and t bytes (leaves). Write packs
 * the entries back. Insert, update and delete keep CompressedSize equal to the sum of the packed
 * entry sizes by recompressing the touched entry and the one after it. The leaf format used
 * throughout comes from Stamp or Copy. CheckInvariants recomputes these values to confirm the
 * stored ones.
 */
#include "engine/index/Page.h"

#include "engine/format/KeyOrder.h"
#include "engine/index/IndexFile.h"
#include "support/Scrambler.h"
#include "support/SupportSettings.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace strata {

namespace {

// In memory, entries hold integers in native byte order; the disk image is converted through
// LoadLEInt32 and StoreLEInt32.
std::int32_t LoadInt32(const std::uint8_t* source) {
    std::int32_t value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

void StoreInt32(std::int32_t value, std::uint8_t* dest) { std::memcpy(dest, &value, sizeof value); }


// In-memory inconsistencies throw std::logic_error, while damage read from disk goes through
// RaiseDamage.
[[noreturn]] void Broken(const std::string& what) { throw std::logic_error("TPage: " + what); }

}  // namespace

TPage::TPage(TIndexFile& file) : File(file) {}

void TPage::Stamp(std::uint8_t slot, const TIndexDefinition& definition) {
    // A key size no index can have would leave pages without room for one entry.
    if (definition.KeySize > MaxKeySize)
        File.RaiseFileCorruption(STRATA_HEADERCORRUPT, "index slot " + std::to_string(slot), "key size past the largest");
    IndexSlot = slot;
    Format = TLeafFormat{definition.KeySize, definition.Unique != 0, definition.Compression};
}

void TPage::SetPageType(TPageType value) {
    PageType = value;
    Modified = true;
}

void TPage::SetLeftPageNumber(std::int32_t value) {
    LeftPageNumber = value;
    Modified = true;
}

void TPage::SetRightPageNumber(std::int32_t value) {
    RightPageNumber = value;
    Modified = true;
}

// --- The disk image ---

void TPage::Read(std::uint8_t* buffer, bool headerOnly) {
    // The caller's buffer is decrypted in place before the header is copied out of it.
    if (File.GetOwner().GetEncrypted()) DecryptBuffer(buffer, IndexPageSize, SupportSettings().DataKey);
    TPageHeader header;
    std::memcpy(&header, buffer, sizeof header);
    // Initialize resets every field except the page number, slot and format before the header is
    // applied.
    Initialize();
    if (header.PageType > ptData) RaiseDamage("unknown page type");
    PageType = static_cast<TPageType>(header.PageType);
    LeftPageNumber = header.LeftPageNumber;
    RightPageNumber = header.RightPageNumber;
    // A sibling link may be 0 (no sibling), but any other value must name a page of the file.
    CheckLink(LeftPageNumber, true);
    CheckLink(RightPageNumber, true);
    // With headerOnly, only the type and links are set; the entries, KeyCount and CompressedSize
    // stay cleared.
    if (headerOnly) return;

    const std::uint8_t* data = buffer + PageHeaderSize;
    if (PageType == ptData) {
        // A data page keeps its raw data area unchanged, and its KeyCount stays 0.
        Entries.assign(data, data + PageDataSize);
        return;
    }
    KeyCount = header.KeyCount;
    if (IsUpper())
        UnpackUpperEntries(data);
    else
        UnpackLeafEntries(data);
}

void TPage::UnpackUpperEntries(const std::uint8_t* data) {
    const int size = UpperEntrySize();
    // Bounds KeyCount by the page size before allocating, using a 64-bit product so that a damaged
    // count cannot overflow it.
    if (static_cast<std::int64_t>(KeyCount) * size > PageDataSize) RaiseDamage("upper entries past the page");
    Entries.assign(static_cast<std::size_t>(KeyCount) * EntryStride(), 0);
    for (int pos = 1; pos <= KeyCount; ++pos) {
        const std::uint8_t* source = data + static_cast<std::size_t>(pos - 1) * size;
        std::uint8_t* entry = EntryAt(pos);
        std::memcpy(entry, source, Format.KeySize);
        const std::int32_t child = LoadLEInt32(source + Format.KeySize);
        CheckLink(child, false);
        // The child page number goes into the record-number field. allowNone is false, so a child
        // of 0 is refused.
        StoreInt32(child, entry + PointerOffset());
        // Pages that keep no counts store 0 in memory.
        const std::int32_t count = KeepsCounts() ? LoadLEInt32(source + Format.KeySize + 4) : 0;
        StoreInt32(count, entry + CountOffset());
    }
}

void TPage::UnpackLeafEntries(const std::uint8_t* data) {
    // Every packed entry takes its record number and, compressed, at least its d or t byte.
    const int smallestEntry = Format.Compression == icNone ? Format.KeySize + 4 : 5;
    // A quick bound on KeyCount before allocating; each entry is then held to the bytes that
    // remain.
    if (static_cast<std::int64_t>(KeyCount) * smallestEntry > PageDataSize) RaiseDamage("leaf entries past the page");
    Entries.assign(static_cast<std::size_t>(KeyCount) * EntryStride(), 0);
    std::size_t offset = 0;
    for (int pos = 1; pos <= KeyCount; ++pos) {
        std::uint8_t* entry = EntryAt(pos);
        // previous points at the already restored key of the entry before, which UnpackEntry
        // copies the first d bytes from.
        const std::uint8_t* previous = pos > 1 ? EntryAt(pos - 1) : nullptr;
        const TUnpackedEntry unpacked =
            UnpackEntry(Format, data + offset, static_cast<std::size_t>(PageDataSize) - offset, previous, entry);
        if (unpacked.Size == 0) RaiseDamage("leaf entry " + std::to_string(pos) + " does not unpack");
        offset += unpacked.Size;
        StoreInt32(unpacked.RecordNumber, entry + PointerOffset());
        entry[DuplicateOffset()] = unpacked.D;
        entry[TrailingOffset()] = unpacked.T;
    }
    // The packed form read is the page's compressed size (it is 0 for an uncompressed leaf).
    if (IsCompressedLeaf()) CompressedSize = static_cast<int>(offset);
}

void TPage::RaiseDamage(std::string_view problem) const {
    File.RaisePageDamage(PageNumber, problem);
}

void TPage::CheckLink(std::int32_t pageNumber, bool allowNone) const {
    // 0 is accepted only when allowNone is set; any other number must pass File.CheckPageNumber.
    if (pageNumber == 0 ? !allowNone : !File.CheckPageNumber(pageNumber))
        RaiseDamage("link to page " + std::to_string(pageNumber) + " outside the file");
}

void TPage::Write(std::uint8_t* buffer) {
    // Refuses to write a page whose entries no longer fit, before the buffer is touched.
    if (PageDataOverflowed()) RaiseDamage("entries overflow the page");
    // Zeroing the buffer first means every byte past the last entry is written as zero.
    std::memset(buffer, 0, IndexPageSize);
    TPageHeader header;
    header.PageType = PageType;
    // A free page writes a key count and packed size of 0, whatever entries remain in memory.
    header.KeyCount = static_cast<std::uint16_t>(IsFree ? 0 : KeyCount);
    header.LeftPageNumber = LeftPageNumber;
    header.RightPageNumber = RightPageNumber;
    header.PackedDataSize = static_cast<std::uint16_t>(IsFree ? 0 : CompressedSize);
    std::memcpy(buffer, &header, sizeof header);

    std::uint8_t* data = buffer + PageHeaderSize;
    // A data page whose Entries is empty writes an all-zero data area.
    if (PageType == ptData && !Entries.empty()) {
        std::memcpy(data, Entries.data(), PageDataSize);
    } else if (!IsFree && IsUpper()) {
        for (int pos = 1; pos <= KeyCount; ++pos) {
            const std::uint8_t* entry = EntryAt(pos);
            std::memcpy(data, entry, Format.KeySize);
            StoreLEInt32(GetRecordNumber(pos), data + Format.KeySize);
            if (KeepsCounts()) StoreLEInt32(GetLowerKeyEntryCount(pos), data + Format.KeySize + 4);
            data += UpperEntrySize();
        }
    } else if (!IsFree && IsLeaf()) {
        for (int pos = 1; pos <= KeyCount; ++pos) {
            const std::uint8_t* entry = EntryAt(pos);
            const std::uint8_t d = entry[DuplicateOffset()];
            const std::uint8_t t = entry[TrailingOffset()];
            // Leaves pack with the d and t kept in each entry; they are not recomputed here.
            PackEntry(Format, entry, d, t, GetRecordNumber(pos), data);
            data += PackedEntrySize(Format, d, t);
        }
    }
    // Encryption comes last and covers the whole page, header included.
    if (File.GetOwner().GetEncrypted()) EncryptBuffer(buffer, IndexPageSize, SupportSettings().DataKey);
}

void TPage::ClearForReuse() {
    Initialize();
    SetPageNumber(0);
}

void TPage::Initialize() {
    Entries.clear();
    PageType = ptRootUpper;
    KeyCount = 0;
    LeftPageNumber = 0;
    RightPageNumber = 0;
    CompressedSize = 0;
    Modified = false;
    IsFree = false;
}

// Copies everything except the page number and the owning file.
void TPage::Copy(const TPage& source) {
    IndexSlot = source.IndexSlot;
    Format = source.Format;
    PageType = source.PageType;
    KeyCount = source.KeyCount;
    LeftPageNumber = source.LeftPageNumber;
    RightPageNumber = source.RightPageNumber;
    CompressedSize = source.CompressedSize;
    Modified = source.Modified;
    IsFree = source.IsFree;
    Entries = source.Entries;
}

std::uint8_t* TPage::GetData() {
    // Sizes Entries to the full data area and hands out the raw buffer.
    Entries.resize(PageDataSize);
    return Entries.data();
}

// --- Entries ---

void TPage::CheckPosition(int pos) const {
    if (pos < 1 || pos > KeyCount) RaiseDamage("no entry " + std::to_string(pos));
}

void TPage::InsertKeyEntry(const std::uint8_t* key, int& pos) {
    // pos is the number of entries the new one follows: 0 inserts it first and KeyCount appends
    // it. pos is clamped into that range and comes back as the new entry's 1-based position.
    pos = std::clamp(pos, 0, KeyCount);
    const auto offset = Entries.begin() + static_cast<std::ptrdiff_t>(pos) * EntryStride();
    Entries.insert(offset, static_cast<std::size_t>(EntryStride()), 0);
    ++KeyCount;
    ++pos;
    std::memcpy(EntryAt(pos), key, Format.KeySize);
    if (IsCompressedLeaf()) {
        // The inserted bytes are zero, so the new entry starts with d and t of 0 and is counted at
        // that size. RecompressEntry then replaces this with its real size. With icFull and K 10,
        // 16 bytes are counted first.
        CompressedSize += PackedEntrySize(Format, 0, 0);
        RecompressEntry(pos);
        // The next entry's d depends on its predecessor, which has just changed.
        if (pos < KeyCount) RecompressEntry(pos + 1);
    }
    Modified = true;
}

void TPage::UpdateKeyEntry(const std::uint8_t* key, int pos) {
    CheckPosition(pos);
    std::memcpy(EntryAt(pos), key, Format.KeySize);
    if (IsCompressedLeaf()) {
        RecompressEntry(pos);
        if (pos < KeyCount) RecompressEntry(pos + 1);
    }
    Modified = true;
}

void TPage::DeleteKeyEntry(int& pos) {
    CheckPosition(pos);
    // The size is subtracted before the erase, while the entry's d and t still describe it.
    if (IsCompressedLeaf()) CompressedSize -= EntryPackedSize(pos);
    const auto offset = Entries.begin() + static_cast<std::ptrdiff_t>(pos - 1) * EntryStride();
    Entries.erase(offset, offset + EntryStride());
    --KeyCount;
    // The entry now at pos has a new predecessor, so its d and t are recomputed.
    if (IsCompressedLeaf() && pos <= KeyCount) RecompressEntry(pos);
    // pos stays on the entry that followed the deleted one, or on the new last entry. It becomes 0
    // when the page is left empty; for example, deleting entry 3 of 3 leaves pos 2.
    pos = std::min(pos, KeyCount);
    Modified = true;
}

std::int32_t TPage::GetRecordNumber(int pos) const {
    CheckPosition(pos);
    return LoadInt32(EntryAt(pos) + PointerOffset());
}

void TPage::SetRecordNumber(int pos, std::int32_t value) {
    CheckPosition(pos);
    StoreInt32(value, EntryAt(pos) + PointerOffset());
    Modified = true;
}

std::int32_t TPage::GetLowerKeyEntryCount(int pos) const {
    CheckPosition(pos);
    // On a leaf, each entry counts as one key.
    return IsUpper() ? LoadInt32(EntryAt(pos) + CountOffset()) : 1;
}

void TPage::SetLowerKeyEntryCount(int pos, std::int32_t value) {
    CheckPosition(pos);
    // Without kept counts, the call is ignored and the page is not marked Modified.
    if (!KeepsCounts()) return;
    StoreInt32(value, EntryAt(pos) + CountOffset());
    Modified = true;
}

// Summing every entry before position KeyCount + 1 gives the total for the whole page.
std::int32_t TPage::GetTotalLowerKeyEntryCount() const { return GetPageKeyCount(KeyCount + 1); }

std::int32_t TPage::GetPageKeyCount(int pos) const {
    // On a leaf each entry is one key, so the count before pos is pos - 1. On an upper page it is
    // the sum of the counts of entries 1 to pos - 1.
    if (!IsUpper()) return pos - 1;
    std::int32_t total = 0;
    for (int i = 1; i < pos && i <= KeyCount; ++i) total += LoadInt32(EntryAt(i) + CountOffset());
    return total;
}

int TPage::GetMaximumKeyEntries() const {
    if (IsUpper()) return static_cast<int>(PageDataSize / UpperEntrySize());
    if (Format.Compression == icNone) return static_cast<int>(PageDataSize / (Format.KeySize + 4));
    // Compressed leaves have no limit on entries; only CompressedSize against PageDataSize bounds
    // them.
    return std::numeric_limits<int>::max();
}

bool TPage::PageDataOverflowed() const {
    if (PageType == ptData) return false;
    return KeyCount > GetMaximumKeyEntries() || CompressedSize > PageDataSize;
}

int TPage::EntryPackedSize(int pos) const {
    const std::uint8_t* entry = EntryAt(pos);
    return PackedEntrySize(Format, entry[DuplicateOffset()], entry[TrailingOffset()]);
}

void TPage::RecompressEntry(int pos) {
    std::uint8_t* entry = EntryAt(pos);
    // Subtracts the entry's old packed size and adds its new one, so CompressedSize stays the sum
    // over all entries.
    const int before = EntryPackedSize(pos);
    CompressKey(Format, pos > 1 ? EntryAt(pos - 1) : nullptr, entry, entry[DuplicateOffset()],
                entry[TrailingOffset()]);
    CompressedSize += EntryPackedSize(pos) - before;
}

void TPage::CalculateCompressedSize() {
    CompressedSize = 0;
    if (!IsCompressedLeaf()) return;
    for (int pos = 1; pos <= KeyCount; ++pos) {
        std::uint8_t* entry = EntryAt(pos);
        CompressKey(Format, pos > 1 ? EntryAt(pos - 1) : nullptr, entry, entry[DuplicateOffset()],
                    entry[TrailingOffset()]);
        CompressedSize += EntryPackedSize(pos);
    }
}

const TKeyOrder& TPage::Order() const { return File.GetKeyOrder(IndexSlot); }

void TPage::CheckInvariants() const {
    if (PageType > ptData) Broken("unknown page type");
    if (PageType == ptData) {
        if (KeyCount != 0) Broken("a data page has entries");
        return;
    }
    if (Entries.size() != static_cast<std::size_t>(KeyCount) * EntryStride()) Broken("entry buffer size");
    if (IsFree && KeyCount != 0) Broken("a free page has entries");
    const TKeyOrder& order = Order();
    int packed = 0;
    for (int pos = 1; pos <= KeyCount; ++pos) {
        const std::uint8_t* entry = EntryAt(pos);
        // Keys must strictly increase within the page, so two equal keys also break the rule.
        if (pos > 1 && order.Compare(EntryAt(pos - 1), entry, Format.KeySize) >= 0) Broken("keys out of order");
        if (IsUpper() && LoadInt32(entry + PointerOffset()) <= 0) Broken("child page number");
        if (IsCompressedLeaf()) {
            std::uint8_t d = 0;
            std::uint8_t t = 0;
            CompressKey(Format, pos > 1 ? EntryAt(pos - 1) : nullptr, entry, d, t);
            // The d and t kept in each entry must match a fresh CompressKey against its
            // predecessor, so any edit that changes a neighbour must recompress the entry after
            // it.
            if (d != entry[DuplicateOffset()] || t != entry[TrailingOffset()]) Broken("stale d or t");
            packed += PackedEntrySize(Format, d, t);
        }
    }
    // On any page but a compressed leaf, packed stays 0, so CompressedSize must be 0 there too.
    if (packed != CompressedSize) Broken("compressed size");
    if (PageDataOverflowed()) Broken("page overflowed");
}

}  // namespace strata
