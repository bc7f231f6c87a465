// Common ground of the table component's tests: tables named in the test's directory, a small
// contacts table with one secondary index, its records, and the engine code an operation raises.
#pragma once

#include "components/StrataTable.h"
#include "support/errors/StrataErrors.h"
#include "tests/components/ComponentsFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace components::testing {

// The engine error code an operation raises; 0 when it raises none.
template <typename Operation>
int EngineCodeOf(Operation&& operation) {
    try {
        operation();
    } catch (const strata::EStrataEngineError& error) {
        return error.ErrorCode();
    }
    return 0;
}

struct TContact {
    std::string Nick;
    std::string Family;
};

class StrataTableTest : public ComponentsTest {
protected:
    // The table `name` in the test's directory.
    void Name(TStrataTable& table, const std::string& name = "contacts") { table.SetTableName(dir.Path() + name); }

    // Nick and Family (25 characters each) and a date, with the index ByFamily over Family.
    static void DefineContacts(TStrataTable& table) {
        table.GetFieldDefs().Add("Nick", framework::ftString, 25);
        table.GetFieldDefs().Add("Family", framework::ftString, 25);
        table.GetFieldDefs().Add("DR", framework::ftDate);
        table.GetIndexDefs().Add("ByFamily", "Family", 0);
    }

    // The contacts table made and filled with the records in this order.
    void MakeContacts(const std::vector<TContact>& contacts) {
        TStrataTable table;
        Name(table);
        DefineContacts(table);
        table.CreateTable();
        table.Open();
        for (const TContact& contact : contacts) Append(table, contact);
        table.Close();
    }

    static void Append(TStrataTable& table, const TContact& contact) {
        table.Append();
        table.FieldByName("Nick").SetAsString(contact.Nick);
        table.FieldByName("Family").SetAsString(contact.Family);
        table.Post();
    }

    // The nicks of the records from the first on, in the table's order.
    static std::vector<std::string> Nicks(TStrataTable& table) {
        std::vector<std::string> nicks;
        for (table.First(); !table.GetEOF(); table.Next()) nicks.push_back(table.FieldByName("Nick").GetAsString());
        return nicks;
    }
};

}  // namespace components::testing
