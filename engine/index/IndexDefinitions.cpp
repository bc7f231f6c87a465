// TIndexFile: the index definitions, their check on open, and the key order of each index.
#include "engine/format/DataFileLayout.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldSubTypes.h"
#include "engine/index/IndexFile.h"
#include "engine/index/Page.h"
#include "support/EngineText.h"
#include "support/FieldTypes.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace strata {

// Every slot's cached key order becomes stale, so the next GetKeyOrder rebuilds each from the
// current header. This is needed after slots move or the header image is replaced.
void TIndexFile::InvalidateKeyOrders() { KeyOrderBuilt.fill(false); }

// Built lazily and cached per slot. Key field definitions are looked up only when the table has a
// language and the slot lies below the record-status slot. In every other case ForIndex gets an
// empty field list.
const TKeyOrder& TIndexFile::GetKeyOrder(std::uint8_t slot) {
    if (slot >= IndexSlotCount) RaiseTableError(STRATA_INDEXCORRUPT);
    if (KeyOrderBuilt[slot]) return KeyOrders[slot];
    const TIndexDefinition& definition = Header.IndexDefinitions[slot];
    const std::uint16_t languageID = Owner.GetLanguageID();
    std::vector<TFieldDefinition> keyFields;
    if (languageID != 0 && slot < RecordStatusIndexSlot) {
        // Capping at MaxKeyFields keeps a damaged KeyFieldCount from reading past the KeyFields
        // array.
        const int count = std::min<int>(definition.KeyFieldCount, MaxKeyFields);
        keyFields.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            if (!Owner.GetFieldDefinitionByNumber(definition.KeyFields[i], keyFields[i]))
                RaiseFileCorruption(STRATA_HEADERCORRUPT, "index slot " + std::to_string(slot), "key field not in the table");
    }
    // The order stays cached until InvalidateKeyOrders, or a definition setter for this slot,
    // clears its flag.
    KeyOrders[slot] = TKeyOrder::ForIndex(slot, definition, languageID, Owner.GetSortID(), keyFields);
    KeyOrderBuilt[slot] = true;
    return KeyOrders[slot];
}

// --- Setting definitions ---

void TIndexFile::SetIndexDefinition(std::uint8_t slot, const TIndexDefinition& definition) {
    // Copies field by field rather than the whole struct, so the slot's NextFreePageNumber and
    // DataRootPageNumber survive. Definition raises for a slot past the header's slots.
    TIndexDefinition& target = Definition(slot);
    target.IndexName.Set(definition.IndexName.Get());
    target.KeySize = static_cast<std::uint16_t>(definition.KeySize);
    target.Descending = definition.Descending;
    target.CaseInsensitive = definition.CaseInsensitive;
    target.Unique = definition.Unique;
    target.Compression = definition.Compression;
    target.KeyFieldCount = definition.KeyFieldCount;
    target.DescendingFields = definition.DescendingFields;
    target.KeyFields = definition.KeyFields;
    // A root of 0 is an empty tree: the next AddIndexKey builds a fresh root leaf from the slot's
    // free chain.
    target.RootPageNumber = 0;
    target.Reserved1 = 0;
    target.Reserved2.fill(0);
    KeyOrderBuilt[slot] = false;
    MarkHeaderModified();
}

// The key size, flags and tree stay, so the existing pages and their keys remain usable under the
// new name and field numbers.
void TIndexFile::UpdateIndexDefinition(std::uint8_t slot, const TIndexDefinition& definition) {
    TIndexDefinition& target = Definition(slot);
    target.IndexName.Set(definition.IndexName.Get());
    target.KeyFields = definition.KeyFields;
    KeyOrderBuilt[slot] = false;
    MarkHeaderModified();
}

// The free chain and data root are left alone, so pages already freed into the slot's chain are
// not lost.
void TIndexFile::ClearIndexDefinition(TIndexDefinition& definition) {
    definition.IndexName.Set("");
    definition.KeySize = 0;
    definition.Descending = 0;
    definition.CaseInsensitive = 0;
    definition.Unique = 0;
    definition.Compression = 0;
    definition.KeyFieldCount = 0;
    definition.DescendingFields.fill(0);
    definition.KeyFields.fill(0);
    definition.RootPageNumber = 0;
    definition.Reserved1 = 0;
    definition.Reserved2.fill(0);
}

// A key field number the table does not have is passed over here. Only an existing BLOB field
// raises, naming both the field and the index.
void TIndexFile::CheckNewKeyFields(const TIndexDefinition& definition, const std::string& indexName) const {
    for (int i = 0; i < std::min<int>(definition.KeyFieldCount, MaxKeyFields); ++i) {
        TFieldDefinition field;
        if (Owner.GetFieldDefinitionByNumber(definition.KeyFields[i], field) && IsBlobField(field))
            RaiseTableError(STRATA_SEARCHCOLREQD, field.FieldName.Get(), indexName);
    }
}

