// make_seeds DIR: makes in DIR the seeds that the strata tool cannot make, always the same:
//   - for the table target, the table "indexed": a primary index, two secondary indexes (one
//     over two fields, case-insensitive and with compressed keys; one descending), fields of
//     several types, memos that are null, short, and longer than a BLOB block, and a deleted
//     record;
//   - for the decompress target, "compressed-N.z": CompressBuffer's output for an empty
//     buffer, a short text, repetitive text a few KB long and every byte value.
#include "engine/cursor/DataCursor.h"
#include "engine/format/FieldTypeMap.h"
#include "engine/format/IndexFileLayout.h"
#include "engine/format/TableDefinitionChecks.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "engine/table/DataTable.h"
#include "support/Compression.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace strata;

constexpr const char* TableName = "indexed";
constexpr int RecordCount = 9;  // a few leaf entries per index, with repeated tags

enum TSeedField : std::uint16_t { sfName = 1, sfAmount, sfTag, sfBorn, sfScore, sfNote };

TTableDefinition SeedTableDefinition() {
    TTableDefinition definition;
    definition.BlobBlockSize = 512;  // the smallest block: the long memos take several
    definition.FieldDefinitions = {
        EncodeFieldDefinition("Name", ftString, 12), EncodeFieldDefinition("Amount", ftInteger, 0),
        EncodeFieldDefinition("Tag", ftString, 6),   EncodeFieldDefinition("Born", ftDate, 0),
        EncodeFieldDefinition("Score", ftFloat, 0),  EncodeFieldDefinition("Note", ftMemo, 0),
    };
    for (std::size_t i = 0; i < definition.FieldDefinitions.size(); ++i)
        definition.FieldDefinitions[i].FieldNumber = static_cast<std::uint16_t>(i + 1);
    definition.IndexDefinitions[PrimaryIndexSlot].KeyFields[0] = sfAmount;
    TIndexDefinition& byTag = definition.IndexDefinitions[1];
    byTag.IndexName.Set("ByTag");
    byTag.CaseInsensitive = 1;
    byTag.Compression = icFull;
    byTag.KeyFields[0] = sfTag;
    byTag.KeyFields[1] = sfName;
    TIndexDefinition& amountDown = definition.IndexDefinitions[2];
    amountDown.IndexName.Set("AmountDown");
    amountDown.Descending = 1;
    amountDown.KeyFields[0] = sfAmount;
    definition.IndexCount = 2;
    return definition;
}

template <typename TValue>
std::array<std::uint8_t, sizeof(TValue)> BytesOf(TValue value) {
    std::array<std::uint8_t, sizeof(TValue)> bytes;
    std::memcpy(bytes.data(), &value, sizeof value);  // the machine is little-endian, as the files are
    return bytes;
}

std::span<const std::uint8_t> TextBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void CheckBlob(TErrorCode code) {
    if (code != STRATA_NONE) RaiseError(code, {.Table = TableName, .Field = "Note"});
}

void PutSeedRecord(TDataCursor& cursor, int i, std::span<std::uint8_t> record) {
    static const std::array<std::string, 4> Tags{"red", "Blue", "RED", ""};
    cursor.InitRecord(record);
    cursor.PutField(sfName, record, false, false, TextBytes("Name" + std::to_string(i)));
    cursor.PutField(sfAmount, record, false, false, BytesOf<std::int32_t>((i * 7) % 11 - 3));
    cursor.PutField(sfTag, record, false, false, TextBytes(Tags[i % Tags.size()]));
    if (i % 4 != 1) cursor.PutField(sfBorn, record, false, false, BytesOf<std::int32_t>(720000 + 97 * i));
    cursor.PutField(sfScore, record, false, false, BytesOf<double>(i * 1.25 - 2));
    if (i % 3 == 0) return;  // no memo
    const std::string note(i % 3 == 1 ? 40 : 700, static_cast<char>('a' + i));
    CheckBlob(cursor.OpenBlob(sfNote, record, false, bmReadWrite, false));
    CheckBlob(cursor.PutBlob(sfNote, record, false, TextBytes(note), 0));
}

void MakeSeedTable(const std::string& directory) {
    TDataSession session(false);
    TDataDirectory& dataDirectory = session.OpenDataDirectory("seeds", directory);
    TTableDefinition definition = SeedTableDefinition();
    CheckNewTableDefinition(definition, {directory, TableName});
    TDataTable* table = nullptr;
    if (dataDirectory.CreateDataTable(TableName, definition, false, false, table) != 0)
        RaiseError(STRATA_OSEACCES, {.Database = directory, .Table = TableName});
    dataDirectory.CloseDataTable(table, false, false, false);

    {
        // Gone before the directory is freed, which it unregisters from.
        TDataCursor cursor(dataDirectory);
        cursor.SetTableName(TableName);
        cursor.SetExclusive(true);
        cursor.OpenCursor();
        std::vector<std::uint8_t> record(cursor.GetRecordSize());
        for (int i = 0; i < RecordCount; ++i) {
            PutSeedRecord(cursor, i, record);
            cursor.AppendRecord(record, false);
        }
        // A deleted slot, so the free chain and the record-status index have something to show.
        cursor.SetToBegin();
        if (cursor.GetNextRecord(record) != STRATA_NONE) RaiseError(STRATA_RECNOTFOUND, {.Table = TableName});
        cursor.DeleteRecord(record, false);
        cursor.CloseCursor(false);
    }
    session.FreeDataDirectories();
}

std::vector<std::string> SeedBuffers() {
    std::string repetitive;
    for (int i = 0; repetitive.size() < 3000; ++i) repetitive += "Nick" + std::to_string(i) + ";Family;Imya;2001-02-03\n";
    std::string everyByte(256, '\0');
    for (int i = 0; i < 256; ++i) everyByte[i] = static_cast<char>(i);
    return {"", "Hello, address book", repetitive, everyByte};
}

void MakeCompressedSeeds(const std::string& directory) {
    const std::vector<std::string> buffers = SeedBuffers();
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const TByteBuffer packed = CompressBuffer(buffers[i].data(), static_cast<std::int64_t>(buffers[i].size()));
        std::ofstream file(directory + "compressed-" + std::to_string(i) + ".z", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
        if (!file) throw std::runtime_error("cannot write the compressed seeds into " + directory);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds DIR\n";
        return 2;
    }
    try {
        TSupportScope support;
        std::string directory = argv[1];
        if (directory.back() != '/') directory += '/';
        MakeSeedTable(directory);
        MakeCompressedSeeds(directory);
    } catch (const std::exception& error) {
        std::cerr << "make_seeds: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
