// The dataset core over real engine tables: moving through more records than buffers, record
// numbers, posting with the engine's string rule, cancelling, deleting, bookmarks, an empty
// dataset's fields, field definitions, and posts that fail.
#include "components/StrataSession.h"
#include "framework/data/DataSource.h"
#include "framework/data/DateTime.h"
#include "support/FieldTypes.h"
#include "tests/components/EngineDataSet.h"

#include <filesystem>
#include <string>
#include <vector>

namespace components::testing {
namespace {

using framework::TBookmark;

// Pads one-digit numbers with a zero, so 7 gives "n07" and 15 gives "n15". Up to 99, text order
// then agrees with number order.
std::string Nick(int number) {
    std::string text = std::to_string(number);
    return "n" + std::string(text.size() < 2 ? 1 : 0, '0') + text;
}

// Record n gets Nick(n) and family "F" + Nick(n), for example "n03" and "Fn03".
std::vector<TFriend> Numbered(int count) {
    std::vector<TFriend> records;
    for (int number = 1; number <= count; ++number) records.emplace_back(Nick(number), "F" + Nick(number));
    return records;
}

class DataSetRecordsTest : public EngineTableTest {};

TEST_F(DataSetRecordsTest, ScrollsBothWaysThroughMoreRecordsThanBuffers) {
    // Twenty records against a link that asks for 5 buffers. The dataset must refill its buffers
    // while it scrolls.
    MakeFriends(Numbered(20));
    auto dataSet = NewDataSet();
    framework::TDataSource source(dataSet.get());
    framework::TDataLink link;
    link.SetDataSource(&source);
    link.SetBufferCount(5);
    dataSet->Open();
    framework::TField& nick = dataSet->FieldByName("Nick");
    EXPECT_EQ(dataSet->GetRecordCount(), 20);
    EXPECT_EQ(link.GetRecordCount(), 5);

    // Each step checks value, record number and the dataset's own invariants. A Next on record 20
    // sets EOF and stays on "n20".
    for (int number = 1; number <= 20; ++number) {
        EXPECT_EQ(nick.GetAsString(), Nick(number));
        EXPECT_EQ(dataSet->GetRecNo(), number);
        dataSet->CheckInvariants();
        dataSet->Next();
    }
    EXPECT_TRUE(dataSet->GetEOF());
    EXPECT_EQ(nick.GetAsString(), Nick(20));
    // Prior from record 1 sets BOF and leaves "n01" current.
    for (int number = 20; number >= 1; --number) {
        EXPECT_EQ(nick.GetAsString(), Nick(number));
        EXPECT_EQ(dataSet->GetRecNo(), number);
        dataSet->Prior();
    }
    EXPECT_TRUE(dataSet->GetBOF());

    dataSet->Last();
    EXPECT_EQ(nick.GetAsString(), Nick(20));
    // MoveBy(-7) from record 20 lands on 13 and answers 7, the number of records moved.
    EXPECT_EQ(dataSet->MoveBy(-7), 7);
    EXPECT_EQ(nick.GetAsString(), Nick(13));
    EXPECT_EQ(dataSet->GetRecNo(), 13);
    dataSet->First();
    EXPECT_EQ(nick.GetAsString(), Nick(1));
    dataSet->CheckInvariants();
}

TEST_F(DataSetRecordsTest, RecordNumbers) {
    MakeFriends(Numbered(6));
    auto dataSet = NewDataSet();
    dataSet->Open();
    int scrolls = 0;
    dataSet->BeforeScroll = [&](framework::TDataSet&) { ++scrolls; };
    dataSet->AfterScroll = [&](framework::TDataSet&) { scrolls += 100; };
    framework::TField& nick = dataSet->FieldByName("Nick");

    // Moving from record 1 to 4 fires BeforeScroll once (+1) and AfterScroll once (+100), for 101.
    dataSet->SetRecNo(4);
    EXPECT_EQ(nick.GetAsString(), Nick(4));
    EXPECT_EQ(dataSet->GetRecNo(), 4);
    EXPECT_EQ(scrolls, 101);
    // The current number: no move, no scroll events.
    dataSet->SetRecNo(4);
    EXPECT_EQ(scrolls, 101);

    // Numbers out of range are clamped: 0 goes to the first record and 99 to the last, 6.
    dataSet->SetRecNo(0);
    EXPECT_EQ(nick.GetAsString(), Nick(1));
    EXPECT_EQ(dataSet->GetRecNo(), 1);
    dataSet->SetRecNo(99);
    EXPECT_EQ(nick.GetAsString(), Nick(6));
    EXPECT_EQ(dataSet->GetRecNo(), 6);

    // An inserted record has no number yet, -1. Cancel returns to record 6.
    dataSet->Insert();
    EXPECT_EQ(dataSet->GetRecNo(), -1);
    dataSet->Cancel();
    EXPECT_EQ(dataSet->GetRecNo(), 6);
    EXPECT_TRUE(dataSet->IsSequenced());
}

TEST_F(DataSetRecordsTest, PostingStoresValuesByTheEnginesStringRule) {
    MakeFriends({});
    auto dataSet = NewDataSet();
    dataSet->Open();
    framework::TField& nick = dataSet->FieldByName("Nick");
    framework::TField& family = dataSet->FieldByName("Family");
    framework::TField& birthday = dataSet->FieldByName("DR");
    const framework::TDateTime date = framework::EncodeDate(1984, 1, 31);

    dataSet->Append();
    // By the engine's rule, a value of only spaces is stored as null, and trailing spaces are
    // dropped while leading ones stay.
    nick.SetAsString("   ");
    family.SetAsString("  Ivanov  ");
    birthday.SetAsDateTime(date);
    EXPECT_TRUE(dataSet->GetModified());
    dataSet->Post();
    // Default fields are made anew at every opening.
    const auto expectStored = [&] {
        EXPECT_TRUE(dataSet->FieldByName("Nick").IsNull());
        EXPECT_EQ(dataSet->FieldByName("Nick").GetAsString(), "");
        EXPECT_EQ(dataSet->FieldByName("Family").GetAsString(), "  Ivanov");
        EXPECT_EQ(dataSet->FieldByName("DR").GetAsDateTime(), date);
    };
    expectStored();
    EXPECT_EQ(dataSet->GetRecNo(), 1);

    dataSet->Close();
    dataSet->Open();
    EXPECT_EQ(dataSet->GetRecordCount(), 1);
    expectStored();
}

TEST_F(DataSetRecordsTest, CancellingDropsTheChangeAndTheRecordLock) {
    MakeFriends({{"a"}, {"b"}});
    auto dataSet = NewDataSet();
    dataSet->Open();
    framework::TField& nick = dataSet->FieldByName("Nick");
    dataSet->Next();

    // Edit locks the current record, number 2. Cancel and Post each free the lock again, shown by
    // 0.
    dataSet->Edit();
    EXPECT_EQ(dataSet->GetHandle()->GetLockedRecordNumber(), 2);
    nick.SetAsString("x");
    // The old value is the stored "b", not the typed "x".
    EXPECT_EQ(nick.GetOldValue(), framework::TVariant(std::string("b")));
    dataSet->Cancel();
    EXPECT_EQ(nick.GetAsString(), "b");
    EXPECT_EQ(dataSet->GetHandle()->GetLockedRecordNumber(), 0);

    // A cancelled insert adds nothing and returns to "b".
    dataSet->Insert();
    nick.SetAsString("new");
    dataSet->Cancel();
    EXPECT_EQ(dataSet->GetRecordCount(), 2);
    EXPECT_EQ(nick.GetAsString(), "b");

    dataSet->Edit();
    nick.SetAsString("y");
    dataSet->Post();
    EXPECT_EQ(dataSet->GetHandle()->GetLockedRecordNumber(), 0);
    dataSet->Close();
    dataSet->Open();
    dataSet->Last();
    EXPECT_EQ(dataSet->FieldByName("Nick").GetAsString(), "y");
}

TEST_F(DataSetRecordsTest, DeletingMovesToTheFollowingRecord) {
    MakeFriends(Numbered(3));
    auto dataSet = NewDataSet();
    dataSet->Open();
    framework::TField& nick = dataSet->FieldByName("Nick");
    dataSet->Next();
    // Deleting the middle record shows the next one, "n03". Deleting that, the last, falls back to
    // "n01".
    dataSet->Delete();
    EXPECT_EQ(nick.GetAsString(), Nick(3));
    EXPECT_EQ(dataSet->GetRecordCount(), 2);
    dataSet->Delete();
    EXPECT_EQ(nick.GetAsString(), Nick(1));
    dataSet->Delete();
    EXPECT_TRUE(dataSet->IsEmpty());
    // A fourth Delete on the empty dataset is refused. The reopen confirms the deletions were
    // stored.
    EXPECT_EQ(DatabaseErrorOf([&] { dataSet->Delete(); }), "Cannot perform this operation on an empty dataset");
    dataSet->Close();
    dataSet->Open();
    EXPECT_TRUE(dataSet->IsEmpty());
}

TEST_F(DataSetRecordsTest, BookmarksSurviveScrollingAndFailOnceTheirRecordIsGone) {
    MakeFriends(Numbered(20));
    auto dataSet = NewDataSet();
    framework::TDataSource source(dataSet.get());
    framework::TDataLink link;
    link.SetDataSource(&source);
    // Five buffers again, so both bookmarks lie far apart in the buffer window.
    link.SetBufferCount(5);
    dataSet->Open();
    framework::TField& nick = dataSet->FieldByName("Nick");

    dataSet->SetRecNo(3);
    const TBookmark third = dataSet->GetBookmark();
    dataSet->MoveBy(12);
    const TBookmark fifteenth = dataSet->GetBookmark();
    ASSERT_EQ(nick.GetAsString(), Nick(15));
    // Bookmarks compare by position in the dataset's order. An empty bookmark sorts after any
    // other, and two empty ones are equal.
    EXPECT_EQ(dataSet->CompareBookmarks(third, fifteenth), -1);
    EXPECT_EQ(dataSet->CompareBookmarks(fifteenth, third), 1);
    EXPECT_EQ(dataSet->CompareBookmarks(third, third), 0);
    EXPECT_EQ(dataSet->CompareBookmarks({}, third), 1);
    EXPECT_EQ(dataSet->CompareBookmarks(third, {}), -1);
    EXPECT_EQ(dataSet->CompareBookmarks({}, {}), 0);

    dataSet->GotoBookmark(third);
    EXPECT_EQ(nick.GetAsString(), Nick(3));
    EXPECT_EQ(dataSet->GetRecNo(), 3);
    EXPECT_TRUE(dataSet->BookmarkValid(fifteenth));
    dataSet->Next();
    EXPECT_EQ(nick.GetAsString(), Nick(4));

    dataSet->GotoBookmark(fifteenth);
    // Deleting record 15 moves to 16 and makes its bookmark invalid, so GotoBookmark fails.
    dataSet->Delete();
    EXPECT_FALSE(dataSet->BookmarkValid(fifteenth));
    EXPECT_EQ(DatabaseErrorOf([&] { dataSet->GotoBookmark(fifteenth); }), "Record not found");
    // The dataset stays where it was, and the cursor finds its way back.
    EXPECT_EQ(nick.GetAsString(), Nick(16));
    dataSet->Next();
    EXPECT_EQ(nick.GetAsString(), Nick(17));
    dataSet->CheckInvariants();
}

// Every read on an empty dataset answers "no value" instead of failing.
TEST_F(DataSetRecordsTest, AnEmptyDatasetsFieldsHaveNoValue) {
    MakeFriends({});
    auto dataSet = NewDataSet();
    dataSet->Open();
    EXPECT_TRUE(dataSet->IsEmpty());
    EXPECT_TRUE(dataSet->GetBOF());
    EXPECT_TRUE(dataSet->GetEOF());
    EXPECT_EQ(dataSet->GetRecordCount(), 0);
    EXPECT_EQ(dataSet->GetRecNo(), -1);
    EXPECT_TRUE(dataSet->GetBookmark().empty());
    // The date reads as 0 and every field as null and "", since there is no record.
    EXPECT_EQ(dataSet->FieldByName("DR").GetAsDateTime(), 0);
    for (const char* name : {"Nick", "DR", "Foto"}) {
        EXPECT_TRUE(dataSet->FieldByName(name).IsNull()) << name;
        EXPECT_EQ(dataSet->FieldByName(name).GetAsString(), "") << name;
    }
}

TEST_F(DataSetRecordsTest, FieldDefinitionsComeFromTheEnginesDefinitions) {
    MakeFriends({});
    auto dataSet = NewDataSet();
    // Read through a cursor opened for the purpose while the dataset is closed.
    dataSet->GetFieldDefs().Update();
    ASSERT_EQ(dataSet->GetFieldDefs().Count(), strata::schema::FriendsFieldCount);
    const framework::TFieldDefs& definitions = dataSet->GetFieldDefs();
    EXPECT_EQ(definitions.Find("Nick").DataType, framework::ftString);
    EXPECT_EQ(definitions.Find("Nick").Size, 25);
    EXPECT_EQ(definitions.Find("DR").DataType, framework::ftDate);
    EXPECT_EQ(definitions.Find("DR").Size, 0);
    EXPECT_EQ(definitions.Find("Foto").DataType, framework::ftGraphic);
    EXPECT_EQ(definitions.Find("Opis").FieldNo, 13);
    EXPECT_FALSE(dataSet->GetDBFlag(dfCursorOpen));

    dataSet->Open();
    // The origin joins the table name "base" with the field name.
    EXPECT_EQ(dataSet->FieldByName("e-mail").GetOrigin(), "base.e-mail");
    const strata::TFieldDefinition nick = dataSet->GetHandle()->GetFieldDefinition(strata::schema::ffNick);
    // Adding Nick again under field number 1 makes a unique name: "Nick_1", then "Nick_2". Only
    // the second, added with the required flag, is required.
    dataSet->AddFieldDefinition(nick, false, 1);
    dataSet->AddFieldDefinition(nick, true, 1);
    EXPECT_EQ(definitions[13].Name, "Nick_1");
    EXPECT_EQ(definitions[14].Name, "Nick_2");
    EXPECT_TRUE(definitions[14].Required);

    // Each case pairs engine type, subtype, size and decimals with the framework type, size and
    // precision AddFieldDefinition is to produce.
    struct TCase {
        std::uint8_t dataType, subType, size, decimals;
        framework::TFieldType expected;
        int expectedSize, expectedPrecision;
    };
    // BCD with 2 decimals yields size 2 and precision 32. Bytes keep their size, 16. All other
    // cases yield 0 for both.
    const TCase cases[] = {
        {strata::dtBlob, 22, 0, 0, framework::ftMemo, 0, 0},
        {strata::dtBlob, 25, 0, 0, framework::ftBlob, 0, 0},
        {strata::dtBlob, 28, 0, 0, framework::ftTypedBinary, 0, 0},
        {strata::dtInteger, 29, 0, 0, framework::ftAutoInc, 0, 0},
        {strata::dtFloat, 21, 0, 0, framework::ftCurrency, 0, 0},
        {strata::dtBcd, 0, 0, 2, framework::ftBCD, 2, 32},
        {strata::dtBytes, 0, 16, 0, framework::ftBytes, 16, 0},
        {strata::dtTime, 0, 0, 0, framework::ftTime, 0, 0},
    };
    for (const TCase& test : cases) {
        strata::TFieldDefinition definition{};
        definition.FieldName.Set("Kind");
        definition.DataType = test.dataType;
        definition.SubType = test.subType;
        definition.Size = test.size;
        definition.Decimals = test.decimals;
        // Every case adds under field number 20 and is checked on the last definition, so each
        // pass looks only at its own addition.
        dataSet->AddFieldDefinition(definition, false, 20);
        const framework::TFieldDef& added = definitions[definitions.Count() - 1];
        EXPECT_EQ(added.DataType, test.expected) << int(test.dataType) << "/" << int(test.subType);
        EXPECT_EQ(added.Size, test.expectedSize) << int(test.dataType);
        EXPECT_EQ(added.Precision, test.expectedPrecision) << int(test.dataType);
        EXPECT_EQ(added.FieldNo, 20);
    }
    // A type the framework has no field type for adds nothing.
    const int count = definitions.Count();
    strata::TFieldDefinition unstored{};
    unstored.FieldName.Set("Kind");
    unstored.DataType = strata::dtUnstored;
    dataSet->AddFieldDefinition(unstored, false, 21);
    EXPECT_EQ(definitions.Count(), count);
}

TEST_F(DataSetRecordsTest, CalculatedFieldsKeepTheirValuesBesideEachRecord) {
    MakeFriends(Numbered(8));
    auto dataSet = NewDataSet();
    // The persistent field objects are attached before Open. The handler computes Label from Nick
    // for each record it is called on.
    framework::TStringField nick(25);
    nick.SetFieldName("Nick");
    nick.SetDataSet(dataSet.get());
    framework::TStringField label(30);
    label.SetFieldName("Label");
    label.SetFieldKind(framework::fkCalculated);
    label.SetDataSet(dataSet.get());
    dataSet->OnCalcFields = [&](framework::TDataSet&) { label.SetAsString("<" + nick.GetAsString() + ">"); };
    framework::TDataSource source(dataSet.get());
    framework::TDataLink link;
    link.SetDataSource(&source);
    // Three buffers for eight records, so the calculated values must be kept per buffer across
    // refills.
    link.SetBufferCount(3);
    dataSet->Open();

    for (int number = 1; number <= 8; ++number, dataSet->Next()) {
        EXPECT_EQ(label.GetAsString(), "<" + Nick(number) + ">");
    }
    const TBookmark last = dataSet->GetBookmark();
    dataSet->First();
    dataSet->GotoBookmark(last);
    EXPECT_EQ(label.GetAsString(), "<" + Nick(8) + ">");
    // Lookup answers the calculated value of the found record, "<n05>", not one left in a buffer.
    EXPECT_EQ(dataSet->Lookup("Nick", {Nick(5)}, "Label"), framework::TVariant("<" + Nick(5) + ">"));
    dataSet->Close();
}

TEST_F(DataSetRecordsTest, CopyOnAppendStartsANewRecordAsTheCurrentOne) {
    MakeFriends({{"a", "A"}, {"b", "B"}});
    auto dataSet = NewDataSet();
    dataSet->Open();
    dataSet->Next();
    // Without copy-on-append an inserted record starts empty.
    dataSet->Insert();
    EXPECT_TRUE(dataSet->FieldByName("Nick").IsNull());
    dataSet->Cancel();

    dataSet->SetCopyOnAppend(true);
    dataSet->Insert();
    // With it, the new record starts as a copy of the current record, "b" and "B". Posting makes
    // three records.
    EXPECT_EQ(dataSet->FieldByName("Nick").GetAsString(), "b");
    EXPECT_EQ(dataSet->FieldByName("Family").GetAsString(), "B");
    dataSet->Post();
    EXPECT_EQ(dataSet->GetRecordCount(), 3);
}

TEST_F(DataSetRecordsTest, AFailedPostOfAMissingRequiredValueKeepsTheTypedValues) {
    MakeFriends({}, {.nickRequired = true});
    auto dataSet = NewDataSet();
    dataSet->Open();
    framework::TField& nick = dataSet->FieldByName("Nick");
    framework::TField& family = dataSet->FieldByName("Family");
    dataSet->Append();
    family.SetAsString("Petrov");
    // The field object's required check refuses the post first. The dataset stays in insert state,
    // and the typed family is kept.
    EXPECT_EQ(DatabaseErrorOf([&] { dataSet->Post(); }), "Field 'Nick' must have a value");
    EXPECT_EQ(dataSet->GetState(), framework::dsInsert);
    EXPECT_EQ(family.GetAsString(), "Petrov");

    // The engine's own check, past a field object that does not ask for a value.
    nick.SetRequired(false);
    try {
        dataSet->Post();
        ADD_FAILURE() << "the post went through";
    } catch (const strata::EStrataEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), strata::STRATA_REQDERR);
    }
    EXPECT_EQ(dataSet->GetState(), framework::dsInsert);
    EXPECT_EQ(family.GetAsString(), "Petrov");

