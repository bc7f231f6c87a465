// Changes a user makes to a friends table, for the tests that strike them in the middle (a
// write failing, the writer killed, the power cut) and check the table the next opener finds.
//
// A friends table (index on Nick, photos) of 20 friends is prepared once per test suite; each
// change runs on a fresh copy of it, through one session with one cursor (TEditor). A table
// reopened after the strike must be `VerifyTable`-clean, without a journal beside it, and hold
// the friends (ReadFriends) of a state the change sequence passed through.
#pragma once

#include "engine/cursor/DataCursor.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "engine/verify/TableVerify.h"
#include "platform/FaultInjection.h"
#include "schema/FriendsTable.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"
#include "tests/engine/cursor/NickIndexedFriendsTable.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace strata::testing_cursor {

using TFriendLines = std::vector<std::string>;

inline constexpr std::uint16_t JournaledNickField = schema::ffNick;
inline constexpr std::uint16_t JournaledPhotoField = schema::ffFoto;
inline constexpr int PreparedFriendCount = 20;
// Large enough that the exclusive load's BLOB blocks overflow their cache and are written to
// make room before the close commits them.
inline constexpr std::uint32_t LargePhotoSize = 400'000;

inline void CheckBlobCall(TErrorCode code) {
    if (code != STRATA_NONE) throw std::runtime_error("BLOB call answered " + std::to_string(code));
}

// One session on the directory with one cursor on the table.
class TEditor {
public:
    TEditor(const std::string& path, bool exclusive, const std::string& table = "base") {
        Session.SetLockRetries(2);
        Session.SetLockWait(5);
        Directory = &Session.OpenDataDirectory("BASE", path);
        Cursor = std::make_unique<TDataCursor>(*Directory);
        Cursor->SetTableName(table);
        Cursor->SetExclusive(exclusive);
        Cursor->OpenCursor();
        Cursor->SetIndexPos(NoIndexPos);
    }
    TEditor(const TEditor&) = delete;
    TEditor& operator=(const TEditor&) = delete;
    ~TEditor() {
        try {
            Close();
        } catch (const std::exception&) {  // a failing close is the test's to see through Close
        }
    }
    void Close() {
        if (Cursor != nullptr) {
            std::unique_ptr<TDataCursor> closing = std::move(Cursor);
            closing->CloseCursor(false);
        }
        Session.FreeDataDirectories();
    }
    TDataCursor& operator*() { return *Cursor; }

private:
    TDataSession Session{false};
    TDataDirectory* Directory = nullptr;
    std::unique_ptr<TDataCursor> Cursor;
};

inline std::span<const std::uint8_t> TextBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string Nick(TDataCursor& cursor, std::span<const std::uint8_t> record) {
    std::vector<std::uint8_t> value(cursor.GetFieldDefinition(JournaledNickField).PhysicalSize + 1);
    bool isNull = false;
    cursor.GetField(JournaledNickField, record, isNull, value);
    return isNull ? std::string() : std::string(reinterpret_cast<const char*>(value.data()));
}

// Every live friend as "nick:photo size:photo checksum", in slot order.
inline TFriendLines ReadFriends(TDataCursor& cursor) {
    TFriendLines lines;
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == STRATA_NONE) {
        const std::vector<std::uint8_t> photo = ReadWholeBlob(cursor, JournaledPhotoField, record);
        std::uint64_t hash = 1469598103934665603ull;
        for (std::uint8_t byte : photo) hash = (hash ^ byte) * 1099511628211ull;
        lines.push_back(Nick(cursor, record) + ":" + std::to_string(photo.size()) + ":" + std::to_string(hash));
    }
    return lines;
}

inline void AppendFriend(TDataCursor& cursor, const std::string& nick, std::uint32_t photoSize, std::uint32_t seed) {
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.InitRecord(record);
    cursor.PutField(JournaledNickField, record, false, false, TextBytes(nick));
    CheckBlobCall(cursor.OpenBlob(JournaledPhotoField, record, false, bmReadWrite, false));
    if (photoSize > 0) CheckBlobCall(cursor.PutBlob(JournaledPhotoField, record, false, PhotoBytes(photoSize, seed), 0));
    cursor.AppendRecord(record, true);
}