// The order of checks matters: a second primary index is refused before the field count is looked
// at. An empty field list turns the primary index off instead of defining one.
void TIndexFile::AddPrimaryIndex(const TIndexDefinition& definition) {
    if (Header.IndexDefinitions[PrimaryIndexSlot].KeySize != 0) RaiseTableError(STRATA_PRIMARYKEYREDEFINE);
    if (definition.KeyFieldCount > MaxKeyFields) RaiseTableError(STRATA_INDEXLIMIT);
    if (definition.KeyFieldCount == 0) {
        SetNoPrimaryIndex(true);
        return;
    }
    CheckNewKeyFields(definition, PrimaryIndexErrorName);
    SetNoPrimaryIndex(false);
    // Works on a copy, leaving the caller's definition unchanged. The primary index is stored
    // nameless, which CheckHeader requires, and always unique.
    TIndexDefinition primary = definition;
    primary.IndexName.Set("");
    primary.Unique = 1;
    SetIndexDefinition(PrimaryIndexSlot, primary);
}

// Refuses a new index once IndexCount has reached MaxSecondaryIndexes, or one with more than
// MaxKeyFields fields.
void TIndexFile::AddSecondaryIndex(const TIndexDefinition& definition) {
    if (Header.IndexCount >= MaxSecondaryIndexes || definition.KeyFieldCount > MaxKeyFields)
        RaiseTableError(STRATA_INDEXLIMIT);
    const std::string name = definition.IndexName.Get();
    // Emptiness and the first character are judged on the blank-trimmed name. The duplicate check
    // below compares NameCompareKey forms of slots 1 to IndexCount; slot 0 is skipped.
    const std::string trimmed(TrimBlanks(name));
    if (trimmed.empty()) RaiseTableError(STRATA_INDEXNAMEREQUIRED);
    if (!IsNameStartCharacter(trimmed.front())) RaiseTableError(STRATA_INVALIDINDEXNAME, {}, name);
    for (std::uint8_t slot = 1; slot <= Header.IndexCount; ++slot)
        if (NameCompareKey(Header.IndexDefinitions[slot].IndexName.Get()) == NameCompareKey(name))
            RaiseTableError(STRATA_INDEXEXISTS, {}, name);
    CheckNewKeyFields(definition, name);
    // The count is raised first so that Header.IndexCount names the new slot. With slots 1 and 2
    // in use, the new index lands in slot 3 and takes over that slot's free chain.
    SetIndexCount(static_cast<std::uint8_t>(Header.IndexCount + 1));
    SetIndexDefinition(Header.IndexCount, definition);
}

void TIndexFile::DeleteIndex(std::uint8_t slot, bool compact) {
    if (slot == PrimaryIndexSlot) {
        SetNoPrimaryIndex(true);
        return;
    }
    // Without compact, or for a slot past IndexCount, the definition stays where it is.
    if (!compact || slot > Header.IndexCount) return;
    // Only the used slots turn: the definitions after this one move down and this one, with
    // the free chain that now holds its pages, becomes the first unused slot. Unused slots
    // keep their own free chains.
    const std::size_t first = slot;
    const std::size_t last = Header.IndexCount;
    // Example: with IndexCount 4 and slot 2 deleted, slots 3 and 4 move to 2 and 3 and the old
    // slot 2 goes to 4. The count then drops to 3, leaving slot 4 unused.
    std::rotate(Header.IndexDefinitions.begin() + first, Header.IndexDefinitions.begin() + first + 1,
                Header.IndexDefinitions.begin() + last + 1);
    // The caches turn the same way, so each one stays with its definition's pages.
    std::rotate(Caches.begin() + first, Caches.begin() + first + 1, Caches.begin() + last + 1);
    // Each cached page carries the slot and definition it belongs to, so every page of a moved
    // slot is restamped. That includes the deleted definition, now in the last slot.
    for (std::size_t moved = first; moved <= last; ++moved)
        Caches[moved].ForEach(
            [&](TPage& page) { page.Stamp(static_cast<std::uint8_t>(moved), Header.IndexDefinitions[moved]); });
    SetIndexCount(static_cast<std::uint8_t>(Header.IndexCount - 1));
    // All key orders are dropped because slot numbers have shifted.
    InvalidateKeyOrders();
    MarkHeaderModified();
}

bool TIndexFile::IndexExists(const std::string& name) const {
    // Names are compared in their upper-cased form. The loop also stops at IndexSlotCount, so a
    // large IndexCount cannot index past the array.
    const std::string wanted = UpperCaseFieldName(name);
    for (std::uint8_t slot = 0; slot <= Header.IndexCount && slot < IndexSlotCount; ++slot)
        if (UpperCaseFieldName(Header.IndexDefinitions[slot].IndexName.Get()) == wanted) return true;
    return false;
}

// --- The check on open ---

