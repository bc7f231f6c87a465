// CheckHeader over deliberately damaged files: every fault of the header or a definition is
// refused with the table's name, and nothing is read outside the file's bytes.
#include "tests/engine/record/DataFileFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace strata::testing_table {
namespace {

// Byte offset of a member of the definition at a 1-based position.
std::size_t Definition(std::size_t position, std::size_t member) {
    // Counts from the end of the header. For example, position 2 with FieldNameAt gives
    // DataHeaderSize + FieldDefinitionSize + 2.
    return static_cast<std::size_t>(DataHeaderSize + (position - 1) * FieldDefinitionSize) + member;
}

// Offsets of members within one field definition, as the damage cases address them.
constexpr std::size_t FieldNumberAt = 0, FieldNameAt = 2, DataTypeAt = 84, SizeAt = 86, DecimalsAt = 87,
                      PhysicalSizeAt = 88, PhysicalDecimalsAt = 89, OffsetAt = 90, MinValueAt = 94,
                      MaxValueAt = 145, DefaultValueAt = 196;

using TDamage = std::function<void(std::string&)>;

// Each helper returns a damage applied to a copy of the file's bytes; at() throws
// std::out_of_range for an offset past the copy instead of writing there.
TDamage Byte(std::size_t offset, std::uint8_t value) {
    return [=](std::string& bytes) { bytes.at(offset) = static_cast<char>(value); };
}
// A negative value such as -1 is passed on as the all-ones 64-bit pattern, to be stored in width
// bytes.
TDamage Integer(std::size_t offset, std::int64_t value, std::size_t width) {
    return [=](std::string& bytes) { StoreLE(bytes, offset, static_cast<std::uint64_t>(value), width); };
}
TDamage Text(std::size_t offset, const std::string& text) {
    return [=](std::string& bytes) { StoreShortString(bytes, offset, text); };
}

class DataFileCheckTest : public DataFileTest {
protected:
    // The friends table with two (zero) record slots.
    std::string TableWithTwoSlots() {
        // Two zeroed records are appended and the 4-byte count at offset 13 set to 3. With that
        // count, the free chain head at offset 9 may be 2 but neither 3 nor -1, and counts of 2 or
        // 4 no longer match the file size.
        CreateWritten(FriendsDefinitions());
        std::string bytes = FileBytes();
        bytes.append(2 * FriendsRecordSize, '\0');
        StoreLE(bytes, 13, 3, 4);  // NextPhysicalRecordNumber
        return bytes;
    }
};

// Each case damages a fresh copy of the same intact file, opens it and runs CheckHeader; a code of
// 0 marks a file the check must let pass.
TEST_F(DataFileCheckTest, EveryDamageIsRefusedWithTheTablesName) {
    struct TCase {
        const char* name;
        TDamage damage;
        int code;
        const char* detail;  // where and what, after the file's name; "" when the code has none
    };
    const TCase cases[] = {
        {"another format version", Byte(8, 4), STRATA_OLDVERSION, ""},
        {"a language this system lacks", Integer(103, 0x7FFF, 2), STRATA_CANNOTLOADLDDRV, ""},
        {"more than 1024 fields", Integer(23, 1025, 2), STRATA_HEADERCORRUPT, "header: too many fields"},
        {"a field count reaching into the slots", Integer(23, 14, 2), STRATA_HEADERCORRUPT, "field 14: bad name"},
        {"a field count short of the definitions", Integer(23, 12, 2), STRATA_HEADERCORRUPT, "header: record size does not match the fields"},
        {"an empty name", Text(Definition(1, FieldNameAt), ""), STRATA_HEADERCORRUPT, "field 1: bad name"},
        {"a name length of 31", Byte(Definition(1, FieldNameAt), 31), STRATA_HEADERCORRUPT, "field 1: bad name"},
        {"a name length of 255", Byte(Definition(13, FieldNameAt), 255), STRATA_HEADERCORRUPT, "field 13: bad name"},
        {"a name starting with a digit", Text(Definition(1, FieldNameAt), "1ick"), STRATA_HEADERCORRUPT, "field 1: bad name"},
        {"a name starting with a blank", Text(Definition(1, FieldNameAt), " ick"), STRATA_HEADERCORRUPT, "field 1: bad name"},
        {"a name repeated in another case", Text(Definition(2, FieldNameAt), "nick"), STRATA_HEADERCORRUPT, "field 1: repeated name"},
        {"a name repeated with a trailing blank", Text(Definition(2, FieldNameAt), "Nick "), STRATA_HEADERCORRUPT, "field 1: repeated name"},
        {"a repeated field number", Integer(Definition(2, FieldNumberAt), 1, 2), STRATA_HEADERCORRUPT, "field 1: repeated field number"},
        {"a field number not its position", Integer(Definition(13, FieldNumberAt), 14, 2), STRATA_HEADERCORRUPT, "field 13: field number out of order"},
        {"type 0", Byte(Definition(7, DataTypeAt), 0), STRATA_HEADERCORRUPT, "field 7: bad type or size"},
        {"a string of 251 characters", Byte(Definition(13, SizeAt), 251), STRATA_HEADERCORRUPT, "field 13: bad type or size"},
        {"a date with a size", Byte(Definition(7, SizeAt), 10), STRATA_HEADERCORRUPT, "field 7: bad type or size"},
        {"a BLOB with a size", Byte(Definition(8, SizeAt), 1), STRATA_HEADERCORRUPT, "field 8: bad type or size"},
        {"decimals on a string", Byte(Definition(1, DecimalsAt), 2), STRATA_HEADERCORRUPT, "field 1: decimals on a type without them"},
        {"a default that is no date", Text(Definition(7, DefaultValueAt), "31.12.2004"), STRATA_HEADERCORRUPT, "field 7: bad default, minimum or maximum"},
        {"a minimum that is no date", Text(Definition(7, MinValueAt), "yesterday"), STRATA_HEADERCORRUPT, "field 7: bad default, minimum or maximum"},
        {"a maximum that is no date", Text(Definition(7, MaxValueAt), "2004-13-01"), STRATA_HEADERCORRUPT, "field 7: bad default, minimum or maximum"},
        {"a field out of its place", Integer(Definition(2, OffsetAt), 37, 2), STRATA_HEADERCORRUPT, "field 2: offset out of place"},
        {"a record size one too large", Integer(21, 386, 2), STRATA_HEADERCORRUPT, "header: record size does not match the fields"},
        {"a trailing partial record", [](std::string& bytes) { bytes.append(100, '\0'); }, STRATA_HEADERCORRUPT, "header: file size not a whole number of slots"},
        {"more slots counted than stored", Integer(13, 4, 4), STRATA_HEADERCORRUPT, "header: record count does not match the file size"},
        {"fewer slots counted than stored", Integer(13, 2, 4), STRATA_HEADERCORRUPT, "header: record count does not match the file size"},
        {"a negative free chain head", Integer(9, -1, 4), STRATA_HEADERCORRUPT, "header: first free slot out of range"},
        {"a free chain head beyond the last slot", Integer(9, 3, 4), STRATA_HEADERCORRUPT, "header: first free slot out of range"},
        // What a check must let pass.
        {"nothing", [](std::string&) {}, 0, ""},
        {"a language this system has", Integer(103, 0x0419, 2), 0, ""},
        {"stale derived sizes", [](std::string& bytes) {
             // The stored physical size and decimals of field 1 are accepted even when wrong,
             // since they are derived again on reading (see the next test).
             bytes.at(Definition(1, PhysicalSizeAt)) = 0;
             bytes.at(Definition(1, PhysicalDecimalsAt)) = 9;
         }, 0, ""},
        // Byte 255 starts no name, but it is the code page's small ya, whose capital is checked.
        {"a name starting with a small Cyrillic letter", Text(Definition(1, FieldNameAt), "\xFF" "ick"), 0, ""},
        {"a date default", Text(Definition(7, DefaultValueAt), "2004-01-31"), 0, ""},
        {"keyword and text defaults", [](std::string& bytes) {
             // The keyword current_date is accepted as a default for the date field 7, and the
             // string field 1 takes any text as its default.
             StoreShortString(bytes, Definition(7, DefaultValueAt), "current_date");
             StoreShortString(bytes, Definition(1, DefaultValueAt), "any text at all");
         }, 0, ""},
        {"a free chain head on the last slot", Integer(9, 2, 4), 0, ""},
    };
    const std::string intact = TableWithTwoSlots();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = intact;
        c.damage(bytes);
        // Each case replaces the file's bytes before a new data file object opens them.
        SetFileBytes(bytes);
        auto file = NewDataFile();
        const TRaised raised = Raised([&] {
            file->OpenFile();
            file->CheckHeader();
        });
        EXPECT_EQ(raised.Code, c.code);
        // Even an open that was refused must leave the object's invariants holding.
        EXPECT_NO_THROW(file->CheckInvariants());
        if (c.code != 0) {
            EXPECT_EQ(raised.Table, "base");
            EXPECT_EQ(raised.Message, GetErrorString(static_cast<TErrorCode>(c.code), {.Table = "base"}));
            // A non-empty detail is prefixed with the data file's path and a comma; an empty one
            // stays empty.
            EXPECT_EQ(raised.Detail, *c.detail == '\0' ? "" : DataPath() + ", " + c.detail);
        }
    }
}

