/*
 * Runs each comparison workload through the engine's table cursor, in one session and data
 * directory that TStrataSide opens when it is built. OpenTable makes a fresh cursor in physical
 * order and sizes two buffers from it: Record, which every read and write goes through, and Value,
 * which receives single fields. FindNicks switches to the Nick index and back, FilterNickRange
 * switches a filter on for one walk through TScopedFilter, and Modify and Delete reach records by
 * physical number through bookmarks. Found records are reported by physical record number, with 0
 * where nothing was found.
 */
#include "bench/compare/StrataSide.h"

#include "engine/cursor/DataCursor.h"
#include "engine/format/TableFileNames.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "engine/table/DataTable.h"
#include "schema/FriendsTable.h"
#include "support/SupportFunctions.h"

#include "bench/CursorFriends.h"
#include "bench/compare/CompareData.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace strata::compare {
namespace {

using benchmarks::Bytes;
using benchmarks::DateField;
using benchmarks::FriendsFieldCount;
using benchmarks::NickField;
using benchmarks::PhotoField;

// The same index name the SQLite side gives its Nick index.
constexpr const char* NickIndexName = "ByNick";
constexpr std::uint16_t FamilyField = 4;

// Raises std::runtime_error with the text prefixed by "Strata: ".
void Check(bool holds, const std::string& what) {
    if (!holds) throw std::runtime_error("Strata: " + what);
}

// A filter text switched on for the scope, dropped on every path.
class TScopedFilter {
public:
    TScopedFilter(TDataCursor& cursor, const std::string& text, const TFilterOptions& options)
        : Cursor(cursor), Handle(cursor.AddFilter(text, options)) {
        // If activation fails, the handle is dropped before the exception goes on, so no inactive
        // filter stays on the cursor.
        try {
            Cursor.ActivateFilter(Handle);
        } catch (...) {
            Cursor.DropFilter(Handle);
            throw;
        }
    }
    TScopedFilter(const TScopedFilter&) = delete;
    TScopedFilter& operator=(const TScopedFilter&) = delete;
    // Dropping the filter when the scope ends leaves the cursor walking unfiltered again.
    ~TScopedFilter() { Cursor.DropFilter(Handle); }

private:
    TDataCursor& Cursor;
    TFilterHandle Handle;
};

class TStrataSide final : public TCompareSide {
public:
    explicit TStrataSide(const std::string& directory)
        : Path(directory), Directory(Session.OpenDataDirectory("BENCH", directory)) {}
    // Closes the cursor first; members then go in reverse order, so Session outlives Cursor and
    // Support outlives Session.
    ~TStrataSide() override { CloseTable(); }

    const char* Name() const override { return "Strata"; }

    void CreateTable(const std::string& table, bool indexed) override {
        TTableDefinition definition;
        if (indexed) {
            definition = benchmarks::IndexedFriendsDefinition(NickIndexName);
        } else {
            definition.FieldDefinitions = schema::FriendsFieldDefinitions();
            definition.BlobBlockSize = 512;  // the address book's
        }
        TDataTable* created = nullptr;
        // CreateDataTable answers 0 on success and hands the new table back through created, which
        // is closed at once so the cursor can open it by name.
        Check(Directory.CreateDataTable(table, definition, false, false, created) == 0, "cannot create " + table);
        Check(Directory.CloseDataTable(created, false, false, false) == 0, "cannot close " + table);
        // Opened exclusive, as the SQLite side creates its table in exclusive mode.
        OpenTable(table, true);
    }

    void OpenTable(const std::string& table, bool exclusive) override {
        // Any open cursor is closed first, so at most one exists.
        CloseTable();
        Cursor = std::make_unique<TDataCursor>(Directory);
        Cursor->SetTableName(table);
        Cursor->SetExclusive(exclusive);
        Cursor->OpenCursor();
        // Physical order until a workload selects an index.
        Cursor->SetIndexPos(NoIndexPos);
        Record.assign(Cursor->GetRecordSize(), 0);
        // Room for the largest field value and a terminating zero.
        std::size_t largest = 0;
        for (const TFieldDefinition& field : Cursor->GetFieldDefinitions())
            largest = std::max<std::size_t>(largest, field.PhysicalSize);
        Value.assign(largest + 1, 0);
    }