void TIndexFile::CheckHeader() {
    // The version is checked first, so an old file raises 12035 before any layout check can report
    // 8961.
    CheckHeaderVersion();
    const auto corrupt = [this](std::string_view problem) { RaiseFileCorruption(STRATA_HEADERCORRUPT, "header", problem); };
    // NextPhysicalPageNumber is one past the last page; 1 means the file has no pages.
    if (Header.NextPhysicalPageNumber < 1) corrupt("page count below 1");
    if (Header.IndexCount > MaxSecondaryIndexes) corrupt("too many secondary indexes");
    // Pages the header counts but the file lacks were lost (a cut or damaged copy); pages
    // past the count are only spare room a crash left before the header was written.
    if (TFileHandler::GetSize() < GetFileSize()) corrupt("file shorter than its pages");

    const TIndexDefinition& primary = Header.IndexDefinitions[PrimaryIndexSlot];
    if (primary.IndexName.StoredLength() != 0) corrupt("primary index has a name");
    if (!GetNoPrimaryIndex() && primary.Unique == 0) corrupt("primary index not unique");

    // Secondary names must be present, start with a name character and be distinct by
    // NameCompareKey. Inserting into the set catches repeats in one pass.
    std::set<std::string> names;
    for (std::uint8_t slot = 1; slot <= Header.IndexCount; ++slot) {
        const std::string name = NameCompareKey(Header.IndexDefinitions[slot].IndexName.Get());
        if (name.empty() || !IsNameStartCharacter(name.front()) || !names.insert(name).second)
            RaiseFileCorruption(STRATA_HEADERCORRUPT, "index slot " + std::to_string(slot), "missing, bad or repeated name");
    }
    // Checks slots 0 to IndexCount and the two fixed slots. Unused slots between them are not
    // checked.
    for (std::uint8_t slot = 0; slot <= Header.IndexCount; ++slot) CheckDefinition(slot);
    CheckDefinition(RecordStatusIndexSlot);
    CheckDefinition(TextIndexSlot);
}

void TIndexFile::CheckDefinition(std::uint8_t slot) const {
    const std::string unit = "index slot " + std::to_string(slot);
    const auto corrupt = [this, &unit](std::string_view problem) {
        RaiseFileCorruption(STRATA_HEADERCORRUPT, unit, problem);
    };
    const TIndexDefinition& definition = Header.IndexDefinitions[slot];
    if (!CheckPageNumber(definition.RootPageNumber) || !CheckPageNumber(definition.NextFreePageNumber) ||
        !CheckPageNumber(definition.DataRootPageNumber))
        corrupt("page number out of range");
    // Pages are unpacked by the compression mode and sized by the key size: neither may be
    // other than the key fields make them.
    if (definition.Compression > icFull) corrupt("unknown compression");
    if (slot == RecordStatusIndexSlot) {
        if (definition.KeySize != RecordStatusKeySize) corrupt("key size does not match its fields");
        return;
    }
    if (slot == PrimaryIndexSlot && GetNoPrimaryIndex()) return;

    // Used is one past the last nonzero field number and must equal the count. Example: fields
    // {3,0,5} give used 3, so the count must be 3, and the zero at index 1 then fails inside the
    // loop.
    if (definition.KeyFieldCount > MaxKeyFields) corrupt("too many key fields");
    std::size_t used = 0;
    for (std::size_t i = 0; i < MaxKeyFields; ++i)
        if (definition.KeyFields[i] != 0) used = i + 1;
    if (used != definition.KeyFieldCount) corrupt("key field count does not match the key fields");
    int keyFieldBytes = 0;
    for (std::size_t i = 0; i < used; ++i) {
        TFieldDefinition field;
        if (definition.KeyFields[i] == 0 || !Owner.GetFieldDefinitionByNumber(definition.KeyFields[i], field))
            corrupt("key field not in the table");
        // The text slot may index only text-index field types. Every other slot takes any type but
        // BLOB.
        if (slot == TextIndexSlot ? !IsTextIndexField(field) : IsBlobField(field)) corrupt("key field of a type it may not index");
        // Each key field takes its indexed size plus one byte. Example: fields of indexed size 4
        // and 10 give 5 + 11 = 16.
        keyFieldBytes += GetIndexedSize(field) + 1;
    }
    if (slot == TextIndexSlot) {
        if (definition.KeySize != TextIndexKeySize) corrupt("key size does not match its fields");
        return;
    }
    if (keyFieldBytes < 1 || keyFieldBytes > MaxKeyFieldBytes) corrupt("key fields too large");
    // A unique key is exactly its field bytes. A non-unique key carries RecordIDKeySize more, so
    // the example gives 16 + RecordIDKeySize.
    if (definition.KeySize != keyFieldBytes + (definition.Unique != 0 ? 0 : RecordIDKeySize))
        corrupt("key size does not match its fields");
}

}  // namespace strata
