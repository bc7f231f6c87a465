// Small tables for the cursor tests, and records written into them as appends and deletes
// write them: under the table write lock, the record, its key in every index of the table
// (the record-status index included) and the index header's count of live records together,
// ended by FlushAfterWrite.
//
// Every record carries a check on itself: its Amount, and a Name spelled from that Amount,
// so a reader can tell a record that was torn by a concurrent write from a whole one.
#pragma once

#include "engine/table/DataTable.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace strata::testing_cursor {

// Fields: Name (string of 30), Amount (integer). No index.
TTableDefinition CursorTableDefinition();

// The indexed table's indexes beside the primary index (unique, on Amount).
inline constexpr const char* TagIndexName = "ByTag";            // Tag, non-unique, case-insensitive
inline constexpr const char* AmountDownIndexName = "AmountDown";  // Amount, non-unique, descending
// Fields: Name (string of 30), Amount (integer), Tag (string of 8); the three indexes above.
TTableDefinition IndexedCursorTableDefinition();

// Appends a live record with this Amount (and this Tag, on a table that has the field); its
// record number.
std::int32_t AppendRecord(TDataTable& table, std::int32_t amount, const std::string& tag = {});
// Appends a live record whose field values `fill` puts into the image of the new record, on
// any table (the benchmarks' too); its record number.
std::int32_t AppendRecordWith(TDataTable& table, const std::function<void(std::span<std::uint8_t> image)>& fill);
// Deletes the live record in that slot (std::logic_error when it is deleted already).
void DeleteRecord(TDataTable& table, std::int32_t recordNumber);

// A record image as read: its Amount, or -1 when it is deleted, torn or not one of these
// records at all.
std::int32_t AmountOf(TDataTable& table, std::span<const std::uint8_t> record);

}  // namespace strata::testing_cursor
