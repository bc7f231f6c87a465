// The cursor's field access on record images, new records with their default values, and
// the validation of a record before it is written, on tables made for each purpose.
#include "engine/format/DateTimeValues.h"
#include "engine/format/FieldLiterals.h"
#include "engine/format/FieldTypeMap.h"
#include "engine/format/FieldValues.h"
#include "engine/format/TableDefinitionChecks.h"
#include "support/Bcd.h"
#include "tests/engine/cursor/CursorFixture.h"
#include "tests/support/AnsiText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <functional>
#include <string>
#include <vector>

namespace strata::testing_cursor {
namespace {

// Passed as the table's LanguageID where string fields are cased or compared in the language; the
// Cyrillic upper/lower-case and minimum/maximum cases below rely on it.
constexpr std::uint16_t Russian = 0x0419;

// The member defaults (size 0, empty default, minimum and maximum, not required, no case change)
// let a row name only what its test needs, so {"Count", ftInteger} is a complete field.
struct TFieldRow {
    const char* Name;
    TFieldType Type;
    int Size = 0;
    const char* Default = "";
    const char* Minimum = "";
    const char* Maximum = "";
    bool Required = false;
    TFieldCharCase CharCase = fcNoChange;
};

// A table of these fields, laid out as table creation lays them out.
TTableDefinition TableOf(std::initializer_list<TFieldRow> fields, std::uint16_t languageID = 0) {
    // Each row becomes one encoded field definition, with its default, limits, required flag and
    // case rule copied in as given.
    TTableDefinition definition;
    definition.LanguageID = languageID;
    for (const TFieldRow& row : fields) {
        TFieldDefinition field = EncodeFieldDefinition(row.Name, row.Type, row.Size);
        // Field numbers start at 1 and follow the row order, so the first row is field 1; these
        // are the numbers the tests pass to PutField, GetField and GetFieldDefinition.
        field.FieldNumber = static_cast<std::uint16_t>(definition.FieldDefinitions.size() + 1);
        field.DefaultValue.Set(row.Default);
        field.MinValue.Set(row.Minimum);
        field.MaxValue.Set(row.Maximum);
        field.Required = row.Required ? 1 : 0;
        field.CharCase = row.CharCase;
        definition.FieldDefinitions.push_back(field);
    }
    // Runs the checks new field definitions must pass, so a malformed row fails while the
    // definition is built, before CreateTable sees it.
    CheckNewFieldDefinitions(definition.FieldDefinitions, {"", "fields"});
    return definition;
}

// The bytes of a value as GetField delivers them.
template <typename T>
std::vector<std::uint8_t> Bytes(T value) {
    // The value goes through TLittleEndian before copying, so the vector holds little-endian bytes
    // on any host: Bytes<std::int32_t>(0x01020304) is {4, 3, 2, 1}, as the record-ID check further
    // down expects.
    std::vector<std::uint8_t> bytes(sizeof value);
    const TLittleEndian<T> stored(value);
    std::memcpy(bytes.data(), &stored, sizeof value);
    return bytes;
}
// A string field's bytes: the text, then zeros up to `width`.
std::vector<std::uint8_t> Text(const std::string& text, std::size_t width) {
    // Text("ab", 5) gives 'a', 'b', 0, 0, 0; resize also cuts a text longer than the width.
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.resize(width, 0);
    return bytes;
}

// The code and field an action raises; 0 and empty when it raises none.
std::pair<int, std::string> Raised(const std::function<void()>& action) {
    // Only EStrataEngineError is caught; any other exception, such as std::invalid_argument,
    // reaches the test unchanged.
    try {
        action();
    } catch (const EStrataEngineError& error) {
        return {error.ErrorCode(), error.FieldName()};
    }
    // Nothing raised gives {0, ""}, so comparing against make_pair(0, "") asserts that an action
    // was accepted.
    return {0, {}};
}

class CursorFieldsTest : public CursorTest {
protected:
    // A cursor on a new table "fields" of this definition.
    TDataCursor& OpenTable(const TTableDefinition& definition) {
        // Every test of this fixture names its table "fields", so a test opens one such table.
        CreateTable("fields", definition);
        TDataCursor& cursor = NewCursor();
        cursor.SetTableName("fields");
        cursor.OpenCursor();
        return cursor;
    }

