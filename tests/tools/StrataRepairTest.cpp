// strata repair over damaged copies of a small address book with photos, a primary index and
// one more index: each file damaged, truncated or deleted. After each repair verify finds the
// table clean, every record that could survive the damage reads back as it was (a photo whose
// chain broke is cut short or emptied, never changed), and the backup folder holds the files
// as they were before the repair. A table whose data header is destroyed is refused and left
// as it was.
#include "tests/engine/table/FriendsTable.h"
#include "tests/tools/StrataToolFixture.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <functional>

namespace strata_tool_testing {
namespace {

namespace fs = std::filesystem;

// The address book's header with its 13 field definitions, and one slot.
constexpr std::int64_t DataHeaderBytes = strata::schema::FriendsFirstSlot;
// A record's slot size; with DataHeaderBytes, slot n (from 0) starts at DataHeaderBytes + n ×
// SlotBytes, so SlotBytes × 19 below reaches the 20th, last record.
constexpr std::int64_t SlotBytes = strata::schema::FriendsRecordSize;
// Offset IndexPage + 3 falls 3 bytes into the page after the first 4096 bytes, beyond the index
// header damage at offset 8, which ends at 608.
constexpr std::int64_t IndexPage = 4096;
// The BLOB file's header; the damages at BlobHeaderBytes + 4 and + 10 land in the first block
// after it, while offset 9 lands in the header itself.
constexpr std::int64_t BlobHeaderBytes = 512;

// Returns the value's four bytes in this machine's order, ready for Patch.
std::string Int32(std::int32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);  // the files are little-endian, as this machine
    return bytes;
}

// Overwrites bytes in place. The in | out mode keeps the rest of the file and its size, unless the
// bytes run past the end. A failed open or write is recorded against the running test.
void Patch(const std::string& path, std::int64_t offset, const std::string& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open()) << path;
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // good() stays true only if both the seek and the write succeeded.
    ASSERT_TRUE(file.good());
}

// What a damage leaves of the records.
enum class TSurvival {
    Everything,   // every record and photo as it was
    AllButLast,   // the last record lost with its cut slot
    AllButSecond, // the second record deleted: its primary key is the first one's
    PhotosShort,  // every record, some photos cut short or emptied
};

// Builds the table the repair tests damage, reads its records and checks it with verify.
class StrataRepairTest : public StrataToolTest {
protected:
    // Each call creates a new table: primary index on (Telefone, Family), a ByNick index, and 20
    // sample records with photos from seed 7.
    std::string Table() {
        const std::string table = CreateTable(FriendsSchema(
            R"("primaryIndex": {"fields": ["Telefone", "Family"]}, )"
            R"("indexes": [{"name": "ByNick", "fields": ["Nick"]}])"));
        const TRun run = Run({"sample", table, "20", "--seed", "7", "--photos"});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return table;
    }

    // Dumps the table in physical order as JSON lines with --blobs, so the photos come back as
    // text inside each row.
    std::vector<QJsonObject> Rows(const std::string& table) {
        const TRun run = Run({"dump", table, "--format", "json", "--blobs"});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        std::vector<QJsonObject> rows;
        for (const std::string& line : Lines(run.Out))
            rows.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
        return rows;
    }

    void ExpectVerifyClean(const std::string& table) {
        const TRun run = Run({"verify", table});
        EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    }
};

// Decodes the Foto field's Base64 text; a missing or null Foto gives an empty array.
QByteArray Photo(const QJsonObject& row) { return QByteArray::fromBase64(row["Foto"].toString().toLatin1()); }

