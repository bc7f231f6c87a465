// A table's records and BLOBs appended, rewritten and deleted at random through TDataTable, as
// a cursor does it (the slot, the BLOB buffers read whole at open and written with a new
// signature at the post, the record's BLOB references, FlushAfterWrite), against an
// in-memory model. Flushes, cache drops, closes and reopenings (exclusive or shared, chosen
// at random each time) come in between.
//
// After every reopening and at the end: every slot reads back as the model says (live records
// field by field and byte by byte, deleted ones marked deleted with their BLOBs gone), every
// BLOB byte reads back, the chain of deleted slots is the model's, the files are as long as
// their headers say, and the BLOB file's free chain and the live chains hold every block of
// the file exactly once. In between, random reads (any direction and read-ahead) check single
// records and their BLOBs against the model while the caches hold unwritten changes.
//
// Each scenario has a fixed seed; a failure names it with the step (BRISVEL_MODEL_SEED=n runs
// every scenario with another seed).
#include "engine/blob/BlobBuffer.h"
#include "engine/blob/Block.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldValues.h"
#include "engine/record/RecordCursor.h"
#include "engine/table/DataTable.h"
#include "support/FieldTypes.h"
#include "tests/engine/blob/BlobBlockAudit.h"
#include "tests/engine/record/DataFileFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace strata::testing_table {
namespace {

using TBytes = std::vector<std::uint8_t>;

// The cursor's side: no other session changes the table, and its own read-ahead count is
// whatever the step asks for.
class TModelCursor : public TRecordCursor, public TBlobCursor {
public:
    std::int32_t GetRecordReadAheadCount() const override { return ReadAheadCount; }
    std::int32_t ReadAheadCount = 1;
};

// A BLOB as the model knows it: its contents (regenerated from size and seed) and the
// reference the record holds.
struct TModelBlob {
    std::int64_t Size = 0;
    std::uint64_t Seed = 0;
    TBlobReference Reference;
};

// One slot. Values are indexed by field position (1 ...); each kind uses its own vector.
struct TModelRecord {
    bool Deleted = false;
    std::int32_t RecordID = 0;
    std::vector<std::optional<std::string>> Texts;
    std::vector<std::optional<std::int64_t>> Numbers;
    std::vector<TModelBlob> Blobs;
};

struct TScenario {
    const char* Name;
    std::uint32_t Seed;
    int Steps;
    TTableDefinition Definition;
    // Live records are kept around this many: appends give way to deletes above it.
    std::size_t LiveTarget;
};

// `size` bytes that differ from BLOB to BLOB and from block to block.
TBytes BlobContents(const TModelBlob& blob) {
    TBytes bytes(static_cast<std::size_t>(blob.Size));
    std::uint64_t state = blob.Seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    std::uint8_t* out = bytes.data();
    for (std::size_t left = bytes.size(); left > 0;) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const std::size_t count = std::min<std::size_t>(left, sizeof state);
        std::memcpy(out, &state, count);  // the byte order does not matter: both sides make them so
        out += count;
        left -= count;
    }
    return bytes;
}

TTableDefinition AddressBook() {
    TTableDefinition definition;
    definition.FieldDefinitions = FriendsDefinitions();
    return definition;
}

// A keyed table with two BLOBs (a memo and a picture) among strings, with a primary index, so
// that deleted slots are reused. The index itself is not kept here (keys are the cursor's
// work): only its presence matters, and the ID values need not be unique.
TTableDefinition KeyedWithTwoBlobs(bool encrypted, std::uint16_t blobBlockSize) {
    TTableDefinition definition;
    definition.Encrypted = encrypted;
    definition.Password = encrypted ? "model" : "";
    definition.BlobBlockSize = blobBlockSize;
    definition.FieldDefinitions = Prepared({
        EncodeFieldDefinition("ID", ftInteger, 0),
        EncodeFieldDefinition("Name", ftString, 30),
        EncodeFieldDefinition("Notes", ftMemo, 0),
        EncodeFieldDefinition("City", ftString, 20),
        EncodeFieldDefinition("Picture", ftGraphic, 0),
        EncodeFieldDefinition("Remark", ftString, 60),
    });
    TIndexDefinition& primary = definition.IndexDefinitions[PrimaryIndexSlot];
    primary.KeyFieldCount = 1;
    primary.KeyFields[0] = 1;
    primary.KeySize = static_cast<std::uint16_t>(GetIndexedSize(definition.FieldDefinitions[0]) + 1);
    primary.Unique = 1;
    return definition;
}

