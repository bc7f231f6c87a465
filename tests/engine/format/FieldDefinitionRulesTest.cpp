// The rules of one field definition and the type map between the dataset framework and
// the engine.
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldSubTypes.h"
#include "engine/format/FieldTypeMap.h"
#include "support/FieldTypes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace strata {
namespace {

// Builds a zeroed definition that carries only the type, declared size and decimals. PhysicalSize,
// PhysicalDecimals and the other derived members stay zero until a rule function fills them.
TFieldDefinition Field(std::uint8_t dataType, std::uint8_t size = 0, std::uint8_t decimals = 0) {
    TFieldDefinition definition{};
    definition.DataType = dataType;
    definition.Size = size;
    definition.Decimals = decimals;
    return definition;
}

// Each case pairs a declared size with the stored size UpdateFieldSize must derive and the size
// the field takes in an index key. Strings add one byte (25 gives 26), and fixed types ignore the
// declared size (a date declared 10 still stores 4). BCD stores 34 bytes but is indexed in 8.
TEST(FieldDefinitionRules, PhysicalAndIndexedSizesFollowTheType) {
    struct TCase {
        std::uint8_t type, size, physical, indexed;
    };
    const TCase cases[] = {
        {dtString, 25, 26, 26}, {dtString, 250, 251, 251}, {dtDate, 10, 4, 4}, {dtBlob, 0, 8, 8},
        {dtBoolean, 0, 2, 2},   {dtSmallInt, 0, 2, 2},     {dtInteger, 0, 4, 4}, {dtFloat, 0, 8, 8},
        {dtBcd, 0, 34, 8},      {dtBytes, 10, 10, 10},     {dtTime, 0, 4, 4},    {dtTimeStamp, 0, 8, 8},
        {dtWord, 0, 2, 2},      {dtRawInteger, 0, 4, 4},   {dtRawTenBytes, 0, 10, 10}, {dtVarBytes, 7, 7, 7},
        {dtUnstored, 5, 5, 5},  {dtLargeInt, 0, 8, 8},     {dtRawLargeInt, 3, 3, 3}, {dtDataSet, 6, 6, 6},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        TFieldDefinition definition = Field(c.type, c.size);
        // The stale 99 proves that UpdateFieldSize overwrites PhysicalSize rather than keeping an
        // earlier value.
        definition.PhysicalSize = 99;
        UpdateFieldSize(definition);
        EXPECT_EQ(definition.PhysicalSize, c.physical);
        EXPECT_EQ(GetIndexedSize(definition), c.indexed);
    }
    // UpdateFieldDecimals copies the declared 4 into PhysicalDecimals, and of these two types only
    // BCD may carry decimals.
    TFieldDefinition bcd = Field(dtBcd, 0, 4);
    UpdateFieldDecimals(bcd);
    EXPECT_EQ(bcd.PhysicalDecimals, 4);
    EXPECT_TRUE(MayHaveDecimals(bcd));
    EXPECT_FALSE(MayHaveDecimals(Field(dtFloat)));
}

// String, bytes and var bytes fields accept a declared size up to 250 and refuse 251. A fixed-size
// type accepts only a declared size of zero, so a date declared 10 is refused, and BCD declared 1
// is refused too.
TEST(FieldDefinitionRules, DeclaredSizes) {
    EXPECT_TRUE(IsValidDeclaredSize(Field(dtString, 250)));
    EXPECT_FALSE(IsValidDeclaredSize(Field(dtString, 251)));
    EXPECT_TRUE(IsValidDeclaredSize(Field(dtBytes, 250)));
    EXPECT_FALSE(IsValidDeclaredSize(Field(dtVarBytes, 251)));
    EXPECT_TRUE(IsValidDeclaredSize(Field(dtDate, 0)));
    EXPECT_FALSE(IsValidDeclaredSize(Field(dtDate, 10)));
    EXPECT_FALSE(IsValidDeclaredSize(Field(dtBcd, 1)));
}

// The auto-increment field is recognised from the encoded framework type, since a plain integer is
// not one. Like a field marked NotStored, it reports no record storage.
TEST(FieldDefinitionRules, StorageOfTheAutoIncrementAndUnstoredFields) {
    TFieldDefinition autoInc = EncodeFieldDefinition("ID", ftAutoInc, 0);
    EXPECT_TRUE(IsAutoIncrementField(autoInc));
    EXPECT_FALSE(HasRecordStorage(autoInc));
    EXPECT_FALSE(IsAutoIncrementField(EncodeFieldDefinition("N", ftInteger, 0)));
    TFieldDefinition unstored = Field(dtString, 5);
    unstored.NotStored = 1;
    EXPECT_FALSE(HasRecordStorage(unstored));
    EXPECT_TRUE(HasRecordStorage(Field(dtString, 5)));
    EXPECT_TRUE(IsBlobField(EncodeFieldDefinition("Foto", ftGraphic, 0)));
}

// Each literal is checked against its type's form. Dates take year-month-day or CURRENT_DATE in
// any case, and times take CURRENT_TIME. Timestamps take any of the three keywords, a date, a time
// or both. Integers are held to their width's range, so 32768 fails for small int and 2147483648
// for integer. BLOB, bytes and raw codes take any text.
TEST(FieldDefinitionRules, LiteralsMustFitTheirType) {
    struct TCase {
        std::uint8_t type;
        const char* text;
        bool valid;
    };
    const TCase cases[] = {
        {dtDate, "", true},                    {dtDate, "2004-01-31", true},       {dtDate, "Current_Date", true},
        {dtDate, "CURRENT_TIME", false},       {dtDate, "31.01.2004", false},      {dtString, "anything", true},
        {dtBytes, "anything", true},           {dtVarBytes, "anything", true},     {dtBoolean, "true", true},
        {dtBoolean, "1", false},               {dtSmallInt, "-32768", true},       {dtSmallInt, "32768", false},
        {dtInteger, "2147483647", true},       {dtInteger, "2147483648", false},   {dtFloat, "1.5e10", true},
        {dtFloat, "1,5", false},               {dtBcd, "-12.3456", true},          {dtBcd, "1e2", false},
        {dtTime, "12:30", true},               {dtTime, "current_time", true},     {dtTime, "2004-01-01", false},
        {dtTimeStamp, "CURRENT_TIMESTAMP", true}, {dtTimeStamp, "current_date", true}, {dtTimeStamp, "CURRENT_TIME", true},
        {dtTimeStamp, "2004-01-01", true},     {dtTimeStamp, "2004-01-01 10:00", true}, {dtTimeStamp, "10:00", true},
        {dtTimeStamp, "later", false},         {dtWord, "65535", true},            {dtWord, "-1", false},
        {dtLargeInt, "-9223372036854775808", true}, {dtLargeInt, "1.0", false},  {dtBlob, "whatever", true},
        {dtRawTenBytes, "whatever", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsValidFieldLiteral(c.type, c.text), c.valid) << static_cast<int>(c.type) << " '" << c.text << "'";
}

// Names are upper-cased before the check. A well-formed name may not start with a digit, blank or
// hyphen, but may hold a hyphen later. The lone \xFF passes only in its upper-cased form, because
// \xFF itself is no start character.
TEST(FieldDefinitionRules, FieldNames) {
    for (const char* name : {"e-mail", "_x", "A1", "Nick", "\xC8\xEC\xFF" /* Imya in the code page */, "\xFF"})
        EXPECT_TRUE(IsWellFormedFieldName(UpperCaseFieldName(name))) << name;
    for (const char* name : {"1A", "", " ", " Nick", "-x"})
        EXPECT_FALSE(IsWellFormedFieldName(UpperCaseFieldName(name))) << "'" << name << "'";
    // Thirty characters is the longest well-formed name.
    EXPECT_TRUE(IsWellFormedFieldName(std::string(30, 'A')));
    EXPECT_FALSE(IsWellFormedFieldName(std::string(31, 'A')));
    EXPECT_EQ(UpperCaseFieldName("e-mail"), "E-MAIL");
    EXPECT_EQ(UpperCaseFieldName("\xE8\xec\xff"), "\xC8\xCC\xDF");  // small Cyrillic letters get their capitals
    EXPECT_FALSE(IsNameStartCharacter('\xFF'));
    EXPECT_TRUE(IsNameStartCharacter('\x80'));
}

// The second argument is zero in every call; 0 and 0x0419 are available and 0x7FFF is not.
TEST(FieldDefinitionRules, TableLocales) {
    EXPECT_TRUE(IsTableLocaleAvailable(0, 0));
    EXPECT_TRUE(IsTableLocaleAvailable(0x0419, 0));
    EXPECT_FALSE(IsTableLocaleAvailable(0x7FFF, 0));
}

// Each framework type maps to one engine data type and subtype. The reverse lookup of that pair
// gives back the listed type, or nothing when there is none. Fixed char, wide string and GUID read
// back as plain string. The OLE and Oracle BLOBs read back as plain BLOB. Cursor encodes to 17 yet
// reads back as nothing.
TEST(FieldTypeMap, EveryFrameworkTypeMapsBothWays) {
    struct TCase {
        TFieldType type;
        std::uint8_t dataType, subType;
        std::optional<TFieldType> back;  // what the engine type is listed as
    };
    const TCase cases[] = {
        {ftUnknown, 0, 0, std::nullopt},  {ftString, 1, 0, ftString},        {ftSmallint, 5, 0, ftSmallint},
        {ftInteger, 6, 0, ftInteger},     {ftWord, 12, 0, ftWord},           {ftBoolean, 4, 0, ftBoolean},
        {ftFloat, 7, 0, ftFloat},         {ftCurrency, 7, 21, ftCurrency},   {ftBCD, 8, 0, ftBCD},
        {ftDate, 2, 0, ftDate},           {ftTime, 10, 0, ftTime},           {ftDateTime, 11, 0, ftDateTime},
        {ftBytes, 9, 0, ftBytes},         {ftVarBytes, 15, 0, ftVarBytes},   {ftAutoInc, 6, 29, ftAutoInc},
        {ftBlob, 3, 0, ftBlob},           {ftMemo, 3, 22, ftMemo},           {ftGraphic, 3, 26, ftGraphic},
        {ftFmtMemo, 3, 24, ftFmtMemo},    {ftParadoxOle, 3, 0, ftBlob},      {ftDBaseOle, 3, 0, ftBlob},
        {ftTypedBinary, 3, 28, ftTypedBinary}, {ftCursor, 17, 0, std::nullopt}, {ftFixedChar, 1, 31, ftString},
        {ftWideString, 1, 32, ftString},  {ftLargeint, 18, 0, ftLargeint},   {ftADT, 20, 0, ftADT},
        {ftArray, 21, 0, ftArray},        {ftReference, 22, 0, ftReference}, {ftDataSet, 23, 0, ftDataSet},
        {ftOraBlob, 3, 0, ftBlob},        {ftOraClob, 3, 0, ftBlob},         {ftVariant, 0, 0, std::nullopt},
        {ftInterface, 0, 0, std::nullopt}, {ftIDispatch, 0, 0, std::nullopt}, {ftGuid, 1, 0, ftString},
        {ftTimeStamp, 0, 0, std::nullopt}, {ftFMTBcd, 0, 0, std::nullopt},
    };
    // The count ties the table to the enumeration: it must hold one case for each value from
    // ftUnknown to ftFMTBcd.
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(ftFMTBcd) + 1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(GetEngineFieldType(c.type), (TEngineFieldType{c.dataType, c.subType}));
        EXPECT_EQ(GetFrameworkFieldType(c.dataType, c.subType), c.back);
    }
}

// Engine codes of their own are read as the nearest framework type: raw integer as integer, raw
// large int as large int, and the binary and OLE BLOB subtypes as plain BLOB. Codes listed for no
// type return nothing.
TEST(FieldTypeMap, EngineTypesWithoutAFrameworkTypeAreNotListed) {
    EXPECT_EQ(GetFrameworkFieldType(dtRawInteger, 0), ftInteger);
    EXPECT_EQ(GetFrameworkFieldType(dtRawLargeInt, 0), ftLargeint);
    for (const std::uint8_t subType : {stBinary, stOleObject, stDBaseOleObject})
        EXPECT_EQ(GetFrameworkFieldType(dtBlob, subType), ftBlob);
    for (const int dataType : {0, 14, 16, 17, 24, 255})
        EXPECT_EQ(GetFrameworkFieldType(static_cast<std::uint8_t>(dataType), 0), std::nullopt) << dataType;
}

// Encoding cuts a name to thirty characters and keeps the size only for string, bytes and var
// bytes. For BCD the given number goes to Decimals and Size stays zero. A date's size is dropped
// entirely.
TEST(FieldTypeMap, EncodingADefinitionKeepsOnlyTheSizesTheTypeDeclares) {
    const TFieldDefinition name = EncodeFieldDefinition(std::string(31, 'N'), ftString, 25);
    EXPECT_EQ(name.FieldName.Get(), std::string(30, 'N'));
    EXPECT_EQ(name.Size, 25);
    EXPECT_EQ(EncodeFieldDefinition("B", ftBytes, 16).Size, 16);
    EXPECT_EQ(EncodeFieldDefinition("V", ftVarBytes, 16).Size, 16);
    const TFieldDefinition bcd = EncodeFieldDefinition("Amount", ftBCD, 4);
    EXPECT_EQ(bcd.Size, 0);
    EXPECT_EQ(bcd.Decimals, 4);
    const TFieldDefinition date = EncodeFieldDefinition("DR", ftDate, 10);
    EXPECT_EQ(date.Size, 0);
    EXPECT_EQ(date.Decimals, 0);
    // A size beyond the byte is not wrapped into a small, acceptable one.
    EXPECT_EQ(EncodeFieldDefinition("Long", ftString, 256 + 20).Size, 255);
    EXPECT_FALSE(IsValidDeclaredSize(EncodeFieldDefinition("Long", ftString, 256 + 20)));
    // A negative size is clamped to 255 just like one past the byte, instead of wrapping to a
    // small value.
    EXPECT_EQ(EncodeFieldDefinition("Odd", ftString, -1).Size, 255);
}

}  // namespace
}  // namespace strata
