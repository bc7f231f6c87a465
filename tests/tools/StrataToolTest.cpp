// The strata program as its users run it: exit codes, one-line reasons, the address book's
// table it makes, the friends it generates, its dumps, its check of damaged tables, and that
// info, dump and verify never change a byte or a modification time of the table's files.
#include "engine/format/BlobFileLayout.h"
#include "engine/format/DataFileLayout.h"
#include "engine/format/IndexFileLayout.h"
#include "support/SupportFunctions.h"
#include "tests/tools/StrataToolFixture.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>

namespace {

using namespace strata_tool_testing;
using testing_files::ReadWholeFile;

// Makes an empty address book table with create-friends and reads it back through info, first as
// JSON and then as text, before trying to make it a second time.
TEST_F(StrataToolTest, CreateFriendsMakesTheAddressBooksTableOnceAndInfoDescribesIt) {
    const std::string table = FriendsTable();
    // create-friends must leave all three of the table's files (.DAT, .IDX and .BLB) beside the
    // "base" name the fixture returns.
    for (const char* extension : {".DAT", ".IDX", ".BLB"}) EXPECT_TRUE(testing_files::PathExists(table + extension));

    const TRun run = Run({"info", table, "--json"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    QJsonParseError error{};
    // Parse failures are reported through `error` instead of an exception, so the next line checks
    // it before any key is read.
    const QJsonObject info = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.Out;
    const QJsonObject data = info["data"].toObject();
    EXPECT_EQ(data["version"].toInt(), 5);
    EXPECT_EQ(data["recordSize"].toInt(), 385);
    EXPECT_EQ(data["fieldCount"].toInt(), 13);
    EXPECT_EQ(data["blobFieldCount"].toInt(), 1);
    EXPECT_EQ(data["blobBlockSize"].toInt(), 512);
    EXPECT_EQ(data["userVersion"].toString(), "1.0");
    EXPECT_EQ(data["languageID"].toInt(), 0);
    EXPECT_FALSE(data["encrypted"].toBool());
    // lastUpdated is a "YYYY-MM-DD hh:mm:ss" local time with no zone, so only its shape is
    // checked, never its value.
    EXPECT_TRUE(std::regex_match(data["lastUpdated"].toString().toStdString(),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    const QJsonArray fields = info["fields"].toArray();
    ASSERT_EQ(fields.size(), 13);
    EXPECT_EQ(fields[0].toObject()["name"].toString(), "Nick");
    EXPECT_EQ(fields[6].toObject()["type"].toString(), "DATE");
    EXPECT_EQ(fields[7].toObject()["type"].toString(), "BLOB");
    EXPECT_EQ(fields[7].toObject()["subtype"].toString(), "graphic");
    EXPECT_EQ(fields[9].toObject()["name"].toString(), "e-mail");
    // The last field, Opis, is placed at offset 283 with size 100.
    EXPECT_EQ(fields[12].toObject()["offset"].toInt(), 283);
    EXPECT_EQ(fields[12].toObject()["size"].toInt(), 100);
    EXPECT_TRUE(info["indexes"].toArray().isEmpty());
    EXPECT_EQ(info["records"].toObject()["live"].toInt(), 0);
    // An empty table's data file is already 10111 bytes long.
    EXPECT_EQ(info["files"].toObject()["data"].toInt(), 10111);

    const TRun text = Run({"info", table});
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    // The text form prints the same keys as "name: value" lines.
    EXPECT_NE(text.Out.find("recordSize: 385"), std::string::npos) << text.Out;

    // An existing table is never replaced.
    const std::string before = ReadWholeFile(table + ".DAT");
    // create-friends is given the directory, which is the parent of "base". It must fail with the
    // engine's one line.
    ExpectEngineError(Run({"create-friends", std::filesystem::path(table).parent_path().string()}), "13060");
    // The refused create-friends must leave the existing data file byte for byte as it was.
    EXPECT_EQ(ReadWholeFile(table + ".DAT"), before);
}

// Two tables sampled with the same seed (FriendsTable always passes 7) must dump identically,
// photos included. A table sampled with seed 8 must dump differently.
TEST_F(StrataToolTest, SampleIsDeterministicBySeedAndDumpShowsWhatItWrote) {
    const std::string first = FriendsTable(60, "--photos");
    const std::string second = FriendsTable(60, "--photos");
    const TRun firstDump = Run({"dump", first, "--format", "json", "--blobs"});
    ASSERT_EQ(firstDump.ExitCode, 0) << firstDump.Err;
    EXPECT_EQ(Run({"dump", second, "--format", "json", "--blobs"}).Out, firstDump.Out);
    const std::string other = Work / "db-other";
    std::filesystem::create_directory(other);
    ASSERT_EQ(Run({"create-friends", other}).ExitCode, 0);
    ASSERT_EQ(Run({"sample", other + "/base", "60", "--seed", "8"}).ExitCode, 0);
    EXPECT_NE(Run({"dump", other + "/base", "--format", "json"}).Out,
              Run({"dump", first, "--format", "json"}).Out);

    // Each JSON dump row is one object on its own line. 60 lines means one per sampled friend,
    // with no header line.
    const std::vector<std::string> lines = Lines(firstDump.Out);
    ASSERT_EQ(lines.size(), 60u);
    int photos = 0;
    int cyrillic = 0;
    for (const std::string& line : lines) {
        QJsonParseError error{};
        const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        // Thirteen keys means every field appears in every row, even when its value is null.
        ASSERT_EQ(row.size(), 13) << line;
        EXPECT_FALSE(row["Family"].toString().isEmpty());
        // Counts family names whose first UTF-16 unit is at or above U+0410, where the Cyrillic
        // capital letters begin. All 60 must count.
        if (row["Family"].toString().front().unicode() >= 0x0410) ++cyrillic;
        if (!row["DR"].isNull()) {
            const std::string date = row["DR"].toString().toStdString();
            // DR may be null. When it is present, its year must match 194x, 195x up to 199x, or
            // 2000. For example, 1987-03-14 passes and 2001-01-01 fails.
            EXPECT_TRUE(std::regex_match(date, std::regex(R"((19[4-9]\d|2000)-\d\d-\d\d)"))) << date;
        }
        if (!row["Foto"].isNull()) {
            const QByteArray photo = QByteArray::fromBase64(row["Foto"].toString().toLatin1());
            EXPECT_TRUE(photo.startsWith("BM"));
            // A BMP header keeps the file size little-endian from byte 2. Only bytes 2 and 3 are
            // read here, so the check equals the decoded length only while each photo is under
            // 65536 bytes.
            EXPECT_EQ(static_cast<std::uint8_t>(photo[2]) | static_cast<std::uint8_t>(photo[3]) << 8, photo.size());
            ++photos;
        }
        // QString sizes are counted in UTF-16 units, so these limits count characters rather than
        // stored bytes.
        EXPECT_LE(row["WWW"].toString().size(), 25);
        EXPECT_LE(row["Telefone"].toString().size(), 20);
    }
    EXPECT_EQ(cyrillic, 60);
    // With --photos, more than 20 of the 60 friends must have a picture.
    EXPECT_GT(photos, 20);

    // CSV: a header of names, the RFC's quoting, BLOBs as sizes; TSV alike with tabs.
    const TRun csv = Run({"dump", first});
    ASSERT_EQ(csv.ExitCode, 0) << csv.Err;
    const std::vector<std::string> rows = Lines(csv.Out, "\r\n");
    // The CSV lines end in "\r\n", and the final terminator leaves no empty piece. The 61 lines
    // are therefore one header plus 60 rows.
    ASSERT_EQ(rows.size(), 61u);
    EXPECT_EQ(rows[0], "Nick,Nick2,Nick3,Family,Imya,Otchestvo,DR,Foto,WWW,e-mail,ICQ,Telefone,Opis");
    // The description contains a comma, so the CSV writer must wrap it in double quotes.
    EXPECT_NE(csv.Out.find(",\"Познакомились в институте, любит шахматы\""), std::string::npos);
    const TRun tsv = Run({"dump", first, "--format", "tsv"});
    EXPECT_EQ(Lines(tsv.Out)[0], "Nick\tNick2\tNick3\tFamily\tImya\tOtchestvo\tDR\tFoto\tWWW\te-mail\tICQ\tTelefone\tOpis");

    // --raw keeps the stored bytes: exactly the UTF-8 dump in the table's code page.
    const TRun raw = Run({"dump", first, "--raw"});
    ASSERT_EQ(raw.ExitCode, 0) << raw.Err;
    // The plain dump is UTF-8. Converting it with Utf8ToAnsi must give exactly the raw bytes.
    EXPECT_EQ(strata::Utf8ToAnsi(csv.Out), raw.Out);
    // Cyrillic text makes the two encodings differ. This guards against a raw dump that is just
    // UTF-8 again.
    EXPECT_NE(raw.Out, csv.Out);
}

TEST_F(StrataToolTest, InfoDumpAndVerifyLeaveEveryByteAndTimeOfTheFiles) {
    const std::string table = FriendsTable(30, "--photos");
    const std::vector<TFileState> before = FileStates(table);
    // These calls include failing ones: an empty index name and an index that does not exist.
    // Reading must leave the files untouched whether the command succeeds or not.
    const std::vector<std::vector<std::string>> readers = {
        {"info", table},
        {"info", table, "--json"},
        {"dump", table, "--blobs"},
        {"dump", table, "--format", "json", "--index", ""},
        {"dump", table, "--index", "NoSuchIndex"},
        {"verify", table},
    };
    // Exit codes are ignored on purpose. Only the files' state afterwards matters.
    for (const auto& arguments : readers) Run(arguments);
    // FileStates compares the content and the last write time of each of the three files.
    EXPECT_TRUE(FileStates(table) == before);
}

TEST_F(StrataToolTest, VerifyPassesASoundTableAndNamesTheFileOfDamageInEachFile) {
    // IndexedFriendsTable adds the ByNick index, so verify also walks an index tree.
    const std::string sound = IndexedFriendsTable(12);
    const TRun clean = Run({"verify", sound});
    EXPECT_EQ(clean.ExitCode, 0) << clean.Out << clean.Err;
    EXPECT_EQ(clean.Out, sound + ": 0 problems\n");

    // Where to damage: the record size and the index's root, a leaf with a dozen keys.
    QJsonParseError error{};
    const QJsonObject info =
        QJsonDocument::fromJson(QByteArray::fromStdString(Run({"info", sound, "--json"}).Out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // The record size is read from info rather than written in, so the data offset below follows
    // the table as it was made.
    const std::int64_t recordSize = info["data"].toObject()["recordSize"].toInteger();
    ASSERT_EQ(info["indexes"].toArray().size(), 1);
    const std::int64_t byNickRoot = info["indexes"].toArray()[0].toObject()["rootPage"].toInteger();
    ASSERT_GT(byNickRoot, 0);

    struct TDamage {
        const char* What;
        const char* Extension;
        std::int64_t Offset;
        std::string Bytes;
        const char* File;
    };
    // Each entry says where to overwrite which bytes, and which file name verify must report. The
    // data offset skips the header and the 13 field definitions, then two records, landing on the
    // first byte of the third slot.
    const std::vector<TDamage> damages = {
        {"slot 3's deleted flag", ".DAT",
         strata::DataHeaderSize + strata::FieldDefinitionSize * strata::schema::FriendsFieldCount + 2 * recordSize,
         "\x07", "data"},
        // The first key, past its indicator byte: the start of the nick.
        {"the first key of the leaf", ".IDX", byNickRoot * strata::IndexPageSize + strata::PageHeaderSize + 1,
         "\x01\x01", "index"},
        {"the leaf's right link, out of the file", ".IDX", byNickRoot * strata::IndexPageSize + 7,
         std::string("\x0F\x27\0\0", 4), "index"},
        {"the signature of the first photo's first block", ".BLB", strata::BlobHeaderSize + 10,
         std::string("\x39\x30\0\0", 4), "blob"},
    };
    for (const TDamage& damage : damages) {
        SCOPED_TRACE(damage.What);
        // Each damage gets its own fresh table, so verify sees exactly one fault at a time.
        const std::string table = IndexedFriendsTable(12);
        {
            // Opening with in|out does not truncate the file. The enclosing block closes the
            // stream, so the write is flushed before verify runs.
            std::fstream file(table + damage.Extension, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(damage.Offset);
            file.write(damage.Bytes.data(), static_cast<std::streamsize>(damage.Bytes.size()));
            ASSERT_TRUE(file.good());
        }
        // The states are taken after the damage is written, so the check at the end proves that
        // verify itself wrote nothing.
        const std::vector<TFileState> before = FileStates(table);
        const TRun run = Run({"verify", table});
        EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
        const std::vector<std::string> lines = Lines(run.Out);
        ASSERT_GE(lines.size(), 2u) << run.Out;
        bool named = false;
        // Every line but the last is a finding. At least one of them must start with the damaged
        // file's name and ": ".
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            named = named || lines[i].rfind(damage.File + std::string(": "), 0) == 0;
        EXPECT_TRUE(named) << run.Out;
        // The last line is the summary, for example "base: 1 problem in data". The "s?" in the
        // pattern accepts both one problem and many.
        EXPECT_TRUE(std::regex_match(lines.back(), std::regex(".*: \\d+ problems? in .*"))) << lines.back();
        EXPECT_NE(lines.back().find(damage.File), std::string::npos) << lines.back();
        EXPECT_TRUE(FileStates(table) == before);
    }
}

TEST_F(StrataToolTest, BadTablesGiveTheEnginesLineAndWriteNothing) {
    // Both a missing table and a bare directory path give the same engine code.
    ExpectEngineError(Run({"info", Work / "nothing/base"}), "11010");
    ExpectEngineError(Run({"dump", Work / "nothing"}), "11010");

    const std::string table = FriendsTable(5);
    ExpectEngineError(Run({"dump", table, "--index", "ByName"}), "10022");

    // A damaged data file: its length no longer fits the header.
    const std::string damaged = FriendsTable(5);
    // Cutting 7 bytes off the data file makes its length disagree with its header. info, verify
    // and sample must all refuse it.
    std::filesystem::resize_file(damaged + ".DAT", std::filesystem::file_size(damaged + ".DAT") - 7);
    ExpectEngineError(Run({"info", damaged}), "8961");
    ExpectEngineError(Run({"verify", damaged}), "8961");
    ExpectEngineError(Run({"sample", damaged, "3"}), "8961");

    // Without its index file a table would get a new one: the readers refuse instead.
    const std::string noIndex = FriendsTable(5);
    std::filesystem::remove(noIndex + ".IDX");
    // dump refuses with the same code as for a missing table, and no new index file may appear.
    ExpectEngineError(Run({"dump", noIndex}), "11010");
    EXPECT_FALSE(testing_files::PathExists(noIndex + ".IDX"));
}

TEST_F(StrataToolTest, ATableHeldExclusivelyByAnotherProcessIsRefused) {
    const std::string table = FriendsTable(3);
    // `ready` tells the parent that the child holds the table. `release` keeps the child blocked
    // until the parent closes its write end and the child's read returns.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        try {
            strata::TSupportScope support;
            // The child opens the table through the tool's own TOpenTable with WriteExclusive
            // access and holds it while blocked. Exit codes 2 and 3 mark a failed signal or a
            // failed open.
            strata::tool::TOpenTable held(table, strata::tool::TTableAccess::WriteExclusive, strata::tool::TPasswordSource{});
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
            ::read(release[0], &byte, 1);  // until the parent closes its end
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // All three commands run while the table is held, including import of a one-column CSV with a
    // single row.
    const TRun info = Run({"info", table});
    const TRun sample = Run({"sample", table, "2"});
    const std::string csv = Work / "nick.csv";
    std::ofstream(csv) << "Nick\nHeld\n";
    const TRun import = Run({"import", table, csv});
    ::close(release[1]);
    int status = 0;
    ::waitpid(holder, &status, 0);
    ::close(ready[0]);
    // The checks wait until the holder has been released and reaped.
    ExpectEngineError(info, "11013");
    ExpectEngineError(sample, "11013");
    ExpectEngineError(import, "11013");
    // Exit 0 shows the child did open and hold the table, so the refusals above were caused by
    // that hold.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(StrataToolTest, BadUsageExitsTwoWithOneLineAndHelpExitsZero) {
    const std::string table = FriendsTable();
    // Each misuse is an argument error, caught before any engine work: missing or surplus
    // arguments, an unknown command or format, --raw together with JSON, a bad count, or a missing
    // directory, schema or CSV file.
    const std::vector<std::vector<std::string>> misuses = {
        {},
        {"frobnicate"},
        {"info"},
        {"dump", table, "--format", "xml"},
        {"dump", table, "--raw", "--format", "json"},
        {"sample", table},
        {"sample", table, "-1"},
        {"sample", table, "ten"},
        {"create-friends", Work / "no-such-directory"},
        {"info", table, "surplus"},
        {"verify"},
        {"create", table + "2"},
        {"create", table + "2", "--schema", Work / "no-such-schema.json"},
        {"import", table},
        {"import", table, Work / "no-such-file.csv"},
    };
    for (const auto& arguments : misuses) {
        const TRun run = Run(arguments);
        std::string command;
        // Joins the arguments only so that a failure message shows which misuse broke.
        for (const std::string& argument : arguments) command += argument + " ";
        // Misuse exits 2 with exactly one stderr line and no stdout, which keeps it apart from
        // engine errors' exit 1.
        EXPECT_EQ(run.ExitCode, 2) << command << run.Err;
        EXPECT_EQ(Lines(run.Err).size(), 1u) << command << run.Err;
        EXPECT_TRUE(run.Out.empty()) << command;
    }

    const TRun help = Run({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    // The general help must name every command.
    for (const char* command : {"info", "dump", "locate", "verify", "create", "create-friends", "import", "sample"})
        EXPECT_NE(help.Out.find(command), std::string::npos) << command;
    // Each command has its own help, which lists its options.
    const TRun dumpHelp = Run({"dump", "--help"});
    EXPECT_EQ(dumpHelp.ExitCode, 0);
    EXPECT_NE(dumpHelp.Out.find("--blobs"), std::string::npos) << dumpHelp.Out;
}

}  // namespace
