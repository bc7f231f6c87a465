// info TABLE [--json]: what a table's headers say, decoded, with its field and index
// definitions, record counts and file sizes. Opens the table read-only and shared.
//
// Both forms are made from the same lists of named values: text as "name: value" lines (one
// line per field and per index, empty texts left out), JSON as one object. The table password is never shown.
#include "engine/index/IndexFileLayout.h"
#include "engine/record/FieldValues.h"
#include "engine/table/TableFileNames.h"
#include "support/Languages.h"
#include "tools/strata/Commands.h"
#include "tools/strata/ToolSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace strata::tool {

namespace {

using TEntries = std::vector<std::pair<QString, QJsonValue>>;

QJsonValue Text(const std::string& utf8) { return QString::fromStdString(utf8); }
// A string the table stores, in its code page.
QJsonValue TableText(const std::string& bytes) { return Text(AnsiToUtf8(bytes)); }
QJsonValue Number(std::int64_t value) { return static_cast<qint64>(value); }

std::string LanguageName(std::uint16_t languageID) {
    const int index = GetIndexFromLanguageID(languageID);
    return index < 0 ? "unknown" : GetLanguageEntry(index).Name;
}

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

TEntries BlobHeaderEntries(const TBlobFile& blobFile) {
    const TBlobHeader& header = blobFile.GetHeader();
    return {
        {"version", Number(header.VersionNum)},
        {"lastUpdateStamp", Number(header.LastUpdateStamp)},
        {"blocksUsed", Number(blobFile.GetPhysicalBlocksUsed())},
        {"nextFreeBlockNumber", Number(header.NextFreeBlockNumber)},
    };
}

QJsonValue CharCaseName(std::uint8_t charCase) {
    switch (charCase) {
    case fcNoChange: return "none";
    case fcLowerCase: return "lower";
    case fcUpperCase: return "upper";
    default: return Number(charCase);
    }
}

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

QJsonValue CompressionName(std::uint8_t compression) {
    switch (compression) {
    case icNone: return "none";
    case icDuplicateBytes: return "duplicates";
    case icTrailingBytes: return "trailing";
    case icFull: return "full";
    default: return Number(compression);
    }
}

TEntries IndexEntries(TDataTable& table, std::uint8_t slot, const QString& name) {
    const TIndexDefinition definition = table.GetIndexFile().GetIndexDefinition(slot);
    QJsonArray fields;
    for (std::uint8_t i = 0; i < definition.KeyFieldCount && i < MaxKeyFields; ++i) {
        TFieldDefinition field;
        fields.append(table.GetDataFile().GetFieldDefinitionByNumber(definition.KeyFields[i], field)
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
    if (!indexFile.GetNoPrimaryIndex()) indexes.push_back(IndexEntries(table, PrimaryIndexSlot, PrimaryIndexErrorName));
    for (std::uint8_t slot = 1; slot <= indexFile.GetIndexCount(); ++slot)
        indexes.push_back(
            IndexEntries(table, slot, QString::fromStdString(AnsiToUtf8(indexFile.GetIndexDefinition(slot).IndexName.Get()))));
    if (indexFile.GetKeyFieldCount(TextIndexSlot) > 0) indexes.push_back(IndexEntries(table, TextIndexSlot, TextIndexName));
    return indexes;
}

QJsonValue FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? QJsonValue() : Number(static_cast<std::int64_t>(size));
}

struct TTableInfo {
    std::vector<std::pair<QString, TEntries>> Sections;
    std::vector<std::pair<QString, std::vector<TEntries>>> Lists;
};

TTableInfo CollectInfo(TOpenTable& open) {
    TDataTable& table = open.Table();
    TTableInfo info;
    info.Sections.push_back({"data", DataHeaderEntries(table.GetDataFile())});
    info.Sections.push_back({"index", IndexHeaderEntries(table.GetIndexFile())});
    if (table.GetHasBlobFile()) info.Sections.push_back({"blob", BlobHeaderEntries(table.GetBlobFile())});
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

QJsonObject ToObject(const TEntries& entries) {
    QJsonObject object;
    for (const auto& [name, value] : entries) object.insert(name, value);
    return object;
}

std::string ValueText(const QJsonValue& value) {
    if (value.isString()) return value.toString().toStdString();
    if (value.isBool()) return value.toBool() ? "yes" : "no";
    if (value.isNull()) return "none";
    if (value.isArray()) {
        std::string text;
        for (const QJsonValue& item : value.toArray()) text += (text.empty() ? "" : ", ") + ValueText(item);
        return text;
    }
    return std::to_string(value.toInteger());
}

void PrintText(const TTableInfo& info) {
    for (const auto& [section, entries] : info.Sections) {
        std::cout << section.toStdString() << ":\n";
        for (const auto& [name, value] : entries)
            std::cout << "  " << name.toStdString() << ": " << ValueText(value) << '\n';
    }
    for (const auto& [list, items] : info.Lists) {
        std::cout << list.toStdString() << ":" << (items.empty() ? " none" : "") << '\n';
        for (const TEntries& item : items) {
            std::string line;
            for (const auto& [name, value] : item) {
                // Empty texts (no subtype, no default ...) would only pad the line.
                if (value.isString() && value.toString().isEmpty()) continue;
                line += (line.empty() ? "  " : "; ") + name.toStdString() + " " + ValueText(value);
            }
            std::cout << line << '\n';
        }
    }
}

void PrintJson(const TTableInfo& info) {
    QJsonObject object;
    for (const auto& [section, entries] : info.Sections) object.insert(section, ToObject(entries));
    for (const auto& [list, items] : info.Lists) {
        QJsonArray array;
        for (const TEntries& item : items) array.append(ToObject(item));
        object.insert(list, array);
    }
    std::cout << QJsonDocument(object).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace

TCommandRun SetUpInfoCommand(CLI::App& command) {
    struct TOptions {
        std::string Table;
        bool Json = false;
    };
    auto options = std::make_shared<TOptions>();
    command.add_option("TABLE", options->Table, "Table path without extension, e.g. BASE/base")->required();
    command.add_flag("--json", options->Json, "Print one JSON object instead of text");
    return [options] {
        TOpenTable table(options->Table, TTableAccess::ReadShared);
        const TTableInfo info = CollectInfo(table);
        table.Close();
        if (options->Json) PrintJson(info);
        else PrintText(info);
        return 0;
    };
}

}  // namespace strata::tool
