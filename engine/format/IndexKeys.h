// TIndexKeys: what a cursor knows of its current index — a copy of the index definition and
// of its key fields' definitions — and the key work done with it: building a record's key,
// comparing keys, and the bound arithmetic that turns a key prefix into a range of keys.
//
// Key layout: for each key field one indicator byte (1 with a value, 0 null) and its
// GetIndexedSize value bytes in the order-preserving encoding of its type (strings upper-cased
// for a case-insensitive index; without a language a field that is descending within an
// ascending index is complemented); then, unless the index is unique, the record ID (4 bytes).
// The record-status index's key is the deleted byte and the record ID; the text index's keys
// are built by the text indexer, never from a record.
//
// Collated bytes: in a table with a language, the value bytes of string key fields (and the
// word of the text index) order by the language's collation, not by byte value; the bound
// arithmetic steps them through the language's character map. Every other byte orders by
// value.
//
// States: empty (physical order, no index) -> selected (Select). Immutable between selections.
// Owned by one cursor and used by its thread only.
#pragma once

#include "engine/format/DataFileLayout.h"
#include "engine/format/IndexFileLayout.h"
#include "engine/format/KeyOrder.h"
#include "support/CharMaps.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace strata {

// A key buffer: the largest key and its record ID fit.
using TKeyBuffer = std::array<std::uint8_t, MaxKeySize>;

class TIndexKeys {
public:
    // The index of `slot` with its definition, the definitions of its key fields in key order
    // and the table's language. Throws std::invalid_argument when the fields do not match the
    // definition's key fields.
    void Select(std::uint8_t slot, const TIndexDefinition& definition, std::span<const TFieldDefinition> keyFields,
                std::uint16_t languageID, std::uint16_t sortID);
    // Back to no index.
    void Clear();

    std::uint8_t GetSlot() const { return Slot; }
    const std::string& GetIndexName() const { return IndexName; }
    std::uint16_t GetKeySize() const { return KeySize; }
    std::uint8_t GetKeyFieldCount() const { return static_cast<std::uint8_t>(KeyFields.size()); }
    bool GetDescending() const { return Descending; }
    bool GetFieldDescending(std::size_t field) const { return FieldDescending.at(field); }
    bool GetCaseInsensitive() const { return CaseInsensitive; }
    bool GetUnique() const { return Unique; }
    const std::vector<TFieldDefinition>& GetKeyFields() const { return KeyFields; }
    // Indicator and value bytes of the first `fieldCount` key fields.
    std::uint16_t GetFieldsLength(std::uint8_t fieldCount) const;

    // The key of a record (RecordSize bytes as the cache holds them) into `key`, zeroed first.
    void GetKeyValues(std::span<const std::uint8_t> record, TKeyBuffer& key) const;
    // -1, 0 or 1 over the first `length` bytes, in the index's order.
    int CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) const {
        return Order.Compare(a, b, length);
    }

    // Every byte after the first `length` becomes the smallest / largest it can be: collated
    // bytes the collation's first / last character, others 00 / FF.
    void SetLowBytes(TKeyBuffer& key, std::size_t length) const;
    void SetHighBytes(TKeyBuffer& key, std::size_t length) const;
    // The smallest / largest key of all.
    void FillAllLowBytes(TKeyBuffer& key) const { SetLowBytes(key, 0); }
    void FillAllHighBytes(TKeyBuffer& key) const { SetHighBytes(key, 0); }
    // The first `length` bytes read as one big-endian number, stepped up / down by one at the
    // last of them with carry / borrow towards the first; a collated byte steps to the next /
    // previous character of the collation instead (characters that compare equal skipped).
    // A carry / borrow out of the first byte makes the whole key the largest / smallest.
    void IncLastByte(TKeyBuffer& key, std::size_t length) const;
    void DecLastByte(TKeyBuffer& key, std::size_t length) const;

private:
    // One step of a byte up or down; true when it wrapped and the step carries on.
    bool StepByte(std::uint8_t& byte, bool collated, bool up) const;
    std::uint8_t Lowest(std::size_t position) const;
    std::uint8_t Highest(std::size_t position) const;
    bool IsCollated(std::size_t position) const { return position < Collated.size() && Collated[position]; }

    std::uint8_t Slot = 0;
    std::string IndexName;
    std::uint16_t KeySize = 0;
    bool Descending = false;
    std::array<bool, MaxKeyFields> FieldDescending{};
    bool CaseInsensitive = false;
    bool Unique = false;
    std::vector<TFieldDefinition> KeyFields;
    std::uint16_t LanguageID = 0;
    std::uint16_t SortID = 0;
    TKeyOrder Order;
    // The language's characters in collation order, and each character's place in it.
    TCharMap CharMap{};
    TCharMap CharPlace{};
    // Per key byte: whether it orders by the collation.
    std::vector<bool> Collated;
};

}  // namespace strata
