// What the commands of the strata tool share: the two kinds of failure they report, naming a
// table by its path, opening it through an engine session, and turning the table's stored
// values (code page bytes, day numbers, BCD records) into text.
//
// Failures: a command raises EUsageError for what the user typed wrong (exit 2) and lets the
// engine's EStrataEngineError through (exit 1); main turns each into one line.
//
// TOpenTable states: open from its constructor until Close or its destructor; the cursor is
// closed, then the directory freed, on every path. A read-only open never writes: it refuses
// a table whose index file is missing (which the engine would otherwise make anew). An
// encrypted table takes the password its source gives, asked once.
#pragma once

#include "engine/cursor/DataCursor.h"
#include "engine/format/FieldTypeMap.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "engine/table/DataTable.h"
#include "support/TableText.h"
#include "tools/strata/TablePassword.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace strata::tool {

// Bad usage found once the arguments are parsed: exit 2 with the message.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// TABLE as the user names it: a path without extension, e.g. "BASE/base".
struct TTablePath {
    std::string Directory;  // absolute, with its trailing delimiter
    std::string Name;       // the table name the engine is given
};
TTablePath SplitTablePath(const std::string& table);

// The full path of one of the table's files (extension as in engine/table/TableFileNames.h).
std::string TableFilePath(const TTablePath& table, std::string_view extension);

enum class TTableAccess {
    ReadShared,      // info, dump, verify: never writes, lets others read and write alongside
    WriteExclusive,  // sample: the tool is the table's only user while it appends
};

class TOpenTable {
public:
    TOpenTable(const std::string& table, TTableAccess access, const TPasswordSource& password);
    TOpenTable(const TOpenTable&) = delete;
    TOpenTable& operator=(const TOpenTable&) = delete;
    ~TOpenTable();

    TDataCursor& Cursor() { return *DataCursor; }
    TDataTable& Table() { return *DataCursor->GetTable(); }
    TDataDirectory& Directory() { return *DataDirectory; }
    const TTablePath& Path() const { return TablePath; }
    // Closes the cursor and the directory, raising what closing them raises (a failure to
    // write what an exclusive table cached); the destructor would lose it.
    void Close();

private:
    TTablePath TablePath;
    TDataSession Session{false};
    TDataDirectory* DataDirectory = nullptr;
    std::unique_ptr<TDataCursor> DataCursor;
};

// Appends the records `next` fills (it answers false when there are no more) in one
// transaction: a failure rolls every append back, frees the BLOB buffers left open and is
// raised. Returns how many records were added.
std::int64_t AppendInOneTransaction(TOpenTable& table, const std::function<bool(std::span<std::uint8_t>)>& next);

// An argument typed in UTF-8 in the table's code page, as its records hold strings;
// EUsageError naming `what` when a character has no byte there.
std::string ArgumentAsTableText(std::string_view utf8, std::string_view what);

// Makes a new table's files (never over an existing table) after every check of its definition.
void CreateTableFiles(const TTablePath& path, TTableDefinition definition);

// YYYY-MM-DD of a day number (1 = 1 January of the year 1).
std::string FormatDayNumber(std::int32_t dayNumber);
// HH:MM:SS.mmm of milliseconds since midnight.
std::string FormatTimeOfDay(std::int32_t milliseconds);
// YYYY-MM-DD HH:MM:SS of a day-count date-time value (days since 30 December 1899).
std::string FormatDayCountDateTime(double value);
// The decimal text of a packed BCD record.
std::string FormatBcd(std::span<const std::uint8_t> bcd);

// The engine's keyword for the field's type (its subtype counts where it has one of its own),
// and the type and subtype of a keyword (case ignored).
std::string TypeKeyword(const TFieldDefinition& field);
std::optional<TEngineFieldType> FindTypeKeyword(std::string_view keyword);
// The name of the field's subtype, empty for none; and the subtype of a name (case ignored).
std::string SubTypeName(const TFieldDefinition& field);
std::optional<std::uint8_t> FindSubTypeName(std::string_view name);

std::string Base64(std::span<const std::uint8_t> bytes);
// The bytes of base64 text (padding optional); nothing when the text is not base64.
std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view text);

// Stores the bytes as the BLOB of the record's field through a buffer of the cursor, which the
// record's append or modification then writes and frees.
void PutBlobField(TDataCursor& cursor, std::uint16_t position, std::span<std::uint8_t> record,
                  std::span<const std::uint8_t> bytes);

}  // namespace strata::tool
