// The whole-table check of the index file: each slot's tree and free chain
// (engine/index/IndexTreeCheck.h, which stops at a slot's first broken rule), then which slot
// owns each page, the header's count of live records, and the entries of the table's indexes
// and of the record-status index against the record slots.
//
// Entries: each of the table's indexes holds exactly one entry per live record, and the
// record-status index one per slot, deleted or not; each entry's key is the one the record
// makes. A tree that failed its check is not walked for entries: its links cannot be trusted.
#include "engine/format/IndexKeys.h"
#include "engine/index/IndexFile.h"
#include "engine/index/IndexTreeCheck.h"
#include "engine/index/Page.h"
#include "engine/record/Record.h"
#include "engine/table/DataTable.h"
#include "engine/verify/TableVerifyParts.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace strata {

namespace {

std::string IndexName(TIndexFile& file, std::uint8_t slot) {
    if (slot == PrimaryIndexSlot) return PrimaryIndexErrorName;
    const std::string name = file.GetIndexDefinition(slot).IndexName.Get();
    return name.empty() ? "slot " + std::to_string(slot) : name;
}

std::string Index(TIndexFile& file, std::uint8_t slot) { return "index '" + IndexName(file, slot) + "'"; }

// The key builder of the index in the slot; none when its key fields are not the table's.
std::optional<TIndexKeys> KeysOf(TDataTable& table, std::uint8_t slot) {
    const TIndexDefinition definition = table.GetIndexFile().GetIndexDefinition(slot);
    std::vector<TFieldDefinition> fields(slot < RecordStatusIndexSlot ? definition.KeyFieldCount : 0);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!table.GetDataFile().GetFieldDefinitionByNumber(definition.KeyFields[i], fields[i])) return std::nullopt;
    TIndexKeys keys;
    keys.Select(slot, definition, fields, table.GetLanguageID(), table.GetSortID());
    return keys;
}

// The first leaf of a tree that passed its check.
std::int32_t FirstLeaf(TIndexFile& file, TIndexPath& path, std::int32_t root) {
    std::int32_t pageNumber = root;
    for (int level = 0; level < MaxIndexLevels; ++level) {
        TPinnedPage page = file.FetchPage(path, pageNumber);
        if (!page->IsUpper()) return pageNumber;
        pageNumber = page->GetRecordNumber(1);
    }
    return pageNumber;
}

// Walks the leaves of a sound tree: every entry must be for a slot the index covers (a live
// one, or any for the record-status index) and carry the key that slot's record makes; then
// every slot it covers must have had exactly one entry.
void CheckEntries(TDataTable& table, std::uint8_t slot, const TIndexTreeSummary& tree, const TSlotFacts& slots,
                  TProblemList& problems) {
    TIndexFile& file = table.GetIndexFile();
    const std::string index = Index(file, slot);
    const bool everySlot = slot == RecordStatusIndexSlot;
    const std::optional<TIndexKeys> keys = KeysOf(table, slot);
    if (!keys) {
        problems.Add(IndexFileProblem, index + ": a key field is not a field of the table");
        return;
    }
    const std::size_t keySize = keys->GetKeySize();
    std::vector<int> entries(static_cast<std::size_t>(slots.Slots) + 1, 0);
    TIndexPath path;
    path.IndexSlot = slot;
    TRecordCursor reads;
    TKeyBuffer key;
    const std::int32_t root = file.GetRootPageNumber(slot);
    std::int32_t pageNumber = root == 0 ? 0 : FirstLeaf(file, path, root);
    for (std::size_t leaves = 0; pageNumber != 0 && leaves < tree.TreePages.size(); ++leaves) {
        TPinnedPage leaf = file.FetchPage(path, pageNumber);
        const std::string page = index + ", page " + std::to_string(pageNumber);
        for (int pos = 1; pos <= leaf->GetKeyCount(); ++pos) {
            const std::int32_t recordNumber = leaf->GetRecordNumber(pos);
            const std::string entry = page + ": the entry for slot " + std::to_string(recordNumber);
            if (recordNumber < 1 || recordNumber > slots.Slots) {
                problems.Add(IndexFileProblem, entry + ", which is not a slot of the data file");
                continue;
            }
            if (++entries[recordNumber] > 1) continue;  // reported with the count below
            if (!everySlot && slots.Deleted[recordNumber]) {
                problems.Add(IndexFileProblem, entry + ", which is deleted");
                continue;
            }
            TPinnedRecord record;
            if (!table.GetRecord(reads, recordNumber, record, true, false, false)) {
                problems.Add(IndexFileProblem, index + ": the table changed during the check");
                return;
            }
            keys->GetKeyValues(record->GetRecordBufferPtr(), key);
            if (std::memcmp(key.data(), leaf->GetKey(pos), keySize) != 0)
                problems.Add(IndexFileProblem, entry + " holds another key than the record makes");
        }
        pageNumber = leaf->GetRightPageNumber();
    }
    for (std::int32_t recordNumber = 1; recordNumber <= slots.Slots; ++recordNumber) {
        const int expected = everySlot || !slots.Deleted[recordNumber] ? 1 : 0;
        const int found = entries[recordNumber];
        if (found == expected || (found > 0 && expected == 0)) continue;  // deleted: reported above
        problems.Add(IndexFileProblem, index + ": " + std::to_string(found) + " entries for slot " +
                                           std::to_string(recordNumber) + ", not 1");
    }
}

}  // namespace

void VerifyIndexes(TDataTable& table, const TSlotFacts& slots, TProblemList& problems) {
    TIndexFile& file = table.GetIndexFile();
    std::map<std::uint8_t, TIndexTreeSummary> sound;
    for (int each = 0; each < IndexSlotCount; ++each) {
        const auto slot = static_cast<std::uint8_t>(each);
        problems.Guarded(IndexFileProblem, Index(file, slot), [&] { sound[slot] = CheckIndexTree(file, slot); });
    }
    // Which slot owns each page is a rule of the whole file: only when every slot is sound.
    if (sound.size() == static_cast<std::size_t>(IndexSlotCount))
        problems.Guarded(IndexFileProblem, "pages", [&] { CheckIndexFilePages(file); });
    if (!slots.Walked) return;

    if (file.GetActualRecordCount() != slots.LiveCount)
        problems.Add(IndexFileProblem, "header: counts " + std::to_string(file.GetActualRecordCount()) +
                                           " live records, the data file holds " + std::to_string(slots.LiveCount));
    std::vector<std::uint8_t> covered;
    if (!file.GetNoPrimaryIndex()) covered.push_back(PrimaryIndexSlot);
    for (std::uint8_t slot = 1; slot <= file.GetIndexCount(); ++slot) covered.push_back(slot);
    covered.push_back(RecordStatusIndexSlot);
    for (const std::uint8_t slot : covered) {
        const auto tree = sound.find(slot);
        if (tree == sound.end()) continue;
        const std::int32_t expected = slot == RecordStatusIndexSlot ? slots.Slots : slots.LiveCount;
        if (tree->second.KeyCount != expected)
            problems.Add(IndexFileProblem, Index(file, slot) + ": " + std::to_string(tree->second.KeyCount) +
                                               " keys for " + std::to_string(expected) +
                                               (slot == RecordStatusIndexSlot ? " slots" : " live records"));
        problems.Guarded(IndexFileProblem, Index(file, slot),
                         [&] { CheckEntries(table, slot, tree->second, slots, problems); });
    }
}

}  // namespace strata