    void CloseTable() override {
        if (!Cursor) return;
        Cursor->CloseCursor(false);
        Cursor.reset();
    }

    void DropCaches() override { Cursor->GetTable()->FreeBuffers(true, false); }

    std::int64_t RecordCount() override { return Cursor->GetActualRecordCount(); }

    std::int64_t BytesOnDisk(const std::string& table) const override {
        std::int64_t bytes = 0;
        // A file that does not exist adds nothing, so the sum covers whichever of the data, index
        // and blob files the table has.
        for (const std::string_view extension : {DataFileExtension, IndexFileExtension, BlobFileExtension}) {
            const std::filesystem::path file = GetTableFilePath(Path, table, extension);
            if (std::filesystem::exists(file)) bytes += static_cast<std::int64_t>(std::filesystem::file_size(file));
        }
        return bytes;
    }

    void Append(std::span<const TFriend> friends) override {
        for (const TFriend& entry : friends) {
            // InitRecord clears what the previous entry left in Record; no transaction wraps the
            // loop.
            Cursor->InitRecord(Record);
            benchmarks::PutFriendFields(*Cursor, Record, entry);
            Cursor->AppendRecord(Record, false);
        }
    }

    TScanSums FullScan() override {
        TScanSums sums;
        // Any result other than STRATA_NONE ends the walk.
        Cursor->SetToBegin();
        while (Cursor->GetNextRecord(Record) == STRATA_NONE) AddRecord(sums);
        return sums;
    }

    std::vector<std::int32_t> FindNicks(const std::vector<std::string>& nicks) override {
        Cursor->SetIndexName(NickIndexName);
        std::vector<std::int32_t> found;
        found.reserve(nicks.size());
        // A record-sized key buffer holding only Nick; ClearRecord empties it for each nick so
        // nothing of the previous one remains.
        std::vector<std::uint8_t> key(Cursor->GetRecordSize());
        for (const std::string& nick : nicks) {
            Cursor->ClearRecord(key);
            Cursor->PutField(NickField, key, false, false, Bytes(nick));
            // On a hit the cursor stands on the record found, read into Record, and its physical
            // number is kept; a miss gives 0.
            found.push_back(Cursor->Find(false, key, 0, false, 0, Record) ? Cursor->GetPhysicalRecordNumber() : 0);
        }
        // Back to physical order so the workloads after this one do not walk the Nick index.
        Cursor->SetIndexPos(NoIndexPos);
        return found;
    }

    // As the address book's search window asks: a locate of the prefix as typed, in physical
    // order; no index covers Family, so the cursor locates through a temporary filter.
    std::vector<std::int32_t> SearchFamilies(const std::vector<TSearchPrefix>& prefixes) override {
        const TLocateOptions options{.CaseInsensitive = true, .PartialKey = true};
        std::vector<std::int32_t> found;
        for (const TSearchPrefix& prefix : prefixes) {
            // The prefix as typed, not upper-cased: CaseInsensitive in the options does the
            // folding.
            const TLocateField family{FamilyField, prefix.Typed};
            // {&family, 1} passes the single field as a span of one.
            found.push_back(Cursor->Locate({&family, 1}, options) ? Cursor->GetPhysicalRecordNumber() : 0);
        }
        return found;
    }