// The current record of the friend with this nick, locked for editing.
inline std::vector<std::uint8_t> GoToFriend(TDataCursor& cursor, const std::string& nick) {
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == STRATA_NONE)
        if (Nick(cursor, record) == nick && cursor.GetCurrentRecord(record, true) == STRATA_NONE) return record;
    throw std::runtime_error("no friend " + nick);
}

// work() in a transaction of the cursor's directory, committed to disk; rolled back when it
// or the commit fails, the failure going on.
inline void InTransaction(TDataCursor& cursor, const std::function<void()>& work) {
    TDataDirectory& directory = cursor.GetDirectory();
    directory.StartTransaction();
    try {
        work();
        directory.CommitTransaction(true, true);
    } catch (...) {
        directory.RollbackTransaction();
        throw;
    }
}

// A change as a user makes it, on a table opened exclusively or shared.
struct TChange {
    const char* Name;
    bool Exclusive;
    std::function<void(TDataCursor&)> Run;
};

inline const std::vector<TChange>& Changes() {
    static const std::vector<TChange> changes{
        {"shared append with a photo", false, [](TDataCursor& c) { AppendFriend(c, "anna", 3000, 7); }},
        {"shared modify of key and photo", false,
         [](TDataCursor& c) {
             std::vector<std::uint8_t> record = GoToFriend(c, "friend05");
             c.PutField(JournaledNickField, record, false, false, TextBytes("zoya"));
             CheckBlobCall(c.OpenBlob(JournaledPhotoField, record, false, bmReadWrite, false));
             CheckBlobCall(c.TruncateBlob(JournaledPhotoField, record, false, 0));
             CheckBlobCall(c.PutBlob(JournaledPhotoField, record, false, PhotoBytes(5000, 9), 0));
             c.ModifyRecord(record, true, true);
         }},
        {"shared delete", false, [](TDataCursor& c) { c.DeleteRecord(GoToFriend(c, "friend11"), true); }},
        {"shared transaction of 100 appends", false,
         [](TDataCursor& c) {
             InTransaction(c, [&] {
                 for (int i = 0; i < 100; ++i) AppendFriend(c, "batch" + std::to_string(i), i % 10 == 0 ? 2000 : 0, 200 + i);
             });
         }},
        {"exclusive load and close", true,
         [](TDataCursor& c) {
             for (int i = 0; i < 8; ++i) AppendFriend(c, "load" + std::to_string(i), LargePhotoSize, 100 + i);
         }},
    };
    return changes;
}

class JournaledChangesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Support = std::make_unique<TSupportScope>();
        Work = std::make_unique<testing_files::TestDirectory>();
        const std::string path = *Work / "prepared/";
        std::filesystem::create_directory(path);
        CreateNickIndexedFriendsTable(path);
        TEditor editor(path, true);
        for (int i = 0; i < PreparedFriendCount; ++i)
            AppendFriend(*editor, "friend" + std::string(i < 10 ? "0" : "") + std::to_string(i), i % 3 == 0 ? 0 : 700, i);
        Before = ReadFriends(*editor);
        editor.Close();
    }
    static void TearDownTestSuite() {
        Work.reset();
        Support.reset();
    }

    // A fresh copy of the prepared table, named `table`; its directory.
    static std::string FreshTable(const std::string& name, const std::string& table = "base") {
        const std::string path = *Work / name + "/";
        std::filesystem::remove_all(path);
        std::filesystem::create_directory(path);
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            std::filesystem::copy_file(*Work / "prepared/base" + extension, path + table + extension);
        return path;
    }

    // The table opened afresh, in this process: its friends; it is sound and no journal is left.
    static TFriendLines Reopened(const std::string& path) {
        TEditor editor(path, false);
        EXPECT_FALSE(std::filesystem::exists(path + "base.JNL"));
        for (const TTableProblem& problem : VerifyTable(*(*editor).GetTable())) ADD_FAILURE() << problem.Text;
        return ReadFriends(*editor);
    }

    static inline std::unique_ptr<TSupportScope> Support;
    static inline std::unique_ptr<testing_files::TestDirectory> Work;
    static inline TFriendLines Before;
};

}  // namespace strata::testing_cursor
