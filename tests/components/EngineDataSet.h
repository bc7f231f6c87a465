// A dataset over a real engine table for the component tests: the least a subclass of the
// dataset link needs (its CreateHandle opens a cursor on the table of the database it holds),
// and tables of the address book's structure made and filled through the engine.
#pragma once

#include "components/StrataDBDataSet.h"
#include "components/StrataDatabase.h"
#include "engine/format/TableDefinitionChecks.h"
#include "tests/components/ComponentsFixture.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace components::testing {

class TEngineDataSet : public TStrataDBDataSet {
public:
    using TStrataDBDataSet::AddFieldDefinition;
    using TStrataDBDataSet::GetStateBuffer;
    using TStrataDBDataSet::IsSequenced;
    using TStrataDBDataSet::SetDBFlag;
    using TStrataDBDataSet::TStrataDBDataSet;
    ~TEngineDataSet() override { Destroying(); }

    std::string tableName = strata::schema::FriendsTableName;
    // Selected once the cursor is open; empty: the table's own order.
    std::string indexName;
    bool exclusive = false;
    bool failOpen = false;
    // Locate's cursor for fields the dataset's order does not cover: a second cursor on this
    // index when set, made at the first call.
    std::string lookupIndexName;
    int lookupCalls = 0;
    // The messages of the exceptions handed to the application's display.
    std::vector<std::string> handled;

protected:
    void InternalHandleException() override {
        try {
            throw;
        } catch (const std::exception& error) {
            handled.emplace_back(error.what());
        } catch (...) {
            handled.emplace_back("(not a standard exception)");
        }
    }

    std::unique_ptr<strata::TDataCursor> CreateHandle() override {
        if (failOpen) throw std::runtime_error("no cursor");
        auto cursor = std::make_unique<strata::TDataCursor>(*GetDatabase()->GetHandle());
        cursor->SetTableName(tableName);
        cursor->SetExclusive(exclusive);
        cursor->OpenCursor();
        if (!indexName.empty()) cursor->SetIndexName(indexName);
        return cursor;
    }

    void DestroyHandle() override {
        lookup_.reset();
        TStrataDBDataSet::DestroyHandle();
    }

    strata::TDataCursor* GetLookupCursor(std::string_view, bool) override {
        ++lookupCalls;
        if (lookupIndexName.empty()) return nullptr;
        if (lookup_ == nullptr) {
            lookup_ = GetHandle()->CloneCursor();
            lookup_->SetIndexName(lookupIndexName);
        }
        return lookup_.get();
    }

private:
    std::unique_ptr<strata::TDataCursor> lookup_;
};

// One record of the address book's table as the tests fill it: Nick, Family and the date of
// birth (a day number); the other fields null.
struct TFriend {
    TFriend(std::string nick, std::string family = {}, std::optional<std::int32_t> birthDay = {})
        : nick(std::move(nick)), family(std::move(family)), birthDay(birthDay) {}

    std::string nick;
    std::string family;
    std::optional<std::int32_t> birthDay;
};

struct TFriendsTableOptions {
    bool nickIndex = false;        // a secondary index "ByNick" on Nick
    bool caseInsensitive = false;  // of that index
    bool nickRequired = false;
};

class EngineTableTest : public ComponentsTest {
protected:
    // The address book's table in the test's directory, holding the records in order.
    void MakeFriends(const std::vector<TFriend>& records, const TFriendsTableOptions& options = {}) {
        strata::TTableDefinition definition = strata::schema::FriendsTableDefinition();
        definition.FieldDefinitions[strata::schema::ffNick - 1].Required = options.nickRequired ? 1 : 0;
        if (options.nickIndex) {
            strata::TIndexDefinition& index = definition.IndexDefinitions[1];
            index.IndexName.Set("ByNick");
            index.CaseInsensitive = options.caseInsensitive ? 1 : 0;
            index.KeyFields[0] = strata::schema::ffNick;
            definition.IndexCount = 1;
        }
        // Sizes, offsets and key sizes derived as the table's files store them.
        strata::CheckNewTableDefinition(definition, {dir.Path(), strata::schema::FriendsTableName});
        strata::TDataSession& engine = Default().GetHandle();
        strata::TDataDirectory& directory = engine.OpenDataDirectory(std::string(), dir.Path());
        strata::TDataTable* table = nullptr;
        ASSERT_EQ(directory.CreateDataTable(strata::schema::FriendsTableName, definition, false, false, table), 0);
        ASSERT_EQ(directory.CloseDataTable(table, false, false, false), 0);
        {
            strata::TDataCursor cursor(directory);
            cursor.SetTableName(strata::schema::FriendsTableName);
            cursor.OpenCursor();
            for (const TFriend& record : records) {
                std::vector<std::uint8_t> image(cursor.GetRecordSize());
                cursor.InitRecord(image);
                PutText(cursor, image, strata::schema::ffNick, record.nick);
                PutText(cursor, image, strata::schema::ffFamily, record.family);
                if (record.birthDay) {
                    cursor.PutField(strata::schema::ffDR, image, false, false,
                                    {reinterpret_cast<const std::uint8_t*>(&*record.birthDay), 4});
                }
                cursor.AppendRecord(image, false);
            }
            cursor.CloseCursor(false);
        }
        engine.CloseDataDirectory(&directory);
    }

    // A dataset over the table in the test's directory, not yet open.
    std::unique_ptr<TEngineDataSet> NewDataSet() {
        auto dataSet = std::make_unique<TEngineDataSet>();
        dataSet->SetDatabaseName(dir.Path());
        return dataSet;
    }

private:
    static void PutText(strata::TDataCursor& cursor, std::vector<std::uint8_t>& image, std::uint16_t field,
                        const std::string& text) {
        cursor.PutField(field, image, false, false, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
};

}  // namespace components::testing