// Builds the expected records from `before` according to `survival`, then compares count and order
// exactly. For example, AllButSecond on 20 records expects 19, and after[1] is compared with
// before[2].
void ExpectSurvivors(const std::vector<QJsonObject>& before, const std::vector<QJsonObject>& after,
                     TSurvival survival) {
    std::vector<QJsonObject> kept = before;
    if (survival == TSurvival::AllButLast) kept.pop_back();
    if (survival == TSurvival::AllButSecond) kept.erase(kept.begin() + 1);
    const std::size_t expected = kept.size();
    ASSERT_EQ(after.size(), expected);
    bool photoChanged = false;
    for (std::size_t i = 0; i < expected; ++i) {
        QJsonObject was = kept[i];
        QJsonObject is = after[i];
        if (survival == TSurvival::PhotosShort) {
            const QByteArray wasPhoto = Photo(was);
            const QByteArray isPhoto = Photo(is);
            // A photo may only lose its tail. An emptied photo is a prefix of any photo and
            // passes, but any changed byte fails.
            EXPECT_TRUE(wasPhoto.startsWith(isPhoto)) << "record " << i << ": its photo changed";
            photoChanged = photoChanged || isPhoto != wasPhoto;
            was.remove("Foto");
            is.remove("Foto");
        }
        EXPECT_EQ(is, was) << "record " << i;
    }
    // Keeps a PhotosShort case from passing when the damage left every photo whole.
    if (survival == TSurvival::PhotosShort) {
        EXPECT_TRUE(photoChanged) << "the damage cost no photo anything";
    }
}

TEST_F(StrataRepairTest, ASoundTableIsLeftAsItWasAndCopiedBesideItselfFirst) {
    const std::string table = Table();
    const std::vector<TFileState> before = FileStates(table);
    // Without --backup, repair makes its backup folder next to the table.
    const TRun run = Run({"repair", table});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("sound, nothing changed"), std::string::npos) << run.Out;
    EXPECT_EQ(FileStates(table), before);

    std::vector<fs::path> backups;
    // The table's files are named base, so the backup is the one entry whose name starts with
    // "base.bak-".
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(table).parent_path()))
        if (entry.path().filename().string().starts_with("base.bak-")) backups.push_back(entry.path());
    ASSERT_EQ(backups.size(), 1u);
    // Only the length of the timestamped name is checked: 9 characters of "base.bak-" plus 15 of
    // date, dash and time, 24 in all.
    EXPECT_EQ(backups[0].filename().string().size(), std::string("base.bak-YYYYMMDD-HHMMSS").size());
    for (const char* extension : {".DAT", ".IDX", ".BLB"})
        EXPECT_EQ(ReadWholeFile((backups[0] / "base").string() + extension), ReadWholeFile(table + extension));
}

