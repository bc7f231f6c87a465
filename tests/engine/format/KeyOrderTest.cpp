// The key order of each kind of index: bytes, a table's language field by field, the text
// index, and partial keys.
#include "engine/format/KeyOrder.h"
#include "support/KeyEncodings.h"
#include "tests/engine/index/IndexFileFixture.h"

namespace strata::index_testing {
namespace {

constexpr std::uint16_t Russian = 0x0419;

// Each test adds Name and then Age before defining any index, so the numbers returned into name
// and age are the field numbers the definitions below refer to.
class KeyOrderTest : public ::testing::Test {
protected:
    KeyOrderTest() {
        name = table.AddStringField("Name", 24);
        age = table.AddIntegerField("Age");
    }

    // Looks up each key field of the definition in the table and builds the order from the slot,
    // the definition and the table's current language and sort; a length of 0 compares a's whole
    // size, so b must then be at least as long as a.
    int Compare(std::uint8_t slot, const TIndexDefinition& definition, const std::vector<std::uint8_t>& a,
                const std::vector<std::uint8_t>& b, std::size_t length = 0) {
        std::vector<TFieldDefinition> fields;
        for (int i = 0; i < definition.KeyFieldCount; ++i) fields.push_back(table.Field(definition.KeyFields[i]));
        const TKeyOrder order = TKeyOrder::ForIndex(slot, definition, table.LanguageID, table.SortID, fields);
        return order.Compare(a.data(), b.data(), length == 0 ? a.size() : length);
    }

    // Builds a full key for a single string value followed by the record ID, laid out as the given
    // definition requires.
    std::vector<std::uint8_t> Key(const TIndexDefinition& definition, std::string_view value, std::int32_t recordID) {
        return MakeStringKey(table, definition, {value}, recordID);
    }

    TSupportScope support;
    TTestTable table{""};
    std::uint16_t name = 0, age = 0;
};

TEST_F(KeyOrderTest, ByteOrderWithoutALanguage) {
    const TIndexDefinition up = MakeIndexDefinition(table, "Up", {name}, {});
    const TIndexDefinition down = MakeIndexDefinition(table, "Down", {name}, {.Descending = true});
    EXPECT_EQ(Compare(1, up, Key(up, "Bob", 1), Key(up, "alice", 2)), -1);  // 'B' < 'a'
    EXPECT_EQ(Compare(1, down, Key(down, "Bob", 1), Key(down, "alice", 2)), 1);
    EXPECT_EQ(Compare(1, up, Key(up, "Bob", 1), Key(up, "Bob", 2)), -1);  // the record ID decides
    EXPECT_EQ(Compare(1, up, Key(up, "Bob", 1), Key(up, "Bobby", 2), 4), 0);  // flag and "Bob" only
}

// With a language set, strings compare through its collation rather than by byte, so "Bob" now
// comes after "alice" although 'B' is the smaller byte.
TEST_F(KeyOrderTest, LanguageOrdersFieldByField) {
    table.LanguageID = Russian;
    const TIndexDefinition up = MakeIndexDefinition(table, "Up", {name}, {});
    TIndexDefinition fieldDown = up;
    fieldDown.DescendingFields[0] = 1;
    const TIndexDefinition down = MakeIndexDefinition(table, "Down", {name}, {.Descending = true});
    EXPECT_EQ(Compare(1, up, Key(up, "Bob", 1), Key(up, "alice", 2)), 1);
    EXPECT_EQ(Compare(1, fieldDown, Key(up, "Bob", 1), Key(up, "alice", 2)), -1);
    EXPECT_EQ(Compare(1, down, Key(up, "Bob", 1), Key(up, "alice", 2)), -1);
    // "\xB8\xE6" and "\xE5\xE6" differ by an accent only: the record ID decides, reversed
    // in a descending index.
    EXPECT_EQ(Compare(1, up, Key(up, "\xB8\xE6", 2), Key(up, "\xE5\xE6", 1)), 1);
    // Reversing only the field leaves the record ID ascending, and 2 against 1 still decides with
    // 1; reversing the whole index reverses the record ID as well, giving -1.
    EXPECT_EQ(Compare(1, fieldDown, Key(up, "\xB8\xE6", 2), Key(up, "\xE5\xE6", 1)), 1);
    EXPECT_EQ(Compare(1, down, Key(up, "\xB8\xE6", 2), Key(up, "\xE5\xE6", 1)), -1);
    // A null field (flag 0) before any value, after every value when descending.
    std::vector<std::uint8_t> null = Key(up, "", 3);
    // Clearing the first byte, the field's flag, turns the empty string's key into a null one
    // while its record ID of 3 stays.
    null[0] = 0;
    EXPECT_EQ(Compare(1, up, null, Key(up, "", 1)), -1);
    EXPECT_EQ(Compare(1, fieldDown, null, Key(up, "", 1)), 1);
    // A number compares by its bytes.
    const TIndexDefinition byAge = MakeIndexDefinition(table, "ByAge", {age}, {.Unique = true});
    // Each key is the flag byte 1 and then four integer bytes; FlipIntegerBits stores -3 so that
    // its bytes compare below those of 40.
    std::vector<std::uint8_t> young(5, 1), old(5, 1);
    FlipIntegerBits(-3, young.data() + 1);
    FlipIntegerBits(40, old.data() + 1);
    EXPECT_EQ(Compare(1, byAge, young, old), -1);
}

TEST_F(KeyOrderTest, TextIndexOrdersFieldNumberWordAndRecordID) {
    table.LanguageID = Russian;
    // Left empty, since for this slot the order comes from the slot itself and not from any key
    // fields.
    const TIndexDefinition text{};
    const auto word = [](std::uint16_t field, std::string_view text, std::int32_t recordID) {
        std::vector<std::uint8_t> key(TextIndexKeySize, 0);
        key[0] = 1;
        FlipWordBits(field, key.data() + 1);
        std::copy(text.begin(), text.end(), key.begin() + TextWordOffset);
        FlipIntegerBits(recordID, key.data() + TextRecordIDOffset);
        return key;
    };
    // The field number is compared first, so field 2 comes before field 3 even though "APPLE" is
    // greater than "ALPHA".
    EXPECT_EQ(Compare(TextIndexSlot, text, word(2, "APPLE", 1), word(3, "ALPHA", 1)), -1);
    EXPECT_EQ(Compare(TextIndexSlot, text, word(2, "BANANA", 1), word(2, "apple", 1)), 1);
    EXPECT_NE(Compare(TextIndexSlot, text, word(2, "Apple", 1), word(2, "apple", 1)), 0);
    EXPECT_EQ(Compare(TextIndexSlot, text, word(2, "APPLE", 9), word(2, "APPLE", 1)), 1);
    // A length of TextRecordIDOffset stops before the record IDs, so the two keys for the same
    // word compare equal.
    EXPECT_EQ(Compare(TextIndexSlot, text, word(2, "APPLE", 9), word(2, "APPLE", 1), TextRecordIDOffset), 0);
}

}  // namespace
}  // namespace strata::index_testing