// Field 13's physical size is written as 3 but read back as 101, the value derived from its
// definition.
TEST_F(DataFileCheckTest, DerivedSizesAreRecomputedNotTrusted) {
    std::string bytes = TableWithTwoSlots();
    bytes.at(Definition(13, PhysicalSizeAt)) = 3;
    SetFileBytes(bytes);
    auto file = OpenedAndChecked();
    TFieldDefinition definition{};
    ASSERT_TRUE(file->GetFieldDefinitionByPos(13, definition));
    EXPECT_EQ(definition.PhysicalSize, 101);
}

// With ID declared auto-increment, the checked header gives a record of 9 + 12 + 5 bytes, and
// moving ID's stored offset to 20 is refused as a corrupt header.
TEST_F(DataFileCheckTest, TheAutoIncrementFieldLivesInTheRecordID) {
    std::vector<TFieldDefinition> definitions =
        Prepared({EncodeFieldDefinition("Name", ftString, 10), EncodeFieldDefinition("ID", ftAutoInc, 0),
                  EncodeFieldDefinition("Born", ftDate, 0)});
    CreateWritten(definitions);
    {
        auto file = OpenedAndChecked();
        EXPECT_EQ(file->GetRecordSize(), 9 + 12 + 5);
    }
    std::string bytes = FileBytes();
    StoreLE(bytes, Definition(2, OffsetAt), 20, 2);
    SetFileBytes(bytes);
    EXPECT_EQ(Raised([&] { OpenedAndChecked(); }).Code, STRATA_HEADERCORRUPT);
}

// A record size of 386, which CheckHeader refuses, passes CheckHeaderVersion, which reacts to the
// version byte at offset 8; setting that byte to 6 gives STRATA_OLDVERSION.
TEST_F(DataFileCheckTest, OnlyTheVersionIsCheckedByTheVersionCheck) {
    std::string bytes = TableWithTwoSlots();
    StoreLE(bytes, 21, 386, 2);  // a record size CheckHeader would refuse
    SetFileBytes(bytes);
    auto file = NewDataFile();
    file->OpenFile();
    EXPECT_NO_THROW(file->CheckHeaderVersion());
    bytes.at(8) = 6;
    // The file is closed before its bytes are replaced, and a new object opens it again.
    file->CloseFile();
    SetFileBytes(bytes);
    const TRaised raised = Raised([&] {
        auto reopened = NewDataFile();
        reopened->OpenFile();
        reopened->CheckHeaderVersion();
    });
    EXPECT_EQ(raised.Code, STRATA_OLDVERSION);
    EXPECT_EQ(raised.Table, "base");
}

}  // namespace
}  // namespace strata::testing_table
