// The engine end to end, as the address book uses it and through the cursor only: the table
// "base" with its thirteen fields in the Russian language, 10,000 friends appended with
// Cyrillic names in Windows-1251 and, for one in eight, a photo of 0 to 200 KB; the table
// closed and reopened and every field and photo byte read back; 1,000 friends edited (text,
// date and photo changed, photos added, replaced and removed) and 1,000 deleted; reopened
// and checked again. Besides what the cursor reads, the data file's slots and the BLOB
// file's blocks are checked against the model: each deleted slot is marked deleted, and the
// free chain and the live photos' chains hold every block of the BLOB file exactly once.
#include "engine/format/FieldValues.h"
#include "engine/record/Record.h"
#include "platform/FaultInjection.h"
#include "tests/engine/blob/BlobBlockAudit.h"
#include "tests/engine/cursor/CursorFixture.h"
#include "tests/engine/table/FriendsTable.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace strata::testing_cursor {
namespace {

using TBytes = std::vector<std::uint8_t>;

constexpr std::uint16_t RussianLanguageID = 0x0419;
constexpr int FriendsCount = 10'000;
constexpr int EditedCount = 1'000;
constexpr int DeletedCount = 1'000;
constexpr std::uint16_t DateField = 7;   // DR
constexpr std::uint16_t PhotoField = 8;  // Foto
constexpr int PhotoEvery = 8;            // an address book where one friend in eight has a photo
constexpr std::int64_t MaxPhotoSize = 200 * 1024;

// Cyrillic text in Windows-1251, from UTF-16 (А ... я and Ё, ё; other characters as they are).
std::string Windows1251(std::u16string_view text) {
    std::string bytes;
    for (const char16_t c : text) {
        if (c >= u'А' && c <= u'я') bytes.push_back(static_cast<char>(0xC0 + (c - u'А')));
        else if (c == u'Ё') bytes.push_back(static_cast<char>(0xA8));
        else if (c == u'ё') bytes.push_back(static_cast<char>(0xB8));
        else bytes.push_back(static_cast<char>(c));
    }
    return bytes;
}

// A friend as the model keeps it: the text of each string field by position (empty: null),
// the birthday, and the photo as its size and the seed of its bytes (size 0: none).
struct TFriendModel {
    std::array<std::string, 14> Texts;
    std::optional<std::int32_t> Birthday;
    std::int64_t PhotoSize = 0;
    std::uint32_t PhotoSeed = 0;
    bool Deleted = false;
};

TBytes PhotoBytes(const TFriendModel& model) {
    TBytes bytes(static_cast<std::size_t>(model.PhotoSize));
    std::minstd_rand random(model.PhotoSeed);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

TTableDefinition AddressBookDefinition() {
    TTableDefinition definition;
    definition.LanguageID = RussianLanguageID;
    definition.FieldDefinitions = testing_table::FriendsDefinitions();
    return definition;
}

class AddressBookEndToEndTest : public CursorTest {
protected:
    AddressBookEndToEndTest() : CursorTest(AddressBookDefinition()) {}

    TFriendModel NewFriend() {
        static const std::u16string_view families[] = {u"Иванов", u"Смирнов", u"Кузнецов", u"Попов", u"Соколов",
                                                        u"Лебедев", u"Козлов", u"Новиков", u"Морозов", u"Волков"};
        static const std::u16string_view names[] = {u"Александр", u"Сергей", u"Дмитрий", u"Андрей", u"Алексей",
                                                     u"Ольга", u"Татьяна", u"Елена", u"Наталья", u"Ирина"};
        static const std::u16string_view patronymics[] = {u"Александрович", u"Сергеевич", u"Петровна", u"Ивановна"};
        static const std::u16string_view nicks[] = {u"Саша", u"Серёжа", u"Дима", u"Лёха", u"Оля", u"Таня", u"Лена"};
        TFriendModel model;
        model.Texts[1] = Windows1251(nicks[random() % std::size(nicks)]) + std::to_string(random() % 1000);
        if (random() % 3 == 0) model.Texts[2] = Windows1251(nicks[random() % std::size(nicks)]);
        model.Texts[4] = Windows1251(families[random() % std::size(families)]);
        model.Texts[5] = Windows1251(names[random() % std::size(names)]);
        model.Texts[6] = Windows1251(patronymics[random() % std::size(patronymics)]);
        if (random() % 5 != 0) model.Birthday = 708'000 + static_cast<std::int32_t>(random() % 22'000);
        if (random() % 4 == 0) model.Texts[9] = "www." + std::to_string(random()) + ".narod.ru";
        if (random() % 2 == 0) model.Texts[10] = "friend" + std::to_string(random() % 100000) + "@mail.ru";
        if (random() % 3 == 0) model.Texts[11] = std::to_string(100000000 + random() % 900000000);
        model.Texts[12] = "+7 9" + std::to_string(10 + random() % 90) + " " + std::to_string(100 + random() % 900);
        if (random() % 2 == 0) model.Texts[13] = Windows1251(u"Познакомились в институте, любит шахматы");
        if (random() % PhotoEvery == 0) NewPhoto(model);
        return model;
    }
    void NewPhoto(TFriendModel& model) {
        model.PhotoSize = static_cast<std::int64_t>(random() % (MaxPhotoSize + 1));
        model.PhotoSeed = static_cast<std::uint32_t>(random());
    }

    // The model's fields into a record image through the cursor: strings and the date with
    // PutField, the photo through an open BLOB truncated and written whole (as the address
    // book's photo stream does); a photo that stays as stored is not opened at all.
    void PutFriend(TDataCursor& cursor, std::span<std::uint8_t> record, const TFriendModel& model, bool photoChanged) {
        for (std::uint16_t field = 1; field <= 13; ++field) {
            if (field == DateField || field == PhotoField) continue;
            const std::string& text = model.Texts[field];
            cursor.PutField(field, record, false, false,
                            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        }
        if (model.Birthday) {
            const std::int32_t day = *model.Birthday;
            cursor.PutField(DateField, record, false, false, {reinterpret_cast<const std::uint8_t*>(&day), 4});
        } else {
            cursor.PutField(DateField, record, false, false, {});
        }
        if (!photoChanged) return;
        ASSERT_EQ(cursor.OpenBlob(PhotoField, record, false, bmReadWrite, false), STRATA_NONE);
        ASSERT_EQ(cursor.TruncateBlob(PhotoField, record, false, 0), STRATA_NONE);
        const TBytes photo = PhotoBytes(model);
        if (!photo.empty()) {
            ASSERT_EQ(cursor.PutBlob(PhotoField, record, false, photo, 0), STRATA_NONE);
        }
    }

    void CheckFriend(TDataCursor& cursor, std::span<std::uint8_t> record, const TFriendModel& model,
                     std::int32_t recordNumber) {
        for (std::uint16_t field = 1; field <= 13; ++field) {
            if (field == DateField || field == PhotoField) continue;
            const TFieldDefinition& definition = cursor.GetFieldDefinition(field);
            std::vector<std::uint8_t> value(definition.PhysicalSize);
            bool isNull = false;
            cursor.GetField(field, record, isNull, value);
            const std::string text(reinterpret_cast<const char*>(value.data()));
            ASSERT_EQ(isNull, model.Texts[field].empty()) << "record " << recordNumber << " field " << field;
            ASSERT_EQ(text, model.Texts[field]) << "record " << recordNumber << " field " << field;
        }
        std::int32_t day = 0;
        bool isNull = false;
        cursor.GetField(DateField, record, isNull, {reinterpret_cast<std::uint8_t*>(&day), 4});
        ASSERT_EQ(isNull, !model.Birthday.has_value()) << "record " << recordNumber;
        if (model.Birthday) {
            ASSERT_EQ(day, *model.Birthday) << "record " << recordNumber;
        }

        ASSERT_EQ(cursor.OpenBlob(PhotoField, record, false, bmRead, false), STRATA_NONE);
        std::uint32_t size = 0;
        ASSERT_EQ(cursor.GetBlobSize(PhotoField, record, false, size), STRATA_NONE);
        ASSERT_EQ(size, model.PhotoSize) << "record " << recordNumber;
        TBytes photo(size);
        std::uint32_t read = 0;
        ASSERT_EQ(cursor.GetBlob(PhotoField, record, false, read, photo, 0), STRATA_NONE);
        ASSERT_EQ(read, size);
        ASSERT_TRUE(photo == PhotoBytes(model)) << "record " << recordNumber << ": photo bytes differ";
        ASSERT_EQ(cursor.FreeBlob(PhotoField, record, false, false), STRATA_NONE);
    }

    // Every live friend through a cursor walking in physical order (slots are never reused:
    // the table has no primary index), then the slots and BLOB blocks behind them.
    void CheckTable(const std::string& when) {
        TDataCursor& cursor = OpenCursor();
        TBytes record(cursor.GetRecordSize());
        std::size_t next = 0;
        std::int32_t live = 0;
        while (cursor.GetNextRecord(record) == STRATA_NONE) {
            const std::int32_t number = cursor.GetPhysicalRecordNumber();
            while (next < friends.size() && friends[next].Deleted) ++next;
            ASSERT_EQ(number, static_cast<std::int32_t>(next + 1)) << when << ": the walk skipped or repeated a friend";
            ASSERT_NO_FATAL_FAILURE(CheckFriend(cursor, record, friends[next], number)) << when;
            ++next;
            ++live;
        }
        const auto expected = std::count_if(friends.begin(), friends.end(), [](const auto& f) { return !f.Deleted; });
        ASSERT_EQ(live, expected) << when;
        ASSERT_EQ(cursor.GetRecordCount(), expected) << when;
        ASSERT_EQ(cursor.GetActualRecordCount(), expected) << when;

        TDataTable& table = *cursor.GetTable();
        ASSERT_EQ(table.GetPhysicalRecordsUsed(), static_cast<std::int32_t>(friends.size())) << when;
        std::vector<testing_blob::TLiveBlob> photos;
        const TFieldDefinition photoField = cursor.GetFieldDefinition(PhotoField);
        for (std::int32_t n = 1; n <= table.GetPhysicalRecordsUsed(); ++n) {
            TPinnedRecord slot;
            ASSERT_TRUE(table.GetRecord(cursor.GetFileReads(), n, slot, true, false, true)) << when;
            const std::span<const std::uint8_t> bytes = slot->GetRecordBufferPtr();
            ASSERT_EQ(bytes[0] != 0, friends[n - 1].Deleted) << when << ": slot " << n;
            const TBlobReference photo = GetBlobReference(bytes, photoField);
            if (friends[n - 1].Deleted) {
                ASSERT_EQ(photo.FirstBlockNumber, 0) << when << ": deleted slot " << n << " keeps its photo";
            } else {
                photos.push_back({photo.FirstBlockNumber, photo.BlobSignature, friends[n - 1].PhotoSize});
            }
        }
        ASSERT_NO_FATAL_FAILURE(
            testing_blob::AuditBlobBlocks(table.GetBlobFile(), cursor.GetFileReads(), photos, when));
        cursor.CloseCursor(false);
    }

    // The record `number` made current, in physical order.
    static void GoTo(TDataCursor& cursor, std::int32_t number) {
        ASSERT_TRUE(GoToBookmark(cursor, number)) << "record " << number;
    }

    std::mt19937 random{20261213};
    std::vector<TFriendModel> friends;
};

TEST_F(AddressBookEndToEndTest, FriendsSurviveAppendsEditsDeletesAndReopenings) {
    {
        TDataCursor& cursor = OpenCursor();
        TBytes record(cursor.GetRecordSize());
        for (int i = 0; i < FriendsCount; ++i) {
            friends.push_back(NewFriend());
            cursor.InitRecord(record);
            ASSERT_NO_FATAL_FAILURE(PutFriend(cursor, record, friends.back(), friends.back().PhotoSize > 0));
            cursor.AppendRecord(record, true);
            ASSERT_EQ(cursor.GetPhysicalRecordNumber(), i + 1);
            // The image takes the stored photo: no handle stays behind to fill the cursor's 128.
            ASSERT_FALSE(cursor.ValidBlobHandle(PhotoField, record, false));
        }
        cursor.CloseCursor(false);
    }
    ASSERT_NO_FATAL_FAILURE(CheckTable("after the appends"));

    {
        TDataCursor& cursor = OpenCursor();
        TBytes record(cursor.GetRecordSize());
        std::vector<std::int32_t> numbers(friends.size());
        for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<std::int32_t>(i + 1);
        std::shuffle(numbers.begin(), numbers.end(), random);
        for (int i = 0; i < EditedCount; ++i) {
            const std::int32_t number = numbers[static_cast<std::size_t>(i)];
            TFriendModel& model = friends[static_cast<std::size_t>(number - 1)];
            ASSERT_NO_FATAL_FAILURE(GoTo(cursor, number));
            // The edit starts from the record as read, which the lock finds unchanged.
            ASSERT_EQ(cursor.GetCurrentRecord(record), STRATA_NONE);
            ASSERT_EQ(cursor.GetCurrentRecord(record, true), STRATA_NONE);
            TFriendModel edited = NewFriend();
            const bool photoChanged = i % 3 != 0;
            if (i % 3 == 1) {
                edited.PhotoSize = 0;  // removed (or still none)
            } else if (i % 3 == 2) {
                NewPhoto(edited);  // replaced or added
            } else {
                edited.PhotoSize = model.PhotoSize;
                edited.PhotoSeed = model.PhotoSeed;
            }
            ASSERT_NO_FATAL_FAILURE(PutFriend(cursor, record, edited, photoChanged));
            cursor.ModifyRecord(record, true, true);
            model = edited;
        }
        for (int i = EditedCount; i < EditedCount + DeletedCount; ++i) {
            const std::int32_t number = numbers[static_cast<std::size_t>(i)];
            ASSERT_NO_FATAL_FAILURE(GoTo(cursor, number));
            ASSERT_EQ(cursor.GetCurrentRecord(record), STRATA_NONE);
            cursor.DeleteRecord(record, true);
            friends[static_cast<std::size_t>(number - 1)].Deleted = true;
        }
        cursor.CloseCursor(false);
    }
    ASSERT_NO_FATAL_FAILURE(CheckTable("after the edits and deletes"));
}

// A full disk under every kind of write that carries a photo: the append, the photo's
// replacement and the delete that frees it each fail, and the table is left as it was: the
// same friends and photos, no block of the BLOB file lost or held twice.
TEST_F(AddressBookEndToEndTest, PhotoWritesOnAFullDiskLeaveTheTableAsItWas) {
    TDataCursor& cursor = OpenCursor();
    TBytes record(cursor.GetRecordSize());
    for (int i = 0; i < 20; ++i) {
        friends.push_back(NewFriend());
        NewPhoto(friends.back());
        cursor.InitRecord(record);
        ASSERT_NO_FATAL_FAILURE(PutFriend(cursor, record, friends.back(), true));
        cursor.AppendRecord(record, true);
    }
    {
        platform::FaultInjector faults;
        faults.Fail(platform::Call::Write, ENOSPC, {.times = -1});
        TFriendModel extra = NewFriend();
        NewPhoto(extra);
        cursor.InitRecord(record);
        ASSERT_NO_FATAL_FAILURE(PutFriend(cursor, record, extra, true));
        EXPECT_EQ(RaisedCode([&] { cursor.AppendRecord(record, true); }), STRATA_WRITEERR);

        ASSERT_NO_FATAL_FAILURE(GoTo(cursor, 5));
        ASSERT_EQ(cursor.GetCurrentRecord(record), STRATA_NONE);
        ASSERT_EQ(cursor.GetCurrentRecord(record, true), STRATA_NONE);
        ASSERT_NO_FATAL_FAILURE(PutFriend(cursor, record, extra, true));
        EXPECT_EQ(RaisedCode([&] { cursor.ModifyRecord(record, true, true); }), STRATA_WRITEERR);
        cursor.CancelRecord();
        cursor.FreeAllBlobs(true);

        ASSERT_NO_FATAL_FAILURE(GoTo(cursor, 7));
        ASSERT_EQ(cursor.GetCurrentRecord(record), STRATA_NONE);
        EXPECT_EQ(RaisedCode([&] { cursor.DeleteRecord(record, true); }), STRATA_WRITEERR);
    }
    EXPECT_EQ(cursor.GetRecordCount(), 20);
    cursor.CloseCursor(false);
    ASSERT_NO_FATAL_FAILURE(CheckTable("after the failed writes"));
}

}  // namespace
}  // namespace strata::testing_cursor
