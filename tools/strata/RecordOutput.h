// How dump and locate write records: a line per record as CSV (RFC 4180: a header line of field
// names, fields quoted when they hold a comma, quote or line break, CRLF line ends), TSV (a
// header line; backslash, tab, CR and LF escaped as \\, \t, \r, \n) or JSON (one object per
// record, fields in table order), on standard output.
//
// Values: strings from the table's code page to UTF-8 (Raw: the stored bytes, not with JSON,
// which is UTF-8 text); dates YYYY-MM-DD; times HH:MM:SS.mmm; BYTES fields as hex; BLOBs as
// their size in bytes, or base64 with Blobs. A null field is an empty CSV or TSV field and
// null in JSON.
//
// TRecordWriter takes the cursor's fields when made; it reads BLOBs through the cursor, so
// the cursor must outlive it and stay on the same table.
#pragma once

#include "engine/cursor/DataCursor.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace strata::tool {

struct TOutputOptions {
    std::string Format = "csv";  // csv, tsv or json
    bool Raw = false;
    bool Blobs = false;
};

// --format, with its three choices, for a command that writes records.
void AddFormatOption(CLI::App& command, std::string& format);
// EUsageError for options that cannot go together (Raw with JSON): checked before the table
// is opened, so that bad usage is told as such whatever the table.
void CheckOutputOptions(const TOutputOptions& options);

class TRecordWriter {
public:
    TRecordWriter(TDataCursor& cursor, const TOutputOptions& options);

    // The field names as a line; nothing for JSON, whose objects name their fields.
    void WriteHeader();
    void WriteRecord(std::span<std::uint8_t> record);

private:
    enum class TFormat { Csv, Tsv, Json };
    // A field's value as text: a number or boolean is a JSON literal as it stands.
    struct TCell {
        enum TKind { Null, Text, Literal } Kind = Null;
        std::string Value;
    };

    TCell FieldCell(std::uint16_t position, std::span<std::uint8_t> record) const;
    TCell BlobCell(std::uint16_t position, std::span<std::uint8_t> record) const;
    void WriteRow(const std::vector<TCell>& cells) const;

    TDataCursor& Cursor;
    TOutputOptions Options;
    TFormat Format;
    std::vector<std::string> Names;
    std::vector<TCell> Cells;  // one record's, kept to spare an allocation a record
};

}  // namespace strata::tool
