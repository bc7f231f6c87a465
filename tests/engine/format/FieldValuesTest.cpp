// The stored form of every field value: the exact bytes, nulls, the limits of each width and
// the faults refused instead of written.
#include "engine/format/FieldValues.h"

#include "engine/format/DateTimeValues.h"
#include "support/Bcd.h"
#include "tests/engine/record/DataFileFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace strata::testing_table {
namespace {

// One field of every stored kind, laid out as creating a table lays them out.
class FieldValuesTest : public ::testing::Test {
protected:
    // The enumerators index Definitions, so their order must match the order in which the
    // constructor encodes the fields.
    enum TField { fName, fDate, fTime, fStamp, fFlag, fSmall, fInteger, fWord, fLarge, fFloat, fBcd, fBytes, fFoto, fID };

    // The record is sized to end just after Foto's value rather than after ID, because the
    // auto-increment field sits at AutoIncrementFieldOffset inside the record.
    FieldValuesTest()
        : Definitions(Prepared({
              EncodeFieldDefinition("Name", ftString, 25),
              EncodeFieldDefinition("Born", ftDate, 0),
              EncodeFieldDefinition("At", ftTime, 0),
              EncodeFieldDefinition("Stamp", ftDateTime, 0),
              EncodeFieldDefinition("Flag", ftBoolean, 0),
              EncodeFieldDefinition("Small", ftSmallint, 0),
              EncodeFieldDefinition("Integer", ftInteger, 0),
              EncodeFieldDefinition("Word", ftWord, 0),
              EncodeFieldDefinition("Large", ftLargeint, 0),
              EncodeFieldDefinition("Float", ftFloat, 0),
              EncodeFieldDefinition("Amount", ftBCD, 2),
              EncodeFieldDefinition("Bytes", ftBytes, 4),
              EncodeFieldDefinition("Foto", ftGraphic, 0),
              EncodeFieldDefinition("ID", ftAutoInc, 0),
          })) {
        const TFieldDefinition& last = Definitions[fFoto];
        Record.assign(std::size_t{last.Offset} + 1 + last.PhysicalSize, 0);
    }

    const TFieldDefinition& Field(TField field) const { return Definitions[field]; }
    // The has-value byte sits at the field's offset, ahead of the value bytes; at() keeps a bad
    // offset from reading past the record.
    std::uint8_t HasValueByte(TField field) const { return Record.at(Field(field).Offset); }
    // Reads width bytes after the has-value byte as a little-endian number, as {9,8,7,6} reading
    // as 0x06070809 bears out.
    std::uint64_t StoredValue(TField field, std::size_t width) const {
        return LoadLE(std::string(Record.begin(), Record.end()), Field(field).Offset + 1u, width);
    }
    // Checks the field's whole physical width, not just the length of the last value written.
    bool ValueBytesAreZero(TField field) const {
        const TFieldDefinition& definition = Field(field);
        const auto begin = Record.begin() + definition.Offset + 1;
        return std::all_of(begin, begin + definition.PhysicalSize, [](std::uint8_t byte) { return byte == 0; });
    }

    std::vector<TFieldDefinition> Definitions;
    std::vector<std::uint8_t> Record;
    TSupportScope support;
};

// Each case first writes a 40-character value, so the check also proves that the shorter value
// clears what is left. Stored strings lose trailing blanks but keep leading ones and take the
// field's case. They are cut to 25 before trimming and become null when nothing is left.
TEST_F(FieldValuesTest, StringsAreCutTrimmedFoldedAndNullWhenBlank) {
    struct TCase {
        std::string Given;
        std::uint8_t CharCase;
        std::optional<std::string> Stored;
    };
    const std::string x23(23, 'x');
    const TCase cases[] = {
        {"Ann   ", fcNoChange, "Ann"},
        {"   ", fcNoChange, std::nullopt},
        {"", fcNoChange, std::nullopt},
        {" a b ", fcNoChange, " a b"},
        {"AnnA", fcUpperCase, "ANNA"},
        {"AnnA", fcLowerCase, "anna"},
        {std::string(30, 'y'), fcNoChange, std::string(25, 'y')},
        // The cut leaves blanks at the end: they go too.
        {x23 + "  yy", fcNoChange, x23},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Given);
        Definitions[fName].CharCase = c.CharCase;
        PutStringValue(Record, Field(fName), 0, 0, std::string(40, 'z'));  // a longer value before
        PutStringValue(Record, Field(fName), 0, 0, c.Given);
        EXPECT_EQ(GetStringValue(Record, Field(fName)), c.Stored);
        EXPECT_EQ(HasValueByte(fName), c.Stored ? 1 : 0);
        const std::size_t kept = c.Stored ? c.Stored->size() : 0;
        // Zero-terminated, and nothing of the longer value left behind.
        for (std::size_t i = kept; i < Field(fName).PhysicalSize; ++i)
            EXPECT_EQ(Record[Field(fName).Offset + 1 + i], 0) << i;
    }
}

