// info TABLE [--json]: what a table's headers say, decoded, with its field and index
// definitions, record counts and file sizes. Opens the table read-only and shared.
//
// Both forms are made from the same lists of named values: text as "name: value" lines (one
// line per field and per index, empty texts left out), JSON as one object. The table password is never shown.
#include "engine/format/FieldValues.h"
#include "engine/format/IndexFileLayout.h"
#include "engine/format/TableFileNames.h"
#include "support/Languages.h"
#include "tools/strata/Commands.h"
#include "tools/strata/ToolSupport.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace strata::tool {

namespace {

// The JSON object sorts its keys, the form scripts reading info --json already get; the text
// form lists the entries in the order they are collected.
using TJson = nlohmann::json;
using TEntries = std::vector<std::pair<std::string, TJson>>;

// Number widens every count to int64, which lets ValueText read back any numeric entry with
// get<int64_t>.
TJson Text(const std::string& utf8) { return utf8; }
// A string the table stores, in its code page.
TJson TableText(const std::string& bytes) { return Text(AnsiToUtf8(bytes)); }
TJson Number(std::int64_t value) { return value; }

// A language ID with no entry (negative index) shows as "unknown" instead of failing.
std::string LanguageName(std::uint16_t languageID) {
    const int index = GetIndexFromLanguageID(languageID);
    return index < 0 ? "unknown" : GetLanguageEntry(index).Name;
}

// Most values come from a copied header, but lastUpdated, blobBlockSize and description come from
// the data file's getters. The list order is the order the text form prints, and no entry holds
// the password.
TEntries DataHeaderEntries(TDataFile& dataFile) {
    TDataHeader header;
    dataFile.GetHeader(header);
    return {
        {"version", Number(header.VersionNum)},
        {"lastUpdateStamp", Number(header.LastUpdateStamp)},
        {"lastUpdated", Text(FormatDayCountDateTime(dataFile.GetLastUpdated()))},
        {"engineVersion", Number(header.EngineVersion)},
        {"recordSize", Number(header.RecordSize)},
        {"fieldCount", Number(header.FieldCount)},
        {"blobFieldCount", Number(header.BlobFieldCount)},
        {"blobBlockSize", Number(dataFile.GetBlobBlockSize())},
        {"nextPhysicalRecordNumber", Number(header.NextPhysicalRecordNumber)},
        {"nextFreeRecordNumber", Number(header.NextFreeRecordNumber)},
        {"lastRecordID", Number(header.LastRecordID)},
        {"lastBlobSignature", Number(header.LastBlobSignature)},
        {"languageID", Number(header.LanguageID)},
        {"language", Text(LanguageName(header.LanguageID))},
        {"sortID", Number(header.SortID)},
        {"userVersion", Text(std::to_string(header.UserMajorVersion) + "." + std::to_string(header.UserMinorVersion))},
        {"encrypted", header.Encrypted != 0},
        {"description", TableText(dataFile.GetDescription())},
    };
}

// Only the index file's header. The definitions of the indexes are listed apart by IndexList.
TEntries IndexHeaderEntries(const TIndexFile& indexFile) {
    const TIndexHeader& header = indexFile.GetHeader();
    return {
        {"version", Number(header.VersionNum)},
        {"lastUpdateStamp", Number(header.LastUpdateStamp)},
        {"pagesUsed", Number(indexFile.GetPhysicalPagesUsed())},
        {"indexCount", Number(header.IndexCount)},
        {"primaryIndex", header.NoPrimaryIndex == 0},
    };
}

// Called only when the table has a BLOB file.
TEntries BlobHeaderEntries(const TBlobFile& blobFile) {
    const TBlobHeader& header = blobFile.GetHeader();
    return {
        {"version", Number(header.VersionNum)},
        {"lastUpdateStamp", Number(header.LastUpdateStamp)},
        {"blocksUsed", Number(blobFile.GetPhysicalBlocksUsed())},
        {"nextFreeBlockNumber", Number(header.NextFreeBlockNumber)},
    };
}

// A code outside the three known ones shows as its raw number. CompressionName does the same.
TJson CharCaseName(std::uint8_t charCase) {
    switch (charCase) {
    case fcNoChange: return "none";
    case fcLowerCase: return "lower";
    case fcUpperCase: return "upper";
    default: return Number(charCase);
    }
}

// One entry list per field, in the order GetFieldDefinitions gives them. Names, defaults, limits
// and descriptions are stored in the table's code page and pass through TableText.
std::vector<TEntries> FieldEntries(const TDataCursor& cursor) {
    std::vector<TEntries> fields;
    for (const TFieldDefinition& field : cursor.GetFieldDefinitions()) {
        fields.push_back({
            {"number", Number(field.FieldNumber)},
            {"name", TableText(field.FieldName.Get())},
            {"type", Text(TypeKeyword(field))},
            {"subtype", Text(SubTypeName(field))},
            {"size", Number(field.Size)},
            {"decimals", Number(field.Decimals)},
            {"physicalSize", Number(field.PhysicalSize)},
            {"offset", Number(field.Offset)},
            {"required", field.Required != 0},
            {"charCase", CharCaseName(field.CharCase)},
            {"default", TableText(field.DefaultValue.Get())},
            {"minimum", TableText(field.MinValue.Get())},
            {"maximum", TableText(field.MaxValue.Get())},
            {"description", TableText(field.FieldDescription.Get())},
        });
    }
    return fields;
}

TJson CompressionName(std::uint8_t compression) {
    switch (compression) {
    case icNone: return "none";
    case icDuplicateBytes: return "duplicates";
    case icTrailingBytes: return "trailing";
    case icFull: return "full";
    default: return Number(compression);
    }
}

// Each key field number is shown as that field's name. A number with no field definition is shown
// as the number itself.
TEntries IndexEntries(TDataTable& table, std::uint8_t slot, const std::string& name) {
    const TIndexDefinition definition = table.GetIndexFile().GetIndexDefinition(slot);
    TJson fields = TJson::array();
    // The loop stops at MaxKeyFields as well as KeyFieldCount, so a larger count stored in the
    // header never reads past KeyFields.
    for (std::uint8_t i = 0; i < definition.KeyFieldCount && i < MaxKeyFields; ++i) {
        TFieldDefinition field;
        fields.push_back(table.GetDataFile().GetFieldDefinitionByNumber(definition.KeyFields[i], field)
                          ? TableText(field.FieldName.Get())
                          : Number(definition.KeyFields[i]));
    }
    return {
        {"name", name},
        {"fields", fields},
        {"descending", definition.Descending != 0},
        {"caseInsensitive", definition.CaseInsensitive != 0},
        {"unique", definition.Unique != 0},
        {"compression", CompressionName(definition.Compression)},
        {"rootPage", Number(definition.RootPageNumber)},
        {"keySize", Number(definition.KeySize)},
    };
}

// The primary index (when the table has one), the secondary ones, and the text index when it
// covers any field.
std::vector<TEntries> IndexList(TDataTable& table) {
    TIndexFile& indexFile = table.GetIndexFile();
    std::vector<TEntries> indexes;
    // The primary index has no stored name, so it is listed under PrimaryIndexErrorName, and only
    // when NoPrimaryIndex is unset.
    if (!indexFile.GetNoPrimaryIndex()) indexes.push_back(IndexEntries(table, PrimaryIndexSlot, PrimaryIndexErrorName));
    // Secondary slots run from 1 up to the count itself. With a count of 2, slots 1 and 2 are
    // listed.
    for (std::uint8_t slot = 1; slot <= indexFile.GetIndexCount(); ++slot)
        indexes.push_back(
            IndexEntries(table, slot, AnsiToUtf8(indexFile.GetIndexDefinition(slot).IndexName.Get())));
    // The text index is shown only when it has at least one key field.
    if (indexFile.GetKeyFieldCount(TextIndexSlot) > 0) indexes.push_back(IndexEntries(table, TextIndexSlot, TextIndexName));
    return indexes;
}

// A file that cannot be sized, such as an absent BLOB file, gives null. The text form prints that
// as "none".
TJson FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? TJson() : Number(static_cast<std::int64_t>(size));
}

