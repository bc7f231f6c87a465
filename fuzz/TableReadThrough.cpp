#include "fuzz/TableReadThrough.h"

#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "engine/table/DataTable.h"
#include "engine/verify/TableVerify.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace strata::fuzzing {

namespace {

// A damaged header may claim millions of records, while a few KB of files hold far fewer;
// steps past this exercise nothing new and would let one input run into the time-out.
constexpr int MaxStepsPerWalk = 2048;
// BLOBs are read at their start and at their end, at most this much each time: enough to
// cross block boundaries without copying a huge claimed size over and over.
constexpr std::uint32_t MaxBlobPiece = 64 * 1024;

void ReadBlobPiece(TDataCursor& cursor, std::uint16_t position, std::span<const std::uint8_t> record,
                   std::uint32_t offset, std::uint32_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::uint32_t read = 0;
    cursor.GetBlob(position, record, false, read, bytes, offset);
}

void ReadBlob(TDataCursor& cursor, std::uint16_t position, std::span<std::uint8_t> record) {
    if (cursor.OpenBlob(position, record, false, bmRead, false) != STRATA_NONE) return;
    TRunAtExit free([&] { cursor.FreeBlob(position, record, false, false); });
    std::uint32_t size = 0;
    if (cursor.GetBlobSize(position, record, false, size) != STRATA_NONE) return;
    const std::uint32_t piece = std::min(size, MaxBlobPiece);
    ReadBlobPiece(cursor, position, record, 0, piece);
    ReadBlobPiece(cursor, position, record, size - piece, piece);
}

void ReadFields(TDataCursor& cursor, std::span<std::uint8_t> record) {
    for (std::uint16_t position = 1; position <= cursor.GetFieldCount(); ++position) {
        const TFieldDefinition& field = cursor.GetFieldDefinition(position);
        // Room for any value GetField delivers: the stored bytes, or a BLOB's 4-byte reference.
        std::vector<std::uint8_t> value(std::max<std::size_t>(field.PhysicalSize, 4));
        bool isNull = true;
        cursor.GetField(position, record, isNull, value);
        if (!isNull && IsBlobField(field)) ReadBlob(cursor, position, record);
    }
}

void Walk(TDataCursor& cursor, bool forward) {
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    if (forward) cursor.SetToBegin();
    else cursor.SetToEnd();
    for (int step = 0; step < MaxStepsPerWalk; ++step) {
        const TErrorCode code = forward ? cursor.GetNextRecord(record) : cursor.GetPriorRecord(record);
        if (code != STRATA_NONE) break;
        ReadFields(cursor, record);
    }
}

void WalkInOrder(TDataCursor& cursor, std::uint8_t indexPos) {
    cursor.SetIndexPos(indexPos);
    Walk(cursor, true);
    Walk(cursor, false);
    // A jump into the middle of the order, as a scroll bar makes.
    cursor.SetToRecordNumber(cursor.GetRecordCount() / 2);
    cursor.GetCurrentRecord();
}

// The check of the whole table reports damage instead of raising it.
void VerifyWithoutRaising(TDataTable& table) {
    try {
        VerifyTable(table);
    } catch (const EStrataEngineError& error) {
        throw std::logic_error(std::string("the table check raised: ") + error.what());
    }
}

void ReadThrough(TDataCursor& cursor) {
    VerifyWithoutRaising(*cursor.GetTable());
    cursor.GetActualRecordCount();
    WalkInOrder(cursor, NoIndexPos);
    WalkInOrder(cursor, PrimaryIndexSlot);
    const std::uint8_t indexCount = cursor.GetIndexCount();
    for (std::uint8_t indexPos = 1; indexPos <= indexCount; ++indexPos) WalkInOrder(cursor, indexPos);
    // Last, since a name the lookup cannot find ends the reading.
    for (std::uint8_t slot = 1; slot <= indexCount; ++slot)
        cursor.SetIndexName(cursor.GetTable()->GetIndexFile().GetIndexDefinition(slot).IndexName.Get());
}

}  // namespace

void ReadWholeTable(const std::string& directory, const std::string& name) {
    TDataSession session(false);
    TDataDirectory& dataDirectory = session.OpenDataDirectory("fuzz", directory);
    {
        // Gone before the directory is freed, which it unregisters from.
        TDataCursor cursor(dataDirectory);
        cursor.SetTableName(name);
        cursor.SetReadOnly(true);
        cursor.OpenCursor();
        ReadThrough(cursor);
        cursor.CloseCursor(false);
    }
    session.FreeDataDirectories();
}

}  // namespace strata::fuzzing