// Dates are stored as day numbers and times as milliseconds. A timestamp is a double made of both:
// 731581 days times 86,400,000 ms plus 1000 gives 63208598401000.
TEST_F(FieldValuesTest, CalendarValuesAreDayNumbersAndMilliseconds) {
    const std::int32_t newYear2004 = EncodeDayNumber(2004, 1, 1).value();
    EXPECT_EQ(newYear2004, 731581);
    PutIntegerValue(Record, Field(fDate), newYear2004);
    EXPECT_EQ(StoredValue(fDate, 4), 731581u);

    const std::int32_t oneSecond = EncodeTimeOfDay(0, 0, 1, 0).value();
    PutIntegerValue(Record, Field(fTime), oneSecond);
    EXPECT_EQ(StoredValue(fTime, 4), 1000u);

    const double stamp = EncodeTimeStamp(newYear2004, oneSecond);
    EXPECT_EQ(stamp, 63208598401000.0);
    PutFloatValue(Record, Field(fStamp), stamp);
    EXPECT_EQ(StoredValue(fStamp, 8), std::bit_cast<std::uint64_t>(63208598401000.0));
    EXPECT_EQ(GetFloatValue(Record, Field(fStamp)), stamp);
    for (TField field : {fDate, fTime, fStamp}) EXPECT_EQ(HasValueByte(field), 1);
}

// Each width stores the value in two's complement, and a boolean stores any nonzero value as 1. A
// value beyond the width's range throws out_of_range, and a non-integer field throws
// invalid_argument. After every refusal the record is unchanged byte for byte.
TEST_F(FieldValuesTest, IntegersKeepTheirWidthAndRefuseWhatItCannotHold) {
    struct TCase {
        TField Field;
        std::int64_t Given;
        std::size_t Width;
        std::uint64_t Stored;
    };
    const TCase cases[] = {
        {fSmall, -2, 2, 0xFFFE},
        {fInteger, -2147483647 - 1, 4, 0x80000000u},
        {fWord, 65535, 2, 0xFFFF},
        {fLarge, 0x0102030405060708, 8, 0x0102030405060708u},
        {fFlag, 5, 2, 1},  // any true value is stored as 1
        {fFlag, 0, 2, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Given);
        PutIntegerValue(Record, Field(c.Field), c.Given);
        EXPECT_EQ(StoredValue(c.Field, c.Width), c.Stored);
        EXPECT_EQ(HasValueByte(c.Field), 1);
        EXPECT_EQ(GetIntegerValue(Record, Field(c.Field)), c.Field == fFlag ? std::int64_t(c.Stored) : c.Given);
    }
    const std::vector<std::uint8_t> before = Record;
    EXPECT_THROW(PutIntegerValue(Record, Field(fSmall), 40000), std::out_of_range);
    EXPECT_THROW(PutIntegerValue(Record, Field(fWord), -1), std::out_of_range);
    EXPECT_THROW(PutIntegerValue(Record, Field(fInteger), std::int64_t{1} << 31), std::out_of_range);
    EXPECT_THROW(PutIntegerValue(Record, Field(fName), 1), std::invalid_argument);
    EXPECT_EQ(Record, before);
}

// With no has-value byte ever set, bytes 0x2A and 0x01 at 5 and 6 read back as 0x012A and
// GetFieldHasValue reports a value. Writing the field or nulling it is refused with the record
// untouched.
TEST_F(FieldValuesTest, TheAutoIncrementFieldIsTheRecordIDAndNeverNull) {
    EXPECT_EQ(Field(fID).Offset, AutoIncrementFieldOffset);
    Record[5] = 0x2A;
    Record[6] = 0x01;
    EXPECT_TRUE(GetFieldHasValue(Record, Field(fID)));
    EXPECT_EQ(GetIntegerValue(Record, Field(fID)), 0x012A);
    const std::vector<std::uint8_t> before = Record;
    EXPECT_THROW(PutIntegerValue(Record, Field(fID), 7), std::invalid_argument);
    EXPECT_THROW(SetFieldNull(Record, Field(fID)), std::invalid_argument);
    EXPECT_EQ(Record, before);
}