TEST_F(StrataRepairTest, EachDamageIsRepairedToATableVerifyPassesKeepingWhatSurvives) {
    struct TDamage {
        const char* What;
        std::function<void(const std::string& table)> Damage;
        TSurvival Survival;
        std::string Mentions;  // in the repair's lines
    };
    // These three factories return closures that capture by value, so each damage can be applied
    // later to any copy's path.
    const auto patch = [](const char* extension, std::int64_t offset, std::string bytes) {
        return [=](const std::string& table) { Patch(table + extension, offset, bytes); };
    };
    const auto truncate = [](const char* extension, std::int64_t cut) {
        return [=](const std::string& table) {
            fs::resize_file(table + extension, fs::file_size(table + extension) - cut);
        };
    };
    const auto remove = [](const char* extension) {
        return [=](const std::string& table) { fs::remove(table + extension); };
    };
    // The second slot's primary key (Telefone, Family) made the first one's.
    const auto repeatKey = [](const std::string& table) {
        std::string bytes = ReadWholeFile(table + ".DAT");
        for (const strata::TFieldDefinition& field : strata::testing_table::FriendsDefinitions()) {
            if (field.FieldName.Get() != "Telefone" && field.FieldName.Get() != "Family") continue;
            const std::size_t first = static_cast<std::size_t>(DataHeaderBytes) + field.Offset;
            bytes.replace(first + SlotBytes, field.PhysicalSize + 1u, bytes.substr(first, field.PhysicalSize + 1u));
        }
        testing_files::WriteWholeFile(table + ".DAT", bytes);
    };
    // Each entry damages one file at an offset or in a way its label names. Deleted files become
    // "(none)" in the snapshots below. Truncating the data file by 100 bytes cuts into its last
    // slot.
    const std::vector<TDamage> damages = {
        {"the index file deleted", remove(".IDX"), TSurvival::Everything, "index file: missing"},
        {"the index header garbled", patch(".IDX", 8, std::string(600, '\x5A')), TSurvival::Everything,
         "index file: cannot be opened"},
        {"an index page garbled", patch(".IDX", IndexPage + 3, std::string(200, '\x11')), TSurvival::Everything,
         "every index rebuilt"},
        {"the index file truncated", truncate(".IDX", IndexPage + 100), TSurvival::Everything, "every index rebuilt"},
        {"the index header's count of live records", patch(".IDX", 3974, Int32(40)), TSurvival::Everything,
         "counts 40 live records"},
        {"a BLOB chain cut", patch(".BLB", BlobHeaderBytes + 4, Int32(0x7FFFFFF0)), TSurvival::PhotosShort,
         "intra-block pointer"},
        {"a first block's signature", patch(".BLB", BlobHeaderBytes + 10, Int32(12345)), TSurvival::PhotosShort,
         "field 'Foto' emptied"},
        {"the BLOB file truncated", truncate(".BLB", 3000), TSurvival::PhotosShort, "in BLOB file for physical record"},
        {"the BLOB header's free chain", patch(".BLB", 9, Int32(999)), TSurvival::Everything, "free BLOB block"},
        {"the BLOB file deleted", remove(".BLB"), TSurvival::PhotosShort, "BLOB file: missing"},
        {"the deleted-slot chain led into a live record", patch(".DAT", 9, Int32(4)), TSurvival::Everything,
         "chain of deleted slots was broken"},
        {"the deleted-slot chain led out of the file", patch(".DAT", 9, Int32(999)), TSurvival::Everything,
         "chain of deleted slots was broken"},
        {"the data header's slot count", patch(".DAT", 13, Int32(50)), TSurvival::Everything, "counted 49 slots"},
        {"the data header's last record ID", patch(".DAT", 17, Int32(0)), TSurvival::Everything, "last record ID 0"},
        {"a live slot's deleted flag", patch(".DAT", DataHeaderBytes + SlotBytes * 19, std::string(1, '\x07')),
         TSurvival::AllButLast, "deleted flag 7"},
        {"two records with one primary key", repeatKey, TSurvival::AllButSecond,
         "slot 2: record deleted: its key in index 'Primary' is an earlier record's"},
        {"the data file truncated in its last slot", truncate(".DAT", 100), TSurvival::AllButLast,
         "a slot cut short"},
    };
    const std::string sound = Table();
    const std::vector<QJsonObject> before = Rows(sound);
    ASSERT_EQ(before.size(), 20u);
    for (const TDamage& damage : damages) {
        SCOPED_TRACE(damage.What);
        // Each damage gets its own folder, copyN/base. The shared Tables counter also numbers the
        // backup folder, so no two cases share one.
        const std::string table = Work / ("copy" + std::to_string(++Tables) + "/base");
        fs::create_directories(fs::path(table).parent_path());
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) fs::copy_file(sound + extension, table + extension);
        damage.Damage(table);
        // The damaged files are read before the repair, to show afterwards that the backup holds
        // them as damaged, not as the sound copy was.
        std::vector<std::string> damaged;
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            damaged.push_back(fs::exists(table + extension) ? ReadWholeFile(table + extension) : "(none)");

        const std::string backup = Work / ("backup" + std::to_string(Tables));
        const TRun run = Run({"repair", table, "--backup", backup});
        ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        EXPECT_NE(run.Out.find(damage.Mentions), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find(": repaired; the files as they were are in " + backup), std::string::npos) << run.Out;
        ExpectVerifyClean(table);
        // Verify must pass, and the records must match `before` as this damage's TSurvival allows.
        ExpectSurvivors(before, Rows(table), damage.Survival);
        int i = 0;
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            const std::string copy = backup + "/base" + extension;
            // A file the damage deleted must also be missing from the backup.
            EXPECT_EQ(fs::exists(copy) ? ReadWholeFile(copy) : "(none)", damaged[i++]) << extension;
        }
        // A repaired table must itself be one that repair finds sound. Its own backup folder keeps
        // the first backup untouched.
        const TRun again = Run({"repair", table, "--backup", backup + "-again"});
        EXPECT_NE(again.Out.find("sound, nothing changed"), std::string::npos)
            << "a second repair changed:\n" << again.Out;
    }
}

