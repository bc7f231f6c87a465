// Shared editing across processes: four child processes open the indexed test table shared,
// each with its own cursor, and append their own records, edit some of them again and again
// (pessimistic protocol: the record locked from the edit's start to its post) and read the
// others' records while they go. Each record says who wrote it and how often it was edited in
// its Name ("w<worker>-<number>-v<edits>"), its Amount (worker * 10,000 + number) and its Tag
// ("w<worker>"), so a reader can tell a torn record from a whole one.
//
// Afterwards, in the test's process: every record of every worker is there exactly once with
// its last edit, the table opens with its header checks, each index's tree passes its checker
// and holds one key per live record, and the record-status index counts the live records.
#include "engine/index/IndexTreeCheck.h"
#include "tests/engine/cursor/CursorFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace strata::testing_cursor {
namespace {

constexpr int WorkerCount = 4;
constexpr int RecordsPerWorker = 2'000;
constexpr int EditEvery = 3;  // one edit of an earlier record after every third append
constexpr int ReadEvery = 10;  // a short walk over everybody's records after every tenth
constexpr std::int32_t WorkerAmountBase = 10'000;

struct TPosted {
    int Worker = 0;
    int Number = 0;
    int Edits = 0;
};

std::string NameOf(const TPosted& record) {
    return "w" + std::to_string(record.Worker) + "-" + std::to_string(record.Number) + "-v" +
           std::to_string(record.Edits);
}

// A record as read: what its Name says, checked against its Amount and Tag; nothing when
// they disagree (a torn record).
std::optional<TPosted> ReadPosted(TDataCursor& cursor, std::span<const std::uint8_t> record) {
    const auto value = [&](std::uint16_t field) {
        std::vector<char> bytes(cursor.GetFieldDefinition(field).PhysicalSize + 1u, 0);
        bool isNull = false;
        cursor.GetField(field, record, isNull, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size() - 1});
        return bytes;
    };
    const std::vector<char> name = value(1);
    std::int32_t amount = 0;
    std::memcpy(&amount, value(2).data(), sizeof amount);
    const std::string tag = value(3).data();
    TPosted posted;
    if (std::sscanf(name.data(), "w%d-%d-v%d", &posted.Worker, &posted.Number, &posted.Edits) != 3) return {};
    if (amount != posted.Worker * WorkerAmountBase + posted.Number) return {};
    if (tag != "w" + std::to_string(posted.Worker)) return {};
    return posted;
}

void PutPosted(TDataCursor& cursor, std::span<std::uint8_t> record, const TPosted& posted) {
    const std::string name = NameOf(posted);
    const std::int32_t amount = posted.Worker * WorkerAmountBase + posted.Number;
    const std::string tag = "w" + std::to_string(posted.Worker);
    cursor.PutField(1, record, false, false, {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
    cursor.PutField(2, record, false, false, {reinterpret_cast<const std::uint8_t*>(&amount), 4});
    cursor.PutField(3, record, false, false, {reinterpret_cast<const std::uint8_t*>(tag.data()), tag.size()});
}

// One worker's run in a child process: its records' final state goes to `result` (one line
// a record: number and edits), a failure to standard error and the exit code.
int RunWorker(const std::string& path, int worker, const std::string& result) {
    try {
        TDataSession session(false);
        session.SetLockRetries(200);  // the others hold the table only for one write each
        session.SetLockWait(2);
        TDataDirectory& directory = session.OpenDataDirectory("BASE", path);
        TDataCursor cursor(directory);
        cursor.SetTableName("base");
        cursor.OpenCursor();
        cursor.SetIndexPos(NoIndexPos);
        std::mt19937 random(static_cast<unsigned>(worker));
        std::vector<std::uint8_t> record(cursor.GetRecordSize());
        std::vector<TPosted> mine;
        std::vector<std::int32_t> slots;
        for (int number = 1; number <= RecordsPerWorker; ++number) {
            cursor.InitRecord(record);
            mine.push_back({worker, number, 0});
            PutPosted(cursor, record, mine.back());
            cursor.AppendRecord(record, true);
            slots.push_back(cursor.GetPhysicalRecordNumber());
            if (number % EditEvery == 0) {
                const std::size_t which = random() % mine.size();
                const std::int32_t slot = slots[which];
                if (!cursor.SetToBookmark({reinterpret_cast<const std::uint8_t*>(&slot), 4}))
                    throw std::runtime_error("own record " + std::to_string(slot) + " is gone");
                if (cursor.GetCurrentRecord(record) != STRATA_NONE ||
                    cursor.GetCurrentRecord(record, true) != STRATA_NONE)
                    throw std::runtime_error("own record " + std::to_string(slot) + " cannot be read");
                ++mine[which].Edits;
                PutPosted(cursor, record, mine[which]);
                cursor.ModifyRecord(record, true, true);
            }
            if (number % ReadEvery == 0) {
                cursor.SetToRecordNumber(static_cast<std::int32_t>(random() % (cursor.GetRecordCount() + 1)));
                for (int step = 0; step < 20 && cursor.GetNextRecord(record) == STRATA_NONE; ++step) {
                    if (!ReadPosted(cursor, record))
                        throw std::runtime_error("torn record in slot " + std::to_string(cursor.GetPhysicalRecordNumber()));
                }
            }
        }
        cursor.CloseCursor(false);
        std::ofstream out(result);
        for (const TPosted& posted : mine) out << posted.Number << ' ' << posted.Edits << '\n';
        return out ? 0 : 3;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "worker %d: %s\n", worker, error.what());
        return 2;
    }
}

class SharedEditingTest : public CursorTest {
protected:
    SharedEditingTest() : CursorTest(IndexedCursorTableDefinition()) {}
};

TEST_F(SharedEditingTest, FourProcessesAppendAndEditTheirOwnRecordsWhileReadingTheOthers) {
    std::vector<pid_t> children;
    for (int worker = 1; worker <= WorkerCount; ++worker) {
        const std::string result = dir.Path() + "/worker" + std::to_string(worker);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) _exit(RunWorker(dir.Path(), worker, result));
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a worker failed (its reason is above)";
    }

    std::map<std::pair<int, int>, int> expected;  // (worker, number) -> edits
    for (int worker = 1; worker <= WorkerCount; ++worker) {
        std::ifstream in(dir.Path() + "/worker" + std::to_string(worker));
        int number = 0;
        int edits = 0;
        while (in >> number >> edits) expected[{worker, number}] = edits;
    }
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(WorkerCount * RecordsPerWorker));

    TDataCursor& cursor = NewCursor();
    cursor.OpenCursor();
    cursor.SetIndexPos(NoIndexPos);
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    std::map<std::pair<int, int>, int> found;
    while (cursor.GetNextRecord(record) == STRATA_NONE) {
        const std::optional<TPosted> posted = ReadPosted(cursor, record);
        ASSERT_TRUE(posted) << "slot " << cursor.GetPhysicalRecordNumber() << " holds a torn record";
        ASSERT_TRUE(found.emplace(std::pair{posted->Worker, posted->Number}, posted->Edits).second)
            << NameOf(*posted) << " is there twice";
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(cursor.GetActualRecordCount(), WorkerCount * RecordsPerWorker);
    TIndexFile& indexes = cursor.GetTable()->GetIndexFile();
    for (const std::uint8_t slot : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}, RecordStatusIndexSlot})
        EXPECT_EQ(CheckIndexTree(indexes, slot).KeyCount, WorkerCount * RecordsPerWorker) << "index " << int(slot);
    EXPECT_NO_THROW(CheckIndexFilePages(indexes));
}

}  // namespace
}  // namespace strata::testing_cursor
