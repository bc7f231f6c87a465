// The field type table over every type code, the codes of no type (damaged or foreign files)
// included: stored sizes for any declared size, the value accessors each code takes, and the
// literals of the codes without rules.
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldLiterals.h"
#include "engine/format/FieldSubTypes.h"
#include "engine/format/FieldValues.h"
#include "support/Bcd.h"
#include "support/FieldTypes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace strata {
namespace {

// Every value of the one-byte type code is tried, so codes that no type uses are covered as well.
constexpr int TypeCodeCount = 256;

// Places the field right after the record header and derives its PhysicalSize at once, so each
// definition is ready for the value accessors.
TFieldDefinition Field(int dataType, std::uint8_t declaredSize) {
    TFieldDefinition definition{};
    definition.DataType = static_cast<std::uint8_t>(dataType);
    definition.Size = declaredSize;
    definition.Offset = RecordHeaderSize;
    UpdateFieldSize(definition);
    return definition;
}

// The expected stored size starts as the declared one, gains one byte for a string, and is
// replaced by the type's fixed size where the map lists one. So a code of no type declared 17
// stores 17 bytes. Only BCD is indexed at a size other than the one it stores.
TEST(FieldTypeTraits, StoredSizeIsTheTypesOwnOrFollowsTheDeclaredOne) {
    const std::map<int, int> fixedSizes{
        {dtDate, 4},     {dtBlob, 8},    {dtBoolean, 2}, {dtSmallInt, 2},   {dtInteger, 4},      {dtFloat, 8},
        {dtBcd, BcdRecordSize}, {dtTime, 4}, {dtTimeStamp, 8}, {dtWord, 2}, {dtRawInteger, 4}, {dtRawTenBytes, 10},
        {dtLargeInt, 8},
    };
    for (int code = 0; code < TypeCodeCount; ++code) {
        for (const std::uint8_t declared : {0, 1, 17, 250}) {
            SCOPED_TRACE(std::to_string(code) + " declared " + std::to_string(declared));
            int expected = declared;
            if (code == dtString) expected = declared + 1;  // and the terminating zero
            if (const auto fixed = fixedSizes.find(code); fixed != fixedSizes.end()) expected = fixed->second;
            const TFieldDefinition definition = Field(code, declared);
            EXPECT_EQ(definition.PhysicalSize, expected);
            EXPECT_EQ(GetIndexedSize(definition), code == dtBcd ? 8 : expected);
        }
        // Only the three variable-length types declare a size; every other code, known or not,
        // reports that it does not.
        const bool declares = code == dtString || code == dtBytes || code == dtVarBytes;
        EXPECT_EQ(DeclaresSize(static_cast<std::uint8_t>(code)), declares) << code;
    }
}

// Each put accessor must accept the codes mapped to it and throw std::invalid_argument for every
// other code, unknown codes included.
TEST(FieldTypeTraits, EachCodeTakesOnlyItsOwnValueAccessor) {
    enum TAccessor { None, Integer, Float, Bytes, String, Blob };
    const std::map<int, TAccessor> accessors{
        {dtString, String},  {dtDate, Integer},  {dtBlob, Blob},  {dtBoolean, Integer},  {dtSmallInt, Integer},
        {dtInteger, Integer}, {dtFloat, Float},  {dtBcd, Bytes},  {dtBytes, Bytes},      {dtTime, Integer},
        {dtTimeStamp, Float}, {dtWord, Integer}, {dtVarBytes, Bytes}, {dtLargeInt, Integer},
    };
    const auto accepts = [](auto put) {
        try {
            put();
            return true;
        } catch (const std::invalid_argument&) {
            return false;
        }
    };
    for (int code = 0; code < TypeCodeCount; ++code) {
        SCOPED_TRACE(code);
        const TFieldDefinition field = Field(code, 4);
        // The record holds the header, the has-value byte and exactly PhysicalSize value bytes, so
        // a put that fails can only do so through the type check and never through a lack of room.
        std::vector<std::uint8_t> record(RecordHeaderSize + 1 + field.PhysicalSize);
        const auto found = accessors.find(code);
        const TAccessor expected = found == accessors.end() ? None : found->second;
        EXPECT_EQ(accepts([&] { PutIntegerValue(record, field, 1); }), expected == Integer);
        EXPECT_EQ(accepts([&] { PutFloatValue(record, field, 1.5); }), expected == Float);
        EXPECT_EQ(accepts([&] { PutBytesValue(record, field, std::vector<std::uint8_t>(field.PhysicalSize)); }),
                  expected == Bytes);
        EXPECT_EQ(accepts([&] { PutStringValue(record, field, 0, 0, "a"); }), expected == String);
        EXPECT_EQ(accepts([&] { PutBlobReference(record, field, {1, 2}); }), expected == Blob);
        // Only an integer is the auto-increment field, only a BLOB a BLOB field.
        TFieldDefinition autoIncrement = field;
        autoIncrement.SubType = stAutoInc;
        EXPECT_EQ(IsAutoIncrementField(autoIncrement), code == dtInteger);
        EXPECT_EQ(IsBlobField(field), code == dtBlob);
    }
}

// Codes without a literal form, known or not, get the text back as a string untouched, with its
// blanks and keyword kept, whatever now-value is supplied. None of them may carry decimals.
TEST(FieldTypeTraits, CodesWithoutLiteralsTakeTheTextAsGiven) {
    const std::initializer_list<int> codes{0,       dtBlob,        dtBytes, dtRawInteger, dtRawTenBytes,
                                           dtVarBytes, dtUnstored, dtCursor, dtRawLargeInt, dtADT,
                                           dtDataSet,  24,         200,      255};
    for (const int code : codes) {
        SCOPED_TRACE(code);
        const auto value = ParseFieldLiteral(static_cast<std::uint8_t>(code), " CURRENT_DATE ", TLiteralNow{5, 6});
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(std::get<std::string>(*value), " CURRENT_DATE ");
        EXPECT_FALSE(MayHaveDecimals(Field(code, 0)));
    }
}

}  // namespace
}  // namespace strata