    nick.SetAsString("p");
    dataSet->Post();
    EXPECT_EQ(dataSet->GetRecordCount(), 1);
}

TEST_F(DataSetRecordsTest, AFailedPostOfARecordLockedElsewhereKeepsTheTypedValues) {
    MakeFriends({{"a"}});
    // Optimistic locking with one retry and a minimal wait makes the blocked post fail soon
    // instead of waiting long.
    Default().SetLockProtocol(strata::lpOptimistic);
    Default().SetLockRetryCount(1);
    Default().SetLockWaitTime(1);
    auto dataSet = NewDataSet();
    dataSet->Open();
    framework::TField& nick = dataSet->FieldByName("Nick");

    // A cursor of another session holds the record for its own edit.
    strata::TDataSession& otherSession = Sessions().AddSession("Other").GetHandle();
    // A second session opens the same directory, so its cursor competes with the dataset for the
    // record.
    strata::TDataDirectory& otherDirectory = otherSession.OpenDataDirectory(std::string(), dir.Path());
    auto other = std::make_unique<strata::TDataCursor>(otherDirectory);
    other->SetTableName(strata::schema::FriendsTableName);
    other->OpenCursor();
    std::vector<std::uint8_t> image(other->GetRecordSize());
    ASSERT_EQ(other->GetNextRecord(image), strata::STRATA_NONE);
    // Reads the first record into image, with the second argument set to true. The post below,
    // failing with STRATA_RECLOCKFAILED, shows that the other cursor now holds that record for its
    // own edit.
    ASSERT_EQ(other->GetCurrentRecord(image, true), strata::STRATA_NONE);

    dataSet->Edit();
    nick.SetAsString("mine");
    try {
        dataSet->Post();
        ADD_FAILURE() << "the post went through";
    } catch (const strata::EStrataEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), strata::STRATA_RECLOCKFAILED);
    }
    EXPECT_EQ(dataSet->GetState(), framework::dsEdit);
    EXPECT_EQ(nick.GetAsString(), "mine");

    // Once the other cursor drops its hold, the same post goes through with the typed value.
    other->CancelRecord();
    dataSet->Post();
    EXPECT_EQ(nick.GetAsString(), "mine");
    // Teardown of the other cursor runs in order: close it, free it, then close its directory in
    // its session.
    other->CloseCursor(false);
    other.reset();
    otherSession.CloseDataDirectory(&otherDirectory);
}

TEST_F(DataSetRecordsTest, FlushBuffersWritesAnExclusiveTablesCachedRecords) {
    MakeFriends({});
    auto dataSet = NewDataSet();
    // An exclusive table is opened, and its posted record is cached rather than written to the
    // data file right away.
    dataSet->exclusive = true;
    dataSet->Open();
    dataSet->Append();
    dataSet->FieldByName("Nick").SetAsString("a");
    dataSet->Post();
    const std::string dataFile = dir / "base.DAT";
    const auto cachedSize = std::filesystem::file_size(dataFile);
    dataSet->FlushBuffers();
    // FlushBuffers writes the cached record, so the data file grows by exactly one record's size.
    EXPECT_EQ(std::filesystem::file_size(dataFile), cachedSize + strata::schema::FriendsRecordSize);
}

}  // namespace
}  // namespace components::testing