// Sections become named objects and Lists become named arrays of objects. Both output forms walk
// these same vectors.
struct TTableInfo {
    std::vector<std::pair<std::string, TEntries>> Sections;
    std::vector<std::pair<std::string, std::vector<TEntries>>> Lists;
};

// The order is data, index, blob when present, records, files, then fields and indexes. The files
// section always names all three paths.
TTableInfo CollectInfo(TOpenTable& open) {
    TDataTable& table = open.Table();
    TTableInfo info;
    info.Sections.push_back({"data", DataHeaderEntries(table.GetDataFile())});
    info.Sections.push_back({"index", IndexHeaderEntries(table.GetIndexFile())});
    if (table.GetHasBlobFile()) info.Sections.push_back({"blob", BlobHeaderEntries(table.GetBlobFile())});
    // Deleted slots are derived, not read: with 10 slots used and 7 live records, deleted is 3.
    const std::int32_t live = table.GetIndexFile().GetActualRecordCount();
    const std::int32_t used = table.GetPhysicalRecordsUsed();
    info.Sections.push_back(
        {"records", {{"live", Number(live)}, {"slotsUsed", Number(used)}, {"deleted", Number(used - live)}}});
    info.Sections.push_back({"files",
                             {{"data", FileSize(TableFilePath(open.Path(), DataFileExtension))},
                              {"index", FileSize(TableFilePath(open.Path(), IndexFileExtension))},
                              {"blob", FileSize(TableFilePath(open.Path(), BlobFileExtension))}}});
    info.Lists.push_back({"fields", FieldEntries(open.Cursor())});
    info.Lists.push_back({"indexes", IndexList(table)});
    return info;
}