// gtest names a failing case by its scenario, not by the bytes of its definition.
void PrintTo(const TScenario& scenario, std::ostream* out) { *out << scenario.Name; }

std::vector<TScenario> Scenarios() {
    return {
        {"AddressBook", 20'240'611, 10'000, AddressBook(), 160},
        {"KeyedTwoBlobs", 20'240'612, 10'000, KeyedWithTwoBlobs(false, 512), 160},
        {"EncryptedLargeBlocks", 20'240'613, 6'000, KeyedWithTwoBlobs(true, 4096), 120},
    };
}

class TableModelTest : public DataFileTest, public ::testing::WithParamInterface<TScenario> {
protected:
    void SetUp() override {
        const TScenario& scenario = GetParam();
        seed = scenario.Seed;
        if (const char* given = std::getenv("BRISVEL_MODEL_SEED")) seed = static_cast<std::uint32_t>(std::stoul(given));
        random.seed(seed);
        table = std::make_unique<TDataTable>(settings, dir.Path(), "model");
        table->SetExclusive(true);
        table->CreateTable(scenario.Definition);
        table->CloseTable(false);
        Open(true);
        for (std::uint16_t position = 1; position <= table->GetDataFile().GetFieldCount(); ++position) {
            TFieldDefinition definition;
            ASSERT_TRUE(table->GetDataFile().GetFieldDefinitionByPos(position, definition));
            fields.push_back(definition);
        }
        hasPrimaryIndex = scenario.Definition.IndexDefinitions[PrimaryIndexSlot].KeyFieldCount > 0;
    }

    void TearDown() override { table.reset(); }

    // --- Where a failure happened ---

    std::string Where() const {
        std::ostringstream where;
        where << GetParam().Name << ": seed " << seed << " (BRISVEL_MODEL_SEED), step " << step << ", " << operation
              << (exclusive ? ", table open exclusively" : ", table open shared");
        return where.str();
    }

    // --- Random values ---

    std::uint32_t Below(std::uint32_t bound) { return bound == 0 ? 0 : static_cast<std::uint32_t>(random() % bound); }
    bool Chance(int percent) { return static_cast<int>(Below(100)) < percent; }

    // Mostly small, now and then up to 300 KB; almost a third are empty.
    std::int64_t BlobSize() {
        const std::uint32_t kind = Below(1000);
        if (kind < 300) return 0;
        if (kind < 720) return 1 + Below(2'000);
        if (kind < 950) return 1 + Below(20'000);
        if (kind < 990) return 1 + Below(100'000);
        return 100'000 + Below(200'001);
    }

    // Letters and blanks, at most the field's size, sometimes with trailing blanks (which the
    // table drops) or blanks only (stored as null).
    std::string Text(const TFieldDefinition& definition) {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-@";
        std::string text(Below(definition.Size + 1u), ' ');
        for (char& c : text) c = letters[Below(sizeof letters - 1)];
        if (Chance(10)) text.append(Below(4) + 1, ' ');
        if (text.size() > definition.Size) text.resize(definition.Size);
        return text;
    }

    static std::optional<std::string> StoredText(std::string text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (text.empty()) return std::nullopt;
        return text;
    }

    std::optional<std::int64_t> Number(const TFieldDefinition& definition) {
        if (Chance(15)) return std::nullopt;
        if (definition.DataType == dtDate) return 693'594 + Below(60'000);
        return static_cast<std::int64_t>(Below(2'000'000'000u)) - 1'000'000'000;
    }

    bool IsText(const TFieldDefinition& definition) const { return definition.DataType == dtString; }
    bool IsBlob(const TFieldDefinition& definition) const { return definition.DataType == dtBlob; }

    // --- The table ---

    void Open(bool exclusive) {
        table = std::make_unique<TDataTable>(settings, dir.Path(), "model");
        table->SetExclusive(exclusive);
        table->OpenTable();
        table->GetDataFile().CheckHeader();
        table->GetBlobFile().CheckHeader();
        this->exclusive = exclusive;
    }

    std::int64_t DiskSize(std::string_view extension) const {
        return static_cast<std::int64_t>(std::filesystem::file_size(GetTableFilePath(dir.Path(), "model", extension)));
    }

    // The record image the model says slot `model` holds (field bytes from offset 9 on).
    TBytes Image(const TModelRecord& model) const {
        TBytes image(table->GetDataFile().GetRecordSize(), 0);
        const std::uint16_t languageID = table->GetDataFile().GetLanguageID();
        const std::uint16_t sortID = table->GetDataFile().GetSortID();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const TFieldDefinition& definition = fields[i];
            const std::size_t position = i + 1;
            if (IsText(definition)) {
                if (model.Texts[position]) PutStringValue(image, definition, languageID, sortID, *model.Texts[position]);
            } else if (IsBlob(definition)) {
                PutBlobReference(image, definition, model.Blobs[position].Reference);
            } else if (model.Numbers[position]) {
                PutIntegerValue(image, definition, *model.Numbers[position]);
            }
        }
        return image;
    }

    TModelRecord NewModelRecord() {
        TModelRecord model;
        model.Texts.resize(fields.size() + 1);
        model.Numbers.resize(fields.size() + 1);
        model.Blobs.resize(fields.size() + 1);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const TFieldDefinition& definition = fields[i];
            if (IsText(definition)) model.Texts[i + 1] = StoredText(Text(definition));
            else if (!IsBlob(definition)) model.Numbers[i + 1] = Number(definition);
        }
        return model;
    }

    // Writes the BLOB of field `position` of record `recordNumber` with new contents of `size`
    // bytes as the cursor's post does: the buffer read whole at open, truncated and refilled,
    // and when that changed it, a new signature and the write. Whether it wrote.
    bool PostBlob(std::int32_t recordNumber, std::size_t position, TModelBlob& blob, std::int64_t size) {
        TBlobBuffer buffer(table->GetBlobFile(), cursor, recordNumber, static_cast<std::uint16_t>(position),
                           blob.Reference.FirstBlockNumber, blob.Reference.BlobSignature);
        buffer.Open();
        if (blob.Reference.FirstBlockNumber != 0) {
            buffer.Read();
            EXPECT_TRUE(buffer.GetBuffer() == BlobContents(blob)) << Where() << ": BLOB of field " << position
                                                                  << " before its rewrite";
        }
        const std::uint64_t seed = ++blobSeeds;
        buffer.SetSize(0);
        buffer.SetSize(size);
        TModelBlob changed{.Size = size, .Seed = seed, .Reference = blob.Reference};
        const TBytes contents = BlobContents(changed);
        std::copy(contents.begin(), contents.end(), buffer.GetBuffer().begin());
        if (!buffer.GetModified()) return false;
        buffer.SetBlobSignature(table->GetDataFile().GetNextFreeBlobSignature());
        buffer.Write();
        changed.Reference = {buffer.GetFirstBlockNumber(), buffer.GetBlobSignature()};
        EXPECT_EQ(changed.Reference.FirstBlockNumber == 0, size == 0) << Where();
        blob = changed;
        return true;
    }

    // --- The operations ---

    void Append() {
        operation = "append";
        ++counts.Appends;
        TModelRecord model = NewModelRecord();
        TPinnedRecord slot;
        ASSERT_TRUE(table->GetNextFreeRecord(cursor, slot)) << Where();
        const std::int32_t recordNumber = slot->GetRecordNumber();
        const std::int32_t expectedNumber = hasPrimaryIndex && !freeChain.empty()
                                                ? freeChain.back()
                                                : static_cast<std::int32_t>(slots.size()) + 1;
        ASSERT_EQ(recordNumber, expectedNumber) << Where();
        slot->Initialize(true);
        model.RecordID = slot->GetRecordID();
        ASSERT_EQ(model.RecordID, ++lastRecordID) << Where();
        bool blobsChanged = false;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (IsBlob(fields[i])) blobsChanged = PostBlob(recordNumber, i + 1, model.Blobs[i + 1], BlobSize()) || blobsChanged;
        slot->CopyRecordBuffer(Image(model));
        slot.Release();
        table->FlushAfterWrite(blobsChanged);
        if (recordNumber == static_cast<std::int32_t>(slots.size()) + 1) {
            slots.push_back(std::move(model));
        } else {
            freeChain.pop_back();
            slots[recordNumber - 1] = std::move(model);
        }
        live.push_back(recordNumber);
    }

    // The stored record of a live slot, copied as the cursor's current record.
    TBytes CurrentRecord(std::int32_t recordNumber) {
        TPinnedRecord record;
        EXPECT_TRUE(table->GetRecord(cursor, recordNumber, record, true, false, false)) << Where();
        if (!record) return {};
        const std::span<const std::uint8_t> bytes = record->GetRecordBufferPtr();
        return TBytes(bytes.begin(), bytes.end());
    }

    void Rewrite() {
        operation = "rewrite";
        ++counts.Rewrites;
        const std::int32_t recordNumber = live[Below(static_cast<std::uint32_t>(live.size()))];
        TModelRecord model = slots[recordNumber - 1];
        ASSERT_NO_FATAL_FAILURE(CheckRecordBytes(recordNumber, CurrentRecord(recordNumber), model));
        bool blobsChanged = false;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::size_t position = i + 1;
            if (!Chance(50)) continue;
            if (IsText(fields[i])) model.Texts[position] = StoredText(Text(fields[i]));
            else if (IsBlob(fields[i])) blobsChanged = PostBlob(recordNumber, position, model.Blobs[position], BlobSize()) || blobsChanged;
            else model.Numbers[position] = Number(fields[i]);
        }
        TPinnedRecord stored;
        ASSERT_TRUE(table->GetRecord(cursor, recordNumber, stored, true, false, false)) << Where();
        stored->CopyRecordBuffer(Image(model));
        stored.Release();
        table->FlushAfterWrite(blobsChanged);
        slots[recordNumber - 1] = std::move(model);
    }

    void Delete() {
        operation = "delete";
        ++counts.Deletes;
        const std::size_t index = Below(static_cast<std::uint32_t>(live.size()));
        const std::int32_t recordNumber = live[index];
        TModelRecord model = slots[recordNumber - 1];
        ASSERT_NO_FATAL_FAILURE(CheckRecordBytes(recordNumber, CurrentRecord(recordNumber), model));
        // Every BLOB emptied: its blocks freed, a new signature in the record.
        bool blobsChanged = false;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (IsBlob(fields[i])) blobsChanged = PostBlob(recordNumber, i + 1, model.Blobs[i + 1], 0) || blobsChanged;
        TPinnedRecord stored;
        ASSERT_TRUE(table->GetRecord(cursor, recordNumber, stored, true, false, false)) << Where();
        table->SetNextFreeRecord(*stored);
        stored->CopyRecordBuffer(Image(model));
        stored.Release();
        table->FlushAfterWrite(blobsChanged);
        model.Deleted = true;
        slots[recordNumber - 1] = std::move(model);
        live[index] = live.back();
        live.pop_back();
        freeChain.push_back(recordNumber);
    }

    // One slot fetched as a cursor might (either direction, any read-ahead), and sometimes its
    // BLOBs, checked against the model.
    void ReadOne() {
        operation = "read";
        ++counts.Reads;
        if (slots.empty()) return;
        const std::int32_t recordNumber = static_cast<std::int32_t>(Below(static_cast<std::uint32_t>(slots.size()))) + 1;
        cursor.ReadAheadCount = static_cast<std::int32_t>(Below(40)) + 1;
        TPinnedRecord record;
        ASSERT_TRUE(table->GetRecord(cursor, recordNumber, record, Chance(70), Chance(40), Chance(60))) << Where();
        const std::span<const std::uint8_t> bytes = record->GetRecordBufferPtr();
        const TBytes copy(bytes.begin(), bytes.end());
        record.Release();
        ASSERT_NO_FATAL_FAILURE(CheckRecordBytes(recordNumber, copy, slots[recordNumber - 1]));
        if (Chance(50)) {
            ASSERT_NO_FATAL_FAILURE(CheckBlobs(recordNumber, slots[recordNumber - 1]));
        }
    }

    void Flush() {
        operation = "flush";
        ++counts.Flushes;
        table->FlushBuffers(Chance(50), Chance(20), Chance(20), Chance(20), false);
    }

    // Everything written, then dropped from the caches and the headers read again.
    void FlushAndDrop() {
        operation = "flush and drop the caches";
        ++counts.Flushes;
        table->FlushBuffers(false, false, false, false, false);
        table->FreeBuffers(Chance(50), true);
    }

    // Closed (or, after a flush, dropped without closing), then opened exclusive or shared.
    void Reopen() {
        operation = "reopen";
        if (Chance(25)) {
            table->FlushBuffers(false, false, false, false, false);
            table.reset();  // closes without writing: everything is on disk already
        } else {
            table->CloseTable(false);
        }
        Open(Chance(50));
        ++counts.Reopenings;
        ASSERT_NO_FATAL_FAILURE(CheckEverything());
    }

    // --- The checks ---

    void CheckRecordBytes(std::int32_t recordNumber, const TBytes& bytes, const TModelRecord& model) {
        ASSERT_EQ(bytes.size(), table->GetDataFile().GetRecordSize()) << Where() << ", record " << recordNumber;
        const std::span<const std::uint8_t> record(bytes);
        ASSERT_EQ(bytes[0] != 0, model.Deleted) << Where() << ", record " << recordNumber << " deleted flag";
        ASSERT_EQ(LoadLE(std::string(bytes.begin(), bytes.begin() + 9), 5, 4),
                  static_cast<std::uint32_t>(model.RecordID))
            << Where() << ", record " << recordNumber << " ID";
        if (!model.Deleted) {
            ASSERT_EQ(LoadLE(std::string(bytes.begin(), bytes.begin() + 9), 1, 4),
                      static_cast<std::uint32_t>(recordNumber))
                << Where() << ", record " << recordNumber << " number";
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const TFieldDefinition& definition = fields[i];
            const std::size_t position = i + 1;
            if (IsText(definition)) {
                ASSERT_EQ(GetStringValue(record, definition), model.Texts[position])
                    << Where() << ", record " << recordNumber << " field " << position;
            } else if (IsBlob(definition)) {
                ASSERT_EQ(GetBlobReference(record, definition), model.Blobs[position].Reference)
                    << Where() << ", record " << recordNumber << " field " << position;
                ASSERT_EQ(GetFieldHasValue(record, definition), model.Blobs[position].Reference.FirstBlockNumber != 0)
                    << Where() << ", record " << recordNumber << " field " << position;
            } else {
                ASSERT_EQ(GetIntegerValue(record, definition), model.Numbers[position])
                    << Where() << ", record " << recordNumber << " field " << position;
            }
        }
        const TBytes image = Image(model);
        ASSERT_TRUE(std::equal(image.begin() + RecordHeaderSize, image.end(), bytes.begin() + RecordHeaderSize))
            << Where() << ", record " << recordNumber << ": field bytes differ";
    }

    void CheckBlobs(std::int32_t recordNumber, const TModelRecord& model) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!IsBlob(fields[i])) continue;
            const TModelBlob& blob = model.Blobs[i + 1];
            if (model.Deleted) {
                ASSERT_EQ(blob.Reference.FirstBlockNumber, 0) << Where();
                continue;
            }
            TBlobBuffer buffer(table->GetBlobFile(), cursor, recordNumber, static_cast<std::uint16_t>(i + 1),
                               blob.Reference.FirstBlockNumber, blob.Reference.BlobSignature);
            buffer.Open();
            ASSERT_EQ(buffer.GetSize(), blob.Size) << Where() << ", record " << recordNumber << " field " << i + 1;
            buffer.Read();
            ASSERT_TRUE(buffer.GetBuffer() == BlobContents(blob))
                << Where() << ", record " << recordNumber << " field " << i + 1 << ": BLOB bytes differ";
        }
    }

    // Every slot in physical order with the cache's read-ahead, every BLOB, the chain of
    // deleted slots, the files' lengths and every block of the BLOB file.
    void CheckEverything() {
        const std::string kept = operation;
        operation = kept + ", full check";
        TDataFile& dataFile = table->GetDataFile();
        TBlobFile& blobFile = table->GetBlobFile();
        ASSERT_NO_THROW(table->CheckInvariants()) << Where();
        ASSERT_EQ(table->GetPhysicalRecordsUsed(), static_cast<std::int32_t>(slots.size())) << Where();
        ASSERT_EQ(dataFile.GetLastRecordID(), lastRecordID) << Where();
        if (!table->GetWrittenSinceOpen()) {
            ASSERT_EQ(DiskSize(DataFileExtension), dataFile.GetFileSize()) << Where();
            ASSERT_EQ(DiskSize(BlobFileExtension), blobFile.GetFileSize()) << Where();
        }
        for (std::int32_t n = 1; n <= static_cast<std::int32_t>(slots.size()); ++n) {
            TPinnedRecord record;
            ASSERT_TRUE(table->GetRecord(cursor, n, record, true, false, true)) << Where();
            const std::span<const std::uint8_t> bytes = record->GetRecordBufferPtr();
            const TBytes copy(bytes.begin(), bytes.end());
            record.Release();
            ASSERT_NO_FATAL_FAILURE(CheckRecordBytes(n, copy, slots[n - 1]));
            ASSERT_NO_FATAL_FAILURE(CheckBlobs(n, slots[n - 1]));
        }
        // The chain of deleted slots: newest first, only in a table that reuses them.
        if (hasPrimaryIndex) {
            std::vector<std::int32_t> chain;
            for (std::int32_t n = table->GetNextFreeRecordNumber(); n != dataFile.GetPhysicalRecordsUsed() + 1 && n != 0;) {
                ASSERT_LE(chain.size(), slots.size()) << Where() << ": the chain of deleted slots loops";
                chain.push_back(n);
                TPinnedRecord record;
                ASSERT_TRUE(table->GetRecord(cursor, n, record, true, false, false)) << Where();
                n = record->GetNextFreeRecord();
            }
            ASSERT_EQ(chain, std::vector<std::int32_t>(freeChain.rbegin(), freeChain.rend())) << Where();
        }
        // Every block exactly once: in the free chain or in one live BLOB's chain.
        std::vector<testing_blob::TLiveBlob> blobs;
        for (std::int32_t n : live) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (!IsBlob(fields[i])) continue;
                const TModelBlob& blob = slots[n - 1].Blobs[i + 1];
                blobs.push_back({blob.Reference.FirstBlockNumber, blob.Reference.BlobSignature, blob.Size});
            }
        }
        ASSERT_NO_FATAL_FAILURE(testing_blob::AuditBlobBlocks(blobFile, cursor, blobs, Where()));
        ASSERT_NO_THROW(table->CheckInvariants()) << Where();
        operation = kept;
    }

    // --- The run ---

    void Run() {
        const TScenario& scenario = GetParam();
        for (step = 0; step < scenario.Steps; ++step) {
            const std::uint32_t roll = Below(100);
            try {
                if (live.empty() || roll < 30) {
                    if (live.size() >= scenario.LiveTarget && Chance(70)) {
                        ASSERT_NO_FATAL_FAILURE(Delete());
                    } else {
                        ASSERT_NO_FATAL_FAILURE(Append());
                    }
                } else if (roll < 60) {
                    ASSERT_NO_FATAL_FAILURE(Rewrite());
                } else if (roll < 77) {
                    if (live.size() < scenario.LiveTarget / 4) {
                        ASSERT_NO_FATAL_FAILURE(Append());
                    } else {
                        ASSERT_NO_FATAL_FAILURE(Delete());
                    }
                } else if (roll < 95) {
                    ASSERT_NO_FATAL_FAILURE(ReadOne());
                } else if (roll < 97) {
                    Flush();
                } else if (roll < 98) {
                    FlushAndDrop();
                } else if (Below(3) == 0) {
                    ASSERT_NO_FATAL_FAILURE(Reopen());
                }
                if (step % 250 == 0) {
                    operation = "invariants";
                    ASSERT_NO_THROW(table->CheckInvariants()) << Where();
                }
            } catch (const std::exception& error) {
                FAIL() << Where() << ": " << error.what();
            }
        }
        operation = "final close";
        try {
            table->CloseTable(false);
            Open(Chance(50));
            ASSERT_NO_FATAL_FAILURE(CheckEverything());
        } catch (const std::exception& error) {
            FAIL() << Where() << ": " << error.what();
        }
        std::size_t freeBlocks = 0;
        for (std::int32_t n = table->GetBlobFile().GetHeader().NextFreeBlockNumber; n != 0; ++freeBlocks) {
            TPinnedBlock block = table->GetBlobFile().FetchBlock(cursor, n);
            n = block->GetNextBlockNumber();
        }
        std::printf("[ model    ] %s: %d appends, %d rewrites, %d deletes, %d reads, %d flushes, %d reopenings; "
                    "%zu slots (%zu live), %d blocks (%zu free)\n",
                    scenario.Name, counts.Appends, counts.Rewrites, counts.Deletes, counts.Reads, counts.Flushes,
                    counts.Reopenings, slots.size(), live.size(), table->GetBlobFile().GetPhysicalBlocksUsed(),
                    freeBlocks);
        // The run covered what it is meant to.
        EXPECT_GT(counts.Reopenings, 10);
        EXPECT_GT(counts.Deletes, scenario.Steps / 10);
        EXPECT_GT(table->GetBlobFile().GetFileSize(), 1'000'000);
        if (hasPrimaryIndex) {
            EXPECT_LT(slots.size(), static_cast<std::size_t>(scenario.Steps) / 5);
        }
    }

    TSessionSettings settings;
    std::unique_ptr<TDataTable> table;
    TModelCursor cursor;
    std::vector<TFieldDefinition> fields;  // by position - 1
    bool hasPrimaryIndex = false;
    bool exclusive = true;  // how the table is open now

    std::uint32_t seed = 0;
    std::mt19937 random;
    int step = 0;
    std::string operation = "set-up";
    struct {
        int Appends = 0, Rewrites = 0, Deletes = 0, Reads = 0, Flushes = 0, Reopenings = 0;
    } counts;

    std::vector<TModelRecord> slots;       // slot n at n - 1
    std::vector<std::int32_t> live;        // live slot numbers, in no order
    std::vector<std::int32_t> freeChain;   // deleted slots, the chain's head last
    std::int32_t lastRecordID = 0;
    std::uint64_t blobSeeds = 0;
};

TEST_P(TableModelTest, RandomAppendsRewritesAndDeletesMatchTheModel) { Run(); }

INSTANTIATE_TEST_SUITE_P(Tables, TableModelTest, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<TScenario>& info) { return info.param.Name; });

}  // namespace
}  // namespace strata::testing_table
