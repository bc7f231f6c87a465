// The cursor's keys: what a record's key holds for each kind of index, and the bound
// arithmetic in byte order and under a language's collation.
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldSubTypes.h"
#include "engine/format/FieldValues.h"
#include "engine/format/IndexKeys.h"
#include "engine/format/RecordLayout.h"
#include "support/Collation.h"
#include "support/KeyEncodings.h"
#include "tests/engine/record/DataFileFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace strata::testing_table {
namespace {

constexpr std::uint16_t Russian = 0x0419;

class IndexKeysTest : public ::testing::Test {
protected:
    IndexKeysTest()
        : fields(Prepared({EncodeFieldDefinition("Nick", ftString, 10), EncodeFieldDefinition("Age", ftInteger, 0),
                           EncodeFieldDefinition("ID", ftInteger, 0)})) {
        fields[2].SubType = stAutoInc;
        fields[2].Offset = AutoIncrementFieldOffset;
        record.assign(RecordHeaderSize + 12 + 5, 0);
    }

    // An index over the fields, by number, with the key size they make.
    TIndexDefinition Index(std::initializer_list<std::uint16_t> numbers, bool unique, bool caseInsensitive = false) {
        TIndexDefinition definition;
        std::uint16_t size = 0;
        for (std::uint16_t number : numbers) {
            definition.KeyFields[definition.KeyFieldCount++] = number;
            size = static_cast<std::uint16_t>(size + 1 + GetIndexedSize(fields[number - 1u]));
        }
        definition.Unique = unique ? 1 : 0;
        definition.CaseInsensitive = caseInsensitive ? 1 : 0;
        definition.KeySize = static_cast<std::uint16_t>(size + (unique ? 0 : RecordIDKeySize));
        return definition;
    }

    std::vector<TFieldDefinition> KeyFieldsOf(const TIndexDefinition& definition) const {
        std::vector<TFieldDefinition> keyFields;
        for (int i = 0; i < definition.KeyFieldCount; ++i) keyFields.push_back(fields[definition.KeyFields[i] - 1u]);
        return keyFields;
    }

    void Select(const TIndexDefinition& definition, std::uint16_t languageID = 0, std::uint8_t slot = 1) {
        keys.Select(slot, definition, KeyFieldsOf(definition), languageID, 0);
    }

    void SetRecord(const char* nick, std::optional<std::int32_t> age, std::int32_t recordID) {
        std::fill(record.begin(), record.end(), 0);
        TRecordHeader header;
        header.RecordID = recordID;
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&header), sizeof header, record.begin());
        PutStringValue(record, fields[0], 0, 0, nick);
        if (age) PutIntegerValue(record, fields[1], *age);
    }

    std::vector<std::uint8_t> Key(std::size_t length) {
        TKeyBuffer key;
        keys.GetKeyValues(record, key);
        return {key.begin(), key.begin() + static_cast<std::ptrdiff_t>(length)};
    }

    static std::vector<std::uint8_t> Integer(std::int32_t value) {
        std::vector<std::uint8_t> bytes(4);
        FlipIntegerBits(value, bytes.data());
        return bytes;
    }

    TSupportScope support;
    std::vector<TFieldDefinition> fields;
    std::vector<std::uint8_t> record;
    TIndexKeys keys;
};

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(IndexKeysTest, KeysHoldIndicatorsValuesAndTheRecordIDOfANonUniqueIndex) {
    const std::vector<std::uint8_t> ann = {'A', 'N', 'N', 0, 0, 0, 0, 0, 0, 0, 0};
    SetRecord("Ann", 42, 7);

    Select(Index({1, 2}, false, true));
    EXPECT_EQ(Key(keys.GetKeySize()), Concat({{1}, ann, {1}, Integer(42), Integer(7)}));

    Select(Index({2}, true));  // unique: no record ID
    EXPECT_EQ(keys.GetKeySize(), 5);
    EXPECT_EQ(Key(5), Concat({{1}, Integer(42)}));

    Select(Index({3}, true));  // the auto-increment field is the record ID
    EXPECT_EQ(Key(5), Concat({{1}, Integer(7)}));

    SetRecord("Ann", std::nullopt, 7);  // a null: indicator 0, no value bytes
    Select(Index({2}, true));
    EXPECT_EQ(Key(5), std::vector<std::uint8_t>(5, 0));

    // Descending within an ascending index: the field complemented, a null as well, so that
    // it stays after every value when the bytes are compared.
    TIndexDefinition descending = Index({2}, true);
    descending.DescendingFields[0] = 1;
    Select(descending);
    const std::vector<std::uint8_t> nullKey = Key(5);
    SetRecord("Ann", 42, 7);
    const std::vector<std::uint8_t> valueKey = Key(5);
    EXPECT_EQ(nullKey, std::vector<std::uint8_t>(5, 0xFF));
    EXPECT_LT(CompareBytes(valueKey.data(), nullKey.data(), 5, false), 0);

    // The record-status index: the deleted byte and the record ID.
    TIndexDefinition status;
    status.KeySize = RecordStatusKeySize;
    status.Unique = 1;
    keys.Select(RecordStatusIndexSlot, status, {}, 0, 0);
    record[0] = 1;
    EXPECT_EQ(Key(5), Concat({{1}, Integer(7)}));
}