TEST_F(StrataRepairTest, ATableWhoseDataHeaderCannotBeReadIsRefusedUnchanged) {
    struct TDestroyed {
        const char* What;
        std::int64_t From;
        std::int64_t To;
        const char* Reason;
    };
    // The bytes from From up to To are overwritten with 0x5A. The first case keeps the header's
    // first 127 bytes and destroys the rest.
    const TDestroyed destroyed[] = {
        // The header's count of definitions still reads, the definitions do not.
        {"the field definitions", 127, DataHeaderBytes, "the data header cannot be read"},
        {"the header itself", 0, 127, "the table cannot be opened"},
    };
    for (const TDestroyed& damage : destroyed) {
        SCOPED_TRACE(damage.What);
        const std::string table = Table();
        Patch(table + ".DAT", damage.From, std::string(damage.To - damage.From, '\x5A'));
        const std::vector<TFileState> before = FileStates(table);
        const TRun run = Run({"repair", table, "--backup", Work / ("refused" + std::to_string(Tables))});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err.rfind("strata: repair refused, " + table + " left unchanged: " + damage.Reason, 0), 0u)
            << run.Err;
        EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
        // Repair must refuse before touching anything, leaving every file's bytes unchanged.
        EXPECT_EQ(FileStates(table), before);
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(table).parent_path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        // The folder holds exactly the table's three files and its schema, so a refused repair
        // leaves no backup or other file beside the table.
        EXPECT_EQ(names, (std::vector<std::string>{"base.BLB", "base.DAT", "base.IDX", "schema.json"}));
    }

    // Without its data file, the table is refused as well, and repair must not create a new data
    // file.
    const std::string table = Table();
    fs::remove(table + ".DAT");
    const TRun missing = Run({"repair", table, "--backup", Work / "refused-missing"});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_NE(missing.Err.find("the data file"), std::string::npos) << missing.Err;
    EXPECT_FALSE(fs::exists(table + ".DAT"));
}

TEST_F(StrataRepairTest, AnEncryptedTableIsRepairedOnlyWithItsPassword) {
    const std::string table = CreateTable(
        FriendsSchema(R"("encrypted": true, "indexes": [{"name": "ByNick", "fields": ["Nick"]}])"), "Sesame");
    const std::string csv = Work / "nicks.csv";
    std::ofstream(csv) << "Nick\nAlice\nBob\n";
    ASSERT_EQ(Run({"import", table, csv, "--password-stdin"}, "Sesame\n").ExitCode, 0);
    Patch(table + ".IDX", IndexPage + 3, std::string(200, '\x11'));
    const std::vector<TFileState> before = FileStates(table);

    // The first attempt gives no password and no --password-stdin; the second gives one that
    // differs only in case. The backup folders are refused0 and refused7, named after the length
    // of the password text.
    for (const std::string& wrong : {std::string(), std::string("sesame\n")}) {
        std::vector<std::string> arguments{"repair", table, "--backup",
                                           Work / ("refused" + std::to_string(wrong.size()))};
        if (!wrong.empty()) arguments.push_back("--password-stdin");
        const TRun refused = Run(arguments, wrong);
        EXPECT_EQ(refused.ExitCode, 1);
        EXPECT_NE(refused.Err.find("left unchanged: the table is encrypted and its password was not given"),
                  std::string::npos)
            << refused.Err;
        EXPECT_EQ(FileStates(table), before);
    }
    // With the right password, the same garbled index page is repaired by rebuilding the indexes.
    const TRun repaired = Run({"repair", table, "--backup", Work / "kept", "--password-stdin"}, "Sesame\n");
    ASSERT_EQ(repaired.ExitCode, 0) << repaired.Err;
    EXPECT_NE(repaired.Out.find("every index rebuilt"), std::string::npos) << repaired.Out;
    EXPECT_EQ(Run({"verify", table, "--password-stdin"}, "Sesame\n").ExitCode, 0);
    // In ByNick order the header comes first, then Alice and Bob; Nick leads each line, so the
    // rebuilt index must sort them.
    const TRun dump = Run({"dump", table, "--index", "ByNick", "--format", "tsv", "--password-stdin"}, "Sesame\n");
    ASSERT_EQ(Lines(dump.Out).size(), 3u) << dump.Out << dump.Err;
    EXPECT_EQ(Lines(dump.Out)[1].rfind("Alice\t", 0), 0u);
    EXPECT_EQ(Lines(dump.Out)[2].rfind("Bob\t", 0), 0u);
}

}  // namespace
}  // namespace strata_tool_testing