    // The filter text a user would type, walked in physical order. Indexed: Nick upper-cased,
    // which compares without regard to case, the Nick index's own rule, so the index answers it
    // and no record is read to evaluate it (the filter's case option covers equalities only).
    // Otherwise case counts, which that index cannot answer: every live record is read and
    // compared (the generator's Cyrillic nicknames all begin in upper case, so the answer is
    // the same).
    std::vector<std::int32_t> FilterNickRange(const TNickRange& range, bool indexed) override {
        const std::string field = indexed ? "UPPER(Nick)" : "Nick";
        // With From "A" and To "B", indexed: UPPER(Nick) >= 'A' AND UPPER(Nick) < 'B', a half-open
        // range.
        const std::string text = field + " >= '" + range.From + "' AND " + field + " < '" + range.To + "'";
        // The filter's record-read counter is sampled before and after activation, so reads counts
        // what setting up the filter read.
        const std::int64_t readsBefore = Cursor->GetFilterRecordReads();
        const TScopedFilter filter(*Cursor, text, TFilterOptions{});
        const std::int64_t reads = Cursor->GetFilterRecordReads() - readsBefore;
        // Guards each case's premise: indexed must read no record, unindexed at least every live
        // record.
        Check(indexed ? reads == 0 : reads >= Cursor->GetActualRecordCount(),
              "the Nick range filter read " + std::to_string(reads) + " records " +
                  (indexed ? "though the index answers it" : "though it is evaluated record by record"));
        std::vector<std::int32_t> found;
        // Walks with the filter active; it is dropped when the method returns, after the list is
        // built.
        Cursor->SetToBegin();
        while (Cursor->GetNextRecord(Record) == STRATA_NONE) found.push_back(Cursor->GetPhysicalRecordNumber());
        return found;
    }

    TBirthdays BirthdayWalk(unsigned month, unsigned day) override {
        TBirthdays birthdays;
        Cursor->SetToBegin();
        while (Cursor->GetNextRecord(Record) == STRATA_NONE) {
            bool isNull = true;
            std::int32_t dayNumber = 0;
            // The day number is read straight into a 4-byte integer; a NULL DR leaves isNull set
            // and maps through MonthDayOfNullDate.
            Cursor->GetField(DateField, Record, isNull,
                             {reinterpret_cast<std::uint8_t*>(&dayNumber), sizeof dayNumber});
            const TMonthDay date = isNull ? MonthDayOfNullDate() : MonthDayOf(dayNumber);
            if (date.Month == month && date.Day == day) {
                birthdays.Records.push_back(Cursor->GetPhysicalRecordNumber());
                // Counts Nick's length as ReadText measures it, up to the first zero.
                birthdays.NickBytes += static_cast<std::int64_t>(ReadText(NickField));
            }
        }
        return birthdays;
    }

    void Modify(const std::vector<std::int32_t>& records) override {
        for (const std::int32_t number : records) {
            StandOn(number);
            // The record is read with GetCurrentRecord(Record, true) before its fields change;
            // only email and phone are replaced.
            Check(Cursor->GetCurrentRecord(Record, true) == STRATA_NONE, "edit start of " + std::to_string(number));
            Cursor->PutField(EmailField, Record, false, false, Bytes(ModifiedEmail(number)));
            Cursor->PutField(PhoneField, Record, false, false, Bytes(ModifiedPhone(number)));
            Cursor->ModifyRecord(Record, true, false);
        }
    }

    void Delete(const std::vector<std::int32_t>& records) override {
        for (const std::int32_t number : records) {
            StandOn(number);
            // Read into Record, which DeleteRecord is then given.
            Check(Cursor->GetCurrentRecord(Record) == STRATA_NONE, "read of " + std::to_string(number));
            Cursor->DeleteRecord(Record, false);
        }
    }

    void AppendWithPhotos(std::span<const TFriend> friends, std::vector<std::uint8_t> photo) override {
        for (std::size_t i = 0; i < friends.size(); ++i) {
            Cursor->InitRecord(Record);
            benchmarks::PutFriendFields(*Cursor, Record, friends[i]);
            // Stamped with the position in this call, as on the SQLite side, so both store the
            // same photos.
            StampPhoto(photo, static_cast<std::int32_t>(i));
            // The photo blob is opened for writing and filled from offset 0 before the record is
            // appended.
            Check(Cursor->OpenBlob(PhotoField, Record, false, bmReadWrite, false) == STRATA_NONE, "OpenBlob to write");
            Check(Cursor->PutBlob(PhotoField, Record, false, photo, 0) == STRATA_NONE, "PutBlob");
            Cursor->AppendRecord(Record, false);
        }
    }