TEST_F(IndexKeysTest, ByteOrderBoundsStepLikeABigEndianNumber) {
    Select(Index({2}, true));
    struct TCase {
        std::vector<std::uint8_t> Before;
        bool Up;
        std::vector<std::uint8_t> After;
    };
    const TCase cases[] = {
        {{0xFF, 0xFF, 0xFF}, true, {0xFF, 0xFF, 0xFF}},
        {{0x00, 0x00, 0x00}, false, {0x00, 0x00, 0x00}},
        {{0x01, 0x00}, false, {0x00, 0xFF}},
        {{0x00, 0xFF}, true, {0x01, 0x00}},
        {{0x12, 0x34}, true, {0x12, 0x35}},
    };
    for (const TCase& c : cases) {
        TKeyBuffer key{};
        std::copy(c.Before.begin(), c.Before.end(), key.begin());
        key[c.Before.size()] = 0x5A;  // past the stepped bytes: left alone unless all carried
        if (c.Up) {
            keys.IncLastByte(key, c.Before.size());
        } else {
            keys.DecLastByte(key, c.Before.size());
        }
        EXPECT_EQ(std::vector<std::uint8_t>(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(c.After.size())),
                  c.After);
    }

    TKeyBuffer key{};
    key[0] = 1;
    keys.SetLowBytes(key, 1);
    EXPECT_EQ(key[1], 0x00);
    keys.SetHighBytes(key, 1);
    EXPECT_EQ(key[0], 1);
    EXPECT_EQ(key[1], 0xFF);
    EXPECT_EQ(key.back(), 0xFF);
}

TEST_F(IndexKeysTest, UnderALanguageStringBytesStepThroughTheCollation) {
    Select(Index({1, 2}, false), Russian);
    TCharMap map;
    GetLanguageCharMap(Russian, 0, map);

    // Low and high bounds: a string's bytes become the collation's first and last character,
    // the integer's bytes 00 and FF.
    TKeyBuffer key{};
    keys.SetLowBytes(key, 0);
    EXPECT_EQ(key[1], map.front());
    EXPECT_EQ(key[13], 0x00);
    keys.SetHighBytes(key, 0);
    EXPECT_EQ(key[1], map.back());
    EXPECT_EQ(key[13], 0xFF);

    // Each step lands on the next character that compares greater, with none between.
    for (int c = 0; c < 256; ++c) {
        TKeyBuffer stepped{};
        stepped[0] = 1;
        stepped[1] = static_cast<std::uint8_t>(c);
        keys.IncLastByte(stepped, 2);
        if (stepped[0] != 1) continue;  // the last characters carry into the indicator
        const char from = static_cast<char>(c);
        const char to = static_cast<char>(stepped[1]);
        ASSERT_LT(CompareChar(Russian, 0, from, to), 0) << c;
        for (int x = 0; x < 256; ++x) {
            const char between = static_cast<char>(x);
            EXPECT_FALSE(CompareChar(Russian, 0, from, between) < 0 && CompareChar(Russian, 0, between, to) < 0)
                << c << " steps over " << x;
        }
    }

    // The first character steps down into the indicator byte.
    TKeyBuffer first{};
    first[0] = 1;
    first[1] = map.front();
    keys.DecLastByte(first, 2);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], map.back());
}

}  // namespace
}  // namespace strata::testing_table