// If two entries share a name, the later one overwrites the earlier.
TJson ToObject(const TEntries& entries) {
    TJson object = TJson::object();
    for (const auto& [name, value] : entries) object[name] = value;
    return object;
}

// Arrays are joined with ", " item by item. Any value that is not a string, boolean, null or array
// is read as an integer, which holds because every number is built by Number.
std::string ValueText(const TJson& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
    if (value.is_null()) return "none";
    if (value.is_array()) {
        std::string text;
        for (const TJson& item : value) text += (text.empty() ? "" : ", ") + ValueText(item);
        return text;
    }
    return std::to_string(value.get<std::int64_t>());
}

void PrintText(const TTableInfo& info) {
    for (const auto& [section, entries] : info.Sections) {
        std::cout << section << ":\n";
        for (const auto& [name, value] : entries) std::cout << "  " << name << ": " << ValueText(value) << '\n';
    }
    for (const auto& [list, items] : info.Lists) {
        // An empty list prints on one line, as in "indexes: none".
        std::cout << list << ":" << (items.empty() ? " none" : "") << '\n';
        for (const TEntries& item : items) {
            std::string line;
            for (const auto& [name, value] : item) {
                // Empty texts (no subtype, no default ...) would only pad the line.
                if (value.is_string() && value.get_ref<const std::string&>().empty()) continue;
                // The first pair is indented two spaces and later ones follow "; ", with the name
                // and value separated by a space. For example: "  number 1; name Nick; type ...".
                line += (line.empty() ? "  " : "; ") + name + " " + ValueText(value);
            }
            std::cout << line << '\n';
        }
    }
}

void PrintJson(const TTableInfo& info) {
    TJson object = TJson::object();
    for (const auto& [section, entries] : info.Sections) object[section] = ToObject(entries);
    for (const auto& [list, items] : info.Lists) {
        TJson array = TJson::array();
        for (const TEntries& item : items) array.push_back(ToObject(item));
        object[list] = std::move(array);
    }
    // Indent 4 and ensure_ascii off keep UTF-8 text readable. The replace handler turns invalid
    // UTF-8 into replacement characters instead of throwing.
    std::cout << object.dump(4, ' ', false, TJson::error_handler_t::replace) << '\n';
}

}  // namespace

TCommandRun SetUpInfoCommand(CLI::App& command) {
    struct TOptions {
        std::string Table;
        bool Json = false;
        TPasswordSource Password;
    };
    auto options = std::make_shared<TOptions>();
    command.add_option("TABLE", options->Table, "Table path without extension, e.g. BASE/base")->required();
    command.add_flag("--json", options->Json, "Print one JSON object instead of text");
    options->Password.AddOption(command);
    // Everything is collected and the table closed before anything is printed, so an engine error
    // during collection leaves no partial output.
    return [options] {
        TOpenTable table(options->Table, TTableAccess::ReadShared, options->Password);
        const TTableInfo info = CollectInfo(table);
        table.Close();
        if (options->Json) PrintJson(info);
        else PrintText(info);
        return 0;
    };
}

}  // namespace strata::tool