    std::int32_t ReadPhotos(std::vector<std::uint8_t> expected) override {
        // Sized to the expected photo, since GetBlob copies into the caller's buffer.
        std::vector<std::uint8_t> photo(expected.size());
        std::int32_t read = 0;
        Cursor->SetToBegin();
        while (Cursor->GetNextRecord(Record) == STRATA_NONE) {
            std::uint32_t size = 0;
            std::uint32_t bytesRead = 0;
            Check(Cursor->OpenBlob(PhotoField, Record, false, bmRead, false) == STRATA_NONE, "OpenBlob to read");
            // The size must match before reading, bytesRead must then equal it, and FreeBlob
            // releases the blob before the next record.
            Check(Cursor->GetBlobSize(PhotoField, Record, false, size) == STRATA_NONE && size == photo.size(),
                  "photo " + std::to_string(read) + " is " + std::to_string(size) + " bytes");
            Check(Cursor->GetBlob(PhotoField, Record, false, bytesRead, photo, 0) == STRATA_NONE && bytesRead == size,
                  "GetBlob");
            Check(Cursor->FreeBlob(PhotoField, Record, false, false) == STRATA_NONE, "FreeBlob");
            // expected is a copy, restamped with the count so far: the nth record must hold the
            // photo stamped with n.
            StampPhoto(expected, read);
            Check(photo == expected, "photo " + std::to_string(read) + " reads back other bytes than were written");
            ++read;
        }
        return read;
    }

    TScanSums OpenAndReadFirst(const std::string& table, int count) override {
        // A shared open of its own; the walk stops at count records or the table's end, and the
        // table is closed again before returning.
        OpenTable(table, false);
        TScanSums sums;
        while (sums.Records < count && Cursor->GetNextRecord(Record) == STRATA_NONE) AddRecord(sums);
        CloseTable();
        return sums;
    }

private:
    // The field's text into Value, zero-terminated; its length.
    std::size_t ReadText(std::uint16_t field) {
        bool isNull = true;
        // Reads into the first PhysicalSize bytes of Value; the extra byte past the largest field
        // stays zero.
        const std::size_t size = Cursor->GetFieldDefinition(field).PhysicalSize;
        Cursor->GetField(field, Record, isNull, std::span(Value).first(size));
        // strnlen is bounded by the field's size, so a value filling the whole field without a
        // zero counts its full width; NULL counts 0.
        return isNull ? 0 : ::strnlen(reinterpret_cast<const char*>(Value.data()), size);
    }

    // Every field of the record just read.
    void AddRecord(TScanSums& sums) {
        ++sums.Records;
        for (std::uint16_t field = 1; field <= FriendsFieldCount; ++field) {
            bool isNull = true;
            const std::size_t size = Cursor->GetFieldDefinition(field).PhysicalSize;
            Cursor->GetField(field, Record, isNull, std::span(Value).first(size));
            if (isNull) {
                ++sums.NullFields;
            } else if (field == DateField) {
                std::int32_t dayNumber = 0;
                // memcpy rather than a cast, since Value's bytes carry no int32 alignment.
                std::memcpy(&dayNumber, Value.data(), sizeof dayNumber);
                sums.DaySum += dayNumber;
            } else if (field != PhotoField) {
                // A non-NULL photo adds nothing; every other field adds its text length.
                sums.TextBytes +=
                    static_cast<std::int64_t>(::strnlen(reinterpret_cast<const char*>(Value.data()), size));
            }
        }
    }

    // On the record with that physical number (a bookmark in physical order is the number).
    void StandOn(std::int32_t number) {
        // The physical number fills the bookmark's first bytes; SetToBookmark answers false when
        // no live record has it.
        std::uint8_t bookmark[PhysicalBookmarkSize];
        std::memcpy(bookmark, &number, sizeof number);
        Check(Cursor->SetToBookmark(bookmark), "record " + std::to_string(number) + " is gone");
    }

    // Declared first, so it is built before the session and torn down after it.
    TSupportScope Support;
    std::string Path;
    TDataSession Session{false};
    // The reference OpenDataDirectory returns in the constructor.
    TDataDirectory& Directory;
    std::unique_ptr<TDataCursor> Cursor;
    std::vector<std::uint8_t> Record;
    // One field's value, sized by OpenTable to the largest field plus a zero.
    std::vector<std::uint8_t> Value;
};

}  // namespace

std::unique_ptr<TCompareSide> MakeStrataSide(const std::string& directory) {
    return std::make_unique<TStrataSide>(directory);
}

}  // namespace strata::compare