// The first block number fills the low four bytes and the signature the high four, so 7 and 3 give
// 0x0000000300000007. Nulling clears the block number but keeps the signature. A reference to
// block 0 is stored as null yet still records its new signature.
TEST_F(FieldValuesTest, ABlobHasAValueOnlyWithBlocksAndKeepsItsSignatureWhenNull) {
    PutBlobReference(Record, Field(fFoto), {.FirstBlockNumber = 7, .BlobSignature = 3});
    EXPECT_EQ(HasValueByte(fFoto), 1);
    EXPECT_EQ(StoredValue(fFoto, 8), 0x0000000300000007u);
    EXPECT_EQ(GetBlobReference(Record, Field(fFoto)), (TBlobReference{7, 3}));

    SetFieldNull(Record, Field(fFoto));
    EXPECT_EQ(HasValueByte(fFoto), 0);
    EXPECT_EQ(GetBlobReference(Record, Field(fFoto)), (TBlobReference{0, 3}));

    PutBlobReference(Record, Field(fFoto), {.FirstBlockNumber = 0, .BlobSignature = 4});
    EXPECT_EQ(HasValueByte(fFoto), 0);
    EXPECT_EQ(GetBlobReference(Record, Field(fFoto)).BlobSignature, 4);
}

// Nulling must clear the has-value byte and zero every value byte, so nothing of the integer,
// float or bytes written before is left.
TEST_F(FieldValuesTest, NullsReadAsNothingWithTheirValueBytesZero) {
    PutIntegerValue(Record, Field(fInteger), 12345);
    PutFloatValue(Record, Field(fFloat), 2.5);
    PutBytesValue(Record, Field(fBytes), std::vector<std::uint8_t>{1, 2, 3, 4});
    for (TField field : {fInteger, fFloat, fBytes}) SetFieldNull(Record, Field(field));
    for (TField field : {fInteger, fFloat, fBytes}) {
        EXPECT_EQ(HasValueByte(field), 0) << field;
        EXPECT_TRUE(ValueBytesAreZero(field)) << field;
    }
    EXPECT_EQ(GetIntegerValue(Record, Field(fInteger)), std::nullopt);
    EXPECT_EQ(GetFloatValue(Record, Field(fFloat)), std::nullopt);
    EXPECT_EQ(GetBytesValue(Record, Field(fBytes)), std::nullopt);
}

// Both are written through PutBytesValue and must match the field's width exactly. The BCD buffer
// holds 3 digits, 2 of them decimals, packed two per byte, and BcdToCurrency reads it as 12300,
// which is 1.23 times 10,000.
TEST_F(FieldValuesTest, BytesAndBcdTakeExactlyTheFieldsWidth) {
    std::vector<std::uint8_t> bcd(BcdRecordSize, 0);
    bcd[0] = 3;     // three digits
    bcd[1] = 2;     // two of them decimals
    bcd[2] = 0x12;  // 1.23
    bcd[3] = 0x30;
    PutBytesValue(Record, Field(fBcd), bcd);
    EXPECT_EQ(GetBytesValue(Record, Field(fBcd)), bcd);
    EXPECT_EQ(BcdToCurrency(Record.data() + Field(fBcd).Offset + 1), 12300);

    PutBytesValue(Record, Field(fBytes), std::vector<std::uint8_t>{9, 8, 7, 6});
    EXPECT_EQ(StoredValue(fBytes, 4), 0x06070809u);
    EXPECT_THROW(PutBytesValue(Record, Field(fBytes), std::vector<std::uint8_t>{1, 2, 3, 4, 5}), std::invalid_argument);
    EXPECT_THROW(PutBytesValue(Record, Field(fBytes), std::vector<std::uint8_t>{1}), std::invalid_argument);
}

// A field whose value would run past the record's end, or whose offset lies in the header, is
// refused with out_of_range. This holds for writing and for nulling, and no byte is written in
// either case.
TEST_F(FieldValuesTest, AFieldOutsideTheRecordIsRefusedUntouched) {
    TFieldDefinition beyond = Field(fLarge);
    beyond.Offset = static_cast<std::uint16_t>(Record.size() - 4);
    const std::vector<std::uint8_t> before = Record;
    EXPECT_THROW(PutIntegerValue(Record, beyond, 1), std::out_of_range);
    EXPECT_THROW(SetFieldNull(Record, beyond), std::out_of_range);
    TFieldDefinition inHeader = Field(fInteger);
    inHeader.Offset = 1;  // would overwrite the record number
    EXPECT_THROW(PutIntegerValue(Record, inHeader, 1), std::out_of_range);
    EXPECT_EQ(Record, before);
}

}  // namespace
}  // namespace strata::testing_table