    static std::vector<std::uint8_t> Get(const TDataCursor& cursor, std::uint16_t field,
                                         std::span<const std::uint8_t> record, bool& isNull) {
        // The buffer is exactly the field's PhysicalSize and prefilled with 0xEE, so a byte
        // GetField leaves unwritten shows up in the comparison.
        std::vector<std::uint8_t> value(cursor.GetFieldDefinition(field).PhysicalSize, 0xEE);
        cursor.GetField(field, record, isNull, value);
        return value;
    }
};

// --- Reading and writing fields ---

TEST_F(CursorFieldsTest, WritesFollowTheRuleOfEachType) {
    // Fields are numbered by row: ID 1, Upper 2, Lower 3, Plain 4, Flag 5, Count 6, Price 7, Notes
    // 8. The expected string images are 11 bytes wide for a size of 10.
    TDataCursor& cursor = OpenTable(TableOf({{"ID", ftAutoInc},
                                             {"Upper", ftString, 10, "", "", "", false, fcUpperCase},
                                             {"Lower", ftString, 10, "", "", "", false, fcLowerCase},
                                             {"Plain", ftString, 10},
                                             {"Flag", ftBoolean},
                                             {"Count", ftInteger},
                                             {"Price", ftFloat},
                                             {"Notes", ftMemo}},
                                            Russian));
    // blobEmpty is PutField's third argument; isNull and stored are what GetField should report
    // and deliver after the write.
    struct TCase {
        const char* label;
        std::uint16_t field;
        std::vector<std::uint8_t> source;
        bool blobEmpty;
        bool isNull;
        std::vector<std::uint8_t> stored;
    };
    const auto text = [](const std::string& value) { return std::vector<std::uint8_t>(value.begin(), value.end()); };
    // Worked example for the third case: "abcdefghi  x" is cut to ten bytes, "abcdefghi ", and the
    // blank the cut left at the end is then dropped. For the memo field, a zero reference is null,
    // and an open (negative) reference is null only when written with blobEmpty.
    const TCase cases[] = {
        {"trailing blanks go, leading stay", 4, text("  ab  "), false, false, Text("  ab", 11)},
        {"cut to the size", 4, text("abcdefghijklm"), false, false, Text("abcdefghij", 11)},
        {"blanks brought to the end by the cut go", 4, text("abcdefghi  x"), false, false, Text("abcdefghi", 11)},
        {"cut at the first zero", 4, text(std::string("ab\0cd", 5)), false, false, Text("ab", 11)},
        {"empty is null", 4, text(std::string(1, '\0')), false, true, Text("", 11)},
        {"blanks only are null", 4, text("   "), false, true, Text("", 11)},
        {"upper case in the language", 2, text(Ansi("привет, ёж")), false, false, Text(Ansi("ПРИВЕТ, ЁЖ"), 11)},
        {"lower case in the language", 3, text(Ansi("ПРИВЕТ Ab")), false, false, Text(Ansi("привет ab"), 11)},
        {"a boolean is 0 or 1", 5, Bytes<std::uint16_t>(0x0500), false, false, Bytes<std::uint16_t>(1)},
        {"false is a value", 5, Bytes<std::uint16_t>(0), false, false, Bytes<std::uint16_t>(0)},
        {"integer", 6, Bytes<std::int32_t>(-7), false, false, Bytes<std::int32_t>(-7)},
        {"float", 7, Bytes<double>(2.5), false, false, Bytes<double>(2.5)},
        {"auto-increment is the record ID", 1, Bytes<std::int32_t>(99), false, false, Bytes<std::int32_t>(99)},
        {"stored BLOB", 8, Bytes<std::int32_t>(12), true, false, Bytes<std::int32_t>(12)},
        {"no BLOB", 8, Bytes<std::int32_t>(0), false, true, Bytes<std::int32_t>(0)},
        {"open BLOB", 8, Bytes<std::int32_t>(-3), false, false, Bytes<std::int32_t>(-3)},
        {"open empty BLOB", 8, Bytes<std::int32_t>(-3), true, true, Bytes<std::int32_t>(-3)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::uint8_t> record(cursor.GetRecordSize());
        // InitRecord on a fresh image per case, so no case sees a value an earlier one wrote.
        cursor.InitRecord(record);
        cursor.PutField(c.field, record, c.blobEmpty, false, c.source);
        // Seeded with the opposite of the expectation, so the check passes only if GetField
        // actually sets the flag.
        bool isNull = !c.isNull;
        // Three bytes more than the value, prefilled with 0xEE, to show that GetField zero-fills
        // the rest of the destination.
        std::vector<std::uint8_t> value(c.stored.size() + 3, 0xEE);
        cursor.GetField(c.field, record, isNull, value);
        EXPECT_EQ(isNull, c.isNull);
        // The destination is zero-filled beyond the value.
        EXPECT_EQ(value, Text(std::string(c.stored.begin(), c.stored.end()), c.stored.size() + 3));
        // Writing the auto-increment field sets the record's ID, read back through the header
        // accessor.
        if (c.field == 1) {
            EXPECT_EQ(cursor.GetRecordID(record), 99);
        }
    }
}

TEST_F(CursorFieldsTest, NullWritesClearTheValueOnly) {
    TDataCursor& cursor = OpenTable(TableOf({{"ID", ftAutoInc}, {"Count", ftInteger}, {"Notes", ftMemo}}));
    const TFieldDefinition& notes = cursor.GetFieldDefinition(3);
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    // Sets an ID, an integer value and a BLOB reference with a signature, so the null writes below
    // have something to clear.
    cursor.PutRecordID(record, 5);
    cursor.PutField(2, record, false, false, Bytes<std::int32_t>(42));
    PutBlobReference(record, notes, {.FirstBlockNumber = 8, .BlobSignature = 77});
    const std::vector<std::uint8_t> before = record;

    // An empty source is a null write for each of the three fields.
    for (std::uint16_t field : {1, 2, 3}) cursor.PutField(field, record, false, false, {});

    bool isNull = false;
    // A null integer reads back as zero bytes with the null flag set.
    EXPECT_EQ(Get(cursor, 2, record, isNull), Bytes<std::int32_t>(0));
    EXPECT_TRUE(isNull);
    // A BLOB's signature stays with the slot; the auto-increment field has no null.
    EXPECT_EQ(GetBlobReference(record, notes), (TBlobReference{0, 77}));
    // With the block number cleared the memo is null; the auto-increment field keeps ID 5 and
    // reports not null.
    cursor.GetField(3, record, isNull);
    EXPECT_TRUE(isNull);
    cursor.GetField(1, record, isNull);
    EXPECT_FALSE(isNull);
    EXPECT_EQ(cursor.GetRecordID(record), 5);
}

// Physical access is checked against the logical accessor on the same integer field.
TEST_F(CursorFieldsTest, PhysicalAccessReachesTheSameBytes) {
    TDataCursor& cursor = OpenTable(TableOf({{"Name", ftString, 8}, {"Count", ftInteger}}));
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    // PutPhysicalField takes no blobEmpty argument, unlike PutField.
    cursor.PutPhysicalField(2, record, false, Bytes<std::int32_t>(17));
    bool isNull = true;
    EXPECT_EQ(Get(cursor, 2, record, isNull), Bytes<std::int32_t>(17));
    std::vector<std::uint8_t> value(4);
    cursor.GetPhysicalField(2, record, isNull, value);
    EXPECT_EQ(value, Bytes<std::int32_t>(17));
    EXPECT_FALSE(isNull);
}

// Field 2 is a float: a 2-byte source and a 4-byte destination are both too short for it, as is a
// record one byte shorter than GetRecordSize.
TEST_F(CursorFieldsTest, ShortBuffersAreRefusedBeforeAnyWrite) {
    TDataCursor& cursor = OpenTable(TableOf({{"Count", ftInteger}, {"Price", ftFloat}}));
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    const std::vector<std::uint8_t> two(2, 0xFF);
    EXPECT_THROW(cursor.PutField(2, record, false, false, two), std::invalid_argument);
    // The refused write left the zeroed record untouched.
    EXPECT_EQ(record, std::vector<std::uint8_t>(cursor.GetRecordSize()));
    bool isNull = false;
    std::vector<std::uint8_t> small(4);
    EXPECT_THROW(cursor.GetField(2, record, isNull, small), std::invalid_argument);
    std::vector<std::uint8_t> shortRecord(cursor.GetRecordSize() - 1);
    EXPECT_THROW(cursor.PutField(1, shortRecord, false, false, Bytes<std::int32_t>(1)), std::invalid_argument);
    EXPECT_THROW(cursor.ClearRecord(shortRecord), std::invalid_argument);
}

// --- Field numbers and names ---

TEST_F(CursorFieldsTest, FieldsByPositionNumberAndName) {
    // Two fields, so 0 and 3 are out of range below.
    TDataCursor& cursor = OpenTable(TableOf({{"Name", ftString, 8}, {"e-mail", ftString, 20}}));
    EXPECT_EQ(cursor.GetFieldDefinition(2).FieldName.Get(), "e-mail");
    EXPECT_EQ(&cursor.GetFieldDefinitionByNumber(2), &cursor.GetFieldDefinition(2));
    // Lookup by name ignores letter case: "E-MAIL" finds "e-mail" and "name" finds "Name". The
    // address comparisons show the lookups return the same definition object.
    EXPECT_EQ(&cursor.GetFieldDefinitionByName("E-MAIL"), &cursor.GetFieldDefinition(2));
    EXPECT_EQ(cursor.GetPhysicalFieldDefinition(1).FieldName.Get(), "Name");
    TFieldDefinition physical;
    EXPECT_TRUE(cursor.GetPhysicalFieldDefinitionForFieldName("name", physical));
    EXPECT_EQ(physical.Offset, cursor.GetFieldDefinition(1).Offset);

    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    bool isNull = false;
    // Each refused lookup or access raises STRATA_OUTOFRANGE and carries the field's number, as
    // text, or its name in FieldName.
    const std::pair<std::function<void()>, std::string> refused[] = {
        {[&] { cursor.GetFieldDefinition(0); }, "0"},
        {[&] { cursor.GetFieldDefinition(3); }, "3"},
        {[&] { cursor.GetFieldDefinitionByNumber(7); }, "7"},
        {[&] { cursor.GetFieldDefinitionByName("Nick"); }, "Nick"},
        {[&] { cursor.GetPhysicalFieldDefinition(3); }, "3"},
        {[&] { cursor.GetPhysicalFieldDefinitionForFieldName("Nick", physical); }, "Nick"},
        {[&] { cursor.GetField(0, record, isNull); }, "0"},
        {[&] { cursor.PutField(3, record, false, false, {}); }, "3"},
        {[&] { cursor.PutPhysicalField(0, record, false, {}); }, "0"},
    };
    for (const auto& [action, field] : refused) {
        SCOPED_TRACE(field);
        EXPECT_EQ(Raised(action), std::make_pair(int{STRATA_OUTOFRANGE}, field));
    }
}

// --- Record headers and new records ---

TEST_F(CursorFieldsTest, RecordHeaderNumbersOfAStoredRecord) {
    // The fixture's table gets two records, so the second read below stands on record 2.
    Append({1, 2});
    TDataCursor& cursor = OpenCursor();
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    ASSERT_EQ(cursor.GetNextRecord(record), STRATA_NONE);
    ASSERT_EQ(cursor.GetNextRecord(record), STRATA_NONE);
    EXPECT_EQ(cursor.GetRecordNo(record), 2);
    EXPECT_EQ(cursor.GetRecordID(record), 2);

    // The ID sits in bytes 5 to 8 of the header, least significant first; rewriting it leaves the
    // record number as it was.
    cursor.PutRecordID(record, 0x01020304);
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 5, record.begin() + 9),
              (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(cursor.GetRecordNo(record), 2);

    // Two bytes past the record size, prefilled with 0xFF: ClearRecord zeroes exactly
    // GetRecordSize bytes, so the count of zeros equals that size and the extra bytes keep 0xFF.
    std::vector<std::uint8_t> longer(cursor.GetRecordSize() + 2, 0xFF);
    cursor.ClearRecord(longer);
    EXPECT_EQ(static_cast<std::size_t>(std::count(longer.begin(), longer.end(), 0)), cursor.GetRecordSize());
    EXPECT_EQ(longer.back(), 0xFF);
}

TEST_F(CursorFieldsTest, NewRecordsTakeTheDefaultOfEachType) {
    // The record is prefilled with 0xFF below, so every zero checked afterwards was written by
    // InitRecord.
    TDataCursor& cursor = OpenTable(TableOf({{"ID", ftAutoInc, 0, "7"},
                                             {"Name", ftString, 8, "  abc  ", "", "", false, fcUpperCase},
                                             {"Born", ftDate, 0, "2004-01-31"},
                                             {"Alarm", ftTime, 0, "7:05:30.25 PM"},
                                             {"Stamp", ftDateTime, 0, "2004-01-01 00:00:01"},
                                             {"Day", ftDateTime, 0, "2004-01-01"},
                                             {"Flag", ftBoolean, 0, "True"},
                                             {"Small", ftSmallint, 0, "-32768"},
                                             {"Count", ftInteger, 0, "+42"},
                                             {"Word", ftWord, 0, "4660"},
                                             {"Big", ftLargeint, 0, "-9223372036854775808"},
                                             {"Price", ftFloat, 0, "-1.5e3"},
                                             {"Amount", ftBCD, 2, "-012.50"},
                                             {"Raw", ftBytes, 4, "zz"},
                                             {"Notes", ftMemo, 0, "text"},
                                             {"Empty", ftInteger}}));
    std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0xFF);
    cursor.InitRecord(record);
    const auto field = [&](std::uint16_t n) -> const TFieldDefinition& { return cursor.GetFieldDefinition(n); };

    // The auto-increment default "7" is not applied; a new record's ID is 0.
    EXPECT_EQ(cursor.GetRecordID(record), 0);
    // "  abc  " loses its trailing blanks, keeps its leading ones and is upper-cased by the
    // field's case rule.
    EXPECT_EQ(GetStringValue(record, field(2)), "  ABC");
    EXPECT_EQ(GetIntegerValue(record, field(3)), EncodeDayNumber(2004, 1, 31));
    // "7:05:30.25 PM" is read on a 12-hour clock: 19 hours, 5 minutes, 30 seconds, 25.
    EXPECT_EQ(GetIntegerValue(record, field(4)), EncodeTimeOfDay(19, 5, 30, 25));
    EXPECT_EQ(GetFloatValue(record, field(5)), 63208598401000.0);
    // A date-only literal on a datetime field gives that day at midnight.
    EXPECT_EQ(GetFloatValue(record, field(6)), EncodeTimeStamp(*EncodeDayNumber(2004, 1, 1), 0));
    EXPECT_EQ(GetIntegerValue(record, field(7)), 1);
    EXPECT_EQ(GetIntegerValue(record, field(8)), -32768);
    EXPECT_EQ(GetIntegerValue(record, field(9)), 42);
    EXPECT_EQ(GetIntegerValue(record, field(10)), 4660);
    EXPECT_EQ(GetIntegerValue(record, field(11)), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(GetFloatValue(record, field(12)), -1500.0);
    const auto amount = GetBytesValue(record, field(13));
    ASSERT_TRUE(amount);
    EXPECT_EQ(BcdToCurrency(amount->data()), -125000);
    // Bytes, memo and the field without a default get no value, even where a default text is
    // given.
    for (std::uint16_t n : {14, 15, 16}) EXPECT_FALSE(GetFieldHasValue(record, field(n))) << n;
    // What no default reaches is zeroed: the header and a field without a default.
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin(), record.begin() + RecordHeaderSize),
              std::vector<std::uint8_t>(RecordHeaderSize));
    // A field with no default is zeroed, not left at 0xFF.
    const auto empty = GetFieldValueBytes(record, field(16));
    EXPECT_EQ(std::vector<std::uint8_t>(empty.begin(), empty.end()), Bytes<std::int32_t>(0));
}

TEST_F(CursorFieldsTest, KeywordDefaultsTakeTheMomentOfTheNewRecord) {
    // The keywords are matched without regard to letter case or surrounding blanks, as "
    // CURRENT_TIME " shows.
    TDataCursor& cursor = OpenTable(TableOf({{"Today", ftDate, 0, "current_date"},
                                             {"Now", ftTime, 0, "CURRENT_TIME"},
                                             {"Stamp", ftDateTime, 0, "Current_Timestamp"},
                                             {"Midnight", ftDateTime, 0, "CURRENT_DATE"},
                                             {"Clock", ftDateTime, 0, " CURRENT_TIME "}}));
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    // Bracketing InitRecord between two readings of the clock bounds the time it wrote.
    const TLiteralNow before = LocalLiteralNow();
    cursor.InitRecord(record);
    const TLiteralNow after = LocalLiteralNow();
    // Across midnight the expected day would be ambiguous, so the test is skipped then.
    if (before.DayNumber != after.DayNumber) GTEST_SKIP() << "ran across midnight";
    const auto field = [&](std::uint16_t n) -> const TFieldDefinition& { return cursor.GetFieldDefinition(n); };

    EXPECT_EQ(GetIntegerValue(record, field(1)), before.DayNumber);
    const std::int64_t now = GetIntegerValue(record, field(2)).value();
    EXPECT_GE(now, before.MillisecondsOfDay);
    EXPECT_LE(now, after.MillisecondsOfDay);
    // Every keyword of one record stands for the same moment.
    EXPECT_EQ(GetFloatValue(record, field(3)), EncodeTimeStamp(before.DayNumber, static_cast<std::int32_t>(now)));
    EXPECT_EQ(GetFloatValue(record, field(4)), EncodeTimeStamp(before.DayNumber, 0));
    EXPECT_EQ(GetFloatValue(record, field(5)), EncodeTimeStamp(0, static_cast<std::int32_t>(now)));
}

// --- Validation ---

TEST_F(CursorFieldsTest, ValidationNamesTheFirstFieldThatFails) {
    // Field numbers follow the rows: Req 1, Min5 2, Range 3, Name 4, Day 5, Stamp 6, Price 7,
    // Amount 8, Flag 9.
    TDataCursor& cursor = OpenTable(
        TableOf({{"Req", ftString, 10, "", "B", "", true},
                 {"Min5", ftInteger, 0, "", "5"},
                 {"Range", ftSmallint, 0, "", "1", "10"},
                 {"Name", ftString, 10, "", Ansi("Б").c_str(), Ansi("М").c_str()},
                 {"Day", ftDate, 0, "", "2000-01-01", "2000-12-31"},
                 {"Stamp", ftDateTime, 0, "", "", "2004-01-01 12:00"},
                 {"Price", ftFloat, 0, "", "0.5", "2.5"},
                 {"Amount", ftBCD, 2, "", "-1.5", "100"},
                 {"Flag", ftBoolean, 0, "", "TRUE", "TRUE"}},
                Russian));
    // The value is captured by copy, so the returned writer stays usable from the case table after
    // put returns.
    const auto put = [&](std::uint16_t field, std::vector<std::uint8_t> value) {
        return [=, &cursor](std::span<std::uint8_t> record) { cursor.PutField(field, record, false, false, value); };
    };
    const auto text = [&](std::uint16_t field, const std::string& value) {
        return put(field, std::vector<std::uint8_t>(value.begin(), value.end()));
    };
    const auto bcd = [&](const char* value) {
        const auto packed = ParseBcdLiteral(value).value();
        return put(8, std::vector<std::uint8_t>(packed.begin(), packed.end()));
    };
    const auto none = [](std::span<std::uint8_t>) {};
    // An empty source is a null write, which the required and minimum checks must catch.
    const auto null = [&](std::uint16_t field) { return put(field, {}); };
    const auto day = [](int y, int m, int d) { return Bytes<std::int32_t>(*EncodeDayNumber(y, m, d)); };

    struct TCase {
        const char* label;
        std::function<void(std::span<std::uint8_t>)> change;
        int code;
        const char* field;
    };
    // The first null case shows the order of checks: Req is both required and below its minimum
    // "B" when null, and the required error is reported.
    const TCase cases[] = {
        {"a valid record", none, 0, ""},
        {"required and null, before its minimum", null(1), STRATA_REQDERR, "Req"},
        {"a minimum of 5 left null", null(2), STRATA_MINVALERR, "Min5"},
        {"at the minimum", put(2, Bytes<std::int32_t>(5)), 0, ""},
        {"below the minimum", put(2, Bytes<std::int32_t>(4)), STRATA_MINVALERR, "Min5"},
        {"at the maximum", put(3, Bytes<std::int16_t>(10)), 0, ""},
        {"above the maximum", put(3, Bytes<std::int16_t>(11)), STRATA_MAXVALERR, "Range"},
        {"below in the language, above as bytes", text(4, Ansi("ада")), STRATA_MINVALERR, "Name"},
        {"at the maximum in the language", text(4, Ansi("М")), 0, ""},
        {"above in the language", text(4, Ansi("Ян")), STRATA_MAXVALERR, "Name"},
        {"a date below", put(5, day(1999, 12, 31)), STRATA_MINVALERR, "Day"},
        {"a date at the end", put(5, day(2000, 12, 31)), 0, ""},
        {"a date above", put(5, day(2001, 1, 1)), STRATA_MAXVALERR, "Day"},
        {"a timestamp above", put(6, Bytes<double>(EncodeTimeStamp(*EncodeDayNumber(2004, 1, 1), 43200001))),
         STRATA_MAXVALERR, "Stamp"},
        {"a float above", put(7, Bytes<double>(2.50001)), STRATA_MAXVALERR, "Price"},
        {"BCD equal in another form", bcd("-1.50"), 0, ""},
        {"BCD below", bcd("-1.51"), STRATA_MINVALERR, "Amount"},
        {"types without order pass", put(9, Bytes<std::uint16_t>(0)), 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::uint8_t> record(cursor.GetRecordSize());
        cursor.InitRecord(record);
        // A baseline inside every limit; each case then changes one field, so a raised error can
        // only come from that change.
        text(1, "Boris")(record);
        put(2, Bytes<std::int32_t>(6))(record);
        put(3, Bytes<std::int16_t>(3))(record);
        text(4, Ansi("Вера"))(record);
        put(5, day(2000, 6, 1))(record);
        put(7, Bytes<double>(1.0))(record);
        bcd("0")(record);
        c.change(record);
        // Code and field name are compared together; {0, ""} means CheckRecordValidity accepted
        // the record.
        EXPECT_EQ(Raised([&] { cursor.CheckRecordValidity(record); }), std::make_pair(c.code, std::string(c.field)));
    }
}

}  // namespace
}  // namespace strata::testing_cursor
