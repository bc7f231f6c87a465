// sample TABLE N [--seed S] [--photos]: appends N made-up friends to a table with the address
// book's fields (found by name). The table is opened exclusively and the appends run in one
// transaction: a failure leaves the table as it was.
#include "tools/strata/Commands.h"
#include "schema/FriendsGenerator.h"
#include "tools/strata/ToolSupport.h"

#include <array>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace strata::tool {

namespace {

// The names, and the engine type each field must have (1 string, 2 date, 3 BLOB).
struct TExpectedField {
    std::string_view Name;
    std::uint8_t DataType;
};
// Entry i fills positions[i + 1], the slot that PutFriend reads for field value i + 1. This list
// must therefore keep the order of the TFriendsField values, starting with ffNick.
constexpr std::array<TExpectedField, schema::FriendsFieldCount> ExpectedFields{{
    {"Nick", 1}, {"Nick2", 1}, {"Nick3", 1}, {"Family", 1}, {"Imya", 1}, {"Otchestvo", 1}, {"DR", 2},
    {"Foto", 3}, {"WWW", 1}, {"e-mail", 1}, {"ICQ", 1}, {"Telefone", 1}, {"Opis", 1},
}};

// The cursor's position of each friends field, by TFriendsField; refuses a table without them.
std::array<std::uint16_t, schema::FriendsFieldCount + 1> FindFriendsFields(const TDataCursor& cursor) {
    // Slot 0 is never filled, so the array can be indexed by the TFriendsField value directly.
    std::array<std::uint16_t, schema::FriendsFieldCount + 1> positions{};
    for (std::size_t i = 0; i < ExpectedFields.size(); ++i) {
        const TExpectedField& expected = ExpectedFields[i];
        TFieldDefinition field;
        // A field that is present but has another data type is refused just like a missing one.
        if (!cursor.GetPhysicalFieldDefinitionForFieldName(std::string(expected.Name), field) ||
            field.DataType != expected.DataType)
            throw std::runtime_error("table '" + cursor.GetTableName() + "' has no field '" +
                                     std::string(expected.Name) + "' of the address book's type");
        positions[i + 1] = field.FieldNumber;
    }
    return positions;
}

void PutFriend(TDataCursor& cursor, const std::array<std::uint16_t, schema::FriendsFieldCount + 1>& positions,
               const schema::TGeneratedFriend& entry, std::span<std::uint8_t> record) {
    // The same record buffer is used for every friend, so it is reset first. Otherwise values from
    // the previous friend would remain.
    cursor.InitRecord(record);
    for (std::uint16_t field = schema::ffNick; field <= schema::FriendsFieldCount; ++field) {
        // DR and Foto are skipped here because they are not text: DR gets its binary day number
        // below, and Foto is a BLOB.
        if (field == schema::ffDR || field == schema::ffFoto) continue;
        const std::string& text = entry.Texts[field];
        cursor.PutField(positions[field], record, false, false,
                        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    // Without a birthday, DR is left as InitRecord made it.
    if (entry.Birthday) {
        const std::int32_t day = *entry.Birthday;
        // The day number is written in little-endian order, low byte first. For example,
        // 0x000B4A50 becomes the bytes 50 4A 0B 00.
        const std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(day >> 8),
                                                static_cast<std::uint8_t>(day >> 16), static_cast<std::uint8_t>(day >> 24)};
        cursor.PutField(positions[schema::ffDR], record, false, false, bytes);
    }
    // A friend with no photo leaves the BLOB field as InitRecord made it.
    if (!entry.Photo.empty()) PutBlobField(cursor, positions[schema::ffFoto], record, entry.Photo);
}

struct TSampleOptions {
    std::string Table;
    // The NonNegativeNumber check on N keeps this at zero or above.
    std::int32_t Count = 0;
    std::uint64_t Seed = 1;
    bool Photos = false;
    TPasswordSource Password;
};

int Sample(const TSampleOptions& options) {
    TOpenTable table(options.Table, TTableAccess::WriteExclusive, options.Password);
    TDataCursor& cursor = table.Cursor();
    // The fields are checked before any record is appended. A table without them is refused before
    // the transaction starts.
    const auto positions = FindFriendsFields(cursor);
    schema::TFriendsGenerator generator(options.Seed, options.Photos);
    std::int32_t made = 0;
    // The callback fills the buffer it is given and returns true for each record to append, or
    // false to stop. The count printed below is the value this call returns.
    const std::int64_t added = AppendInOneTransaction(table, [&](std::span<std::uint8_t> record) {
        // With Count 0, the first call stops the loop, and the command prints "added 0 records".
        if (made == options.Count) return false;
        PutFriend(cursor, positions, generator.Next(), record);
        ++made;
        return true;
    });
    // The table is closed before the count is printed.
    table.Close();
    std::cout << "added " << added << " records\n";
    return 0;
}

}  // namespace

TCommandRun SetUpSampleCommand(CLI::App& command) {
    auto options = std::make_shared<TSampleOptions>();
    command.add_option("TABLE", options->Table, "Table path without extension, e.g. BASE/base")->required();
    command.add_option("N", options->Count, "How many friends to append")->required()->check(CLI::NonNegativeNumber);
    // The same seed together with the same --photos setting reaches the generator unchanged on
    // every run.
    command.add_option("--seed", options->Seed, "Seed of the generator: the same seed gives the same friends (default 1)");
    command.add_flag("--photos", options->Photos, "Give most friends a small BMP photo");
    options->Password.AddOption(command);
    command.footer("The table needs the address book's fields (create-friends makes such a table).");
    // The lambda holds the shared options, so the values parsed into them stay alive until the
    // run.
    return [options] { return Sample(*options); };
}

}  // namespace strata::tool
