// strata create and import as their users run them: tables made from JSON schemas (and the
// schemas refused, with the key or the engine's error), CSV files appended whole or not at
// all, dumps read back by import, and encrypted tables opened only with their password.
#include "tests/tools/StrataToolFixture.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace strata_tool_testing;
using testing_files::ReadWholeFile;

// One field of every kind of value, a primary index on the record ID and a unique
// case-insensitive index on Nick, in the Russian language.
constexpr const char* TypedSchema = R"({
    "description": "Друзья", "language": "Russian", "userVersion": "2.3", "blobBlockSize": 1024,
    "fields": [
        {"name": "ID", "type": "AUTOINC"},
        {"name": "Nick", "type": "CHAR", "size": 20, "required": true, "charCase": "none"},
        {"name": "Born", "type": "DATE", "description": "День рождения"},
        {"name": "Score", "type": "DECIMAL", "decimals": 2, "minimum": "0", "maximum": "100"},
        {"name": "Active", "type": "BOOLEAN", "default": "TRUE"},
        {"name": "Seen", "type": "TIMESTAMP"},
        {"name": "Visits", "type": "LARGEINT"},
        {"name": "Key", "type": "BYTES", "size": 4},
        {"name": "Photo", "type": "BLOB", "subtype": "graphic"}
    ],
    "primaryIndex": {"fields": ["ID"]},
    "indexes": [{"name": "ByNick", "fields": ["Nick"], "caseInsensitive": true, "unique": true,
                 "compression": "full"}]
})";

// Adds three helpers to the tool fixture: Info parses what the info command reports, WriteFile
// puts schema and CSV text where the tool can read it, and Dump returns a dump's exact output.
class StrataCreateImportTest : public StrataToolTest {
protected:
    // Runs "info <table> --json" and parses standard output as one JSON document. A parse error is
    // recorded as a test failure, but the object is still returned (empty for a document Qt could
    // not parse), so the caller's field checks fail instead of crashing.
    QJsonObject Info(const std::string& table) {
        QJsonParseError error{};
        const QJsonObject info =
            QJsonDocument::fromJson(QByteArray::fromStdString(Run({"info", table, "--json"}).Out), &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        return info;
    }

    // Writes the text byte for byte under the work folder and returns its path for the tool's
    // command line. Binary mode keeps "\r\n" and a byte order mark exactly as the test wrote them.
    std::string WriteFile(const std::string& name, const std::string& contents) {
        const std::string path = Work / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed to the tool.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    // Appends the options after "dump <table>". A nonzero exit is recorded with the tool's
    // standard error. Standard output is returned untouched so callers can compare it byte for
    // byte, CRLFs included.
    std::string Dump(const std::string& table, const std::vector<std::string>& options = {}) {
        std::vector<std::string> arguments{"dump", table};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const TRun run = Run(arguments);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return run.Out;
    }
};

// Every setting, field property and index option of TypedSchema must come back through info, and
// verify must accept the new table.
TEST_F(StrataCreateImportTest, CreateMakesTheSchemasFieldsIndexesAndSettings) {
    const std::string table = CreateTable(TypedSchema);
    const QJsonObject info = Info(table);
    const QJsonObject data = info["data"].toObject();
    EXPECT_EQ(data["language"].toString(), "Russian");
    EXPECT_EQ(data["userVersion"].toString(), "2.3");
    EXPECT_EQ(data["description"].toString(), QString::fromUtf8("Друзья"));
    EXPECT_EQ(data["blobBlockSize"].toInteger(), 1024);
    EXPECT_FALSE(data["encrypted"].toBool());

    const QJsonArray fields = info["fields"].toArray();
    ASSERT_EQ(fields.size(), 9);
    const auto field = [&](int i, const char* key) { return fields[i].toObject().value(key); };
    // info lists the fields in the schema's order, so position i here is the i-th field of
    // TypedSchema.
    const char* types[] = {"AUTOINC", "CHAR", "DATE", "DECIMAL", "BOOLEAN", "TIMESTAMP", "LARGEINT", "BYTES", "BLOB"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(field(i, "type").toString(), types[i]) << i;
    EXPECT_EQ(field(1, "size").toInteger(), 20);
    EXPECT_TRUE(field(1, "required").toBool());
    EXPECT_EQ(field(2, "description").toString(), QString::fromUtf8("День рождения"));
    EXPECT_EQ(field(3, "decimals").toInteger(), 2);
    EXPECT_EQ(field(3, "maximum").toString(), "100");
    EXPECT_EQ(field(4, "default").toString(), "TRUE");
    EXPECT_EQ(field(8, "subtype").toString(), "graphic");

    const QJsonArray indexes = info["indexes"].toArray();
    // The schema gives its primary index no name; info reports it as "Primary", ahead of ByNick.
    ASSERT_EQ(indexes.size(), 2);
    EXPECT_EQ(indexes[0].toObject()["name"].toString(), "Primary");
    EXPECT_EQ(indexes[0].toObject()["fields"].toArray()[0].toString(), "ID");
    const QJsonObject byNick = indexes[1].toObject();
    EXPECT_EQ(byNick["name"].toString(), "ByNick");
    EXPECT_TRUE(byNick["caseInsensitive"].toBool());
    EXPECT_TRUE(byNick["unique"].toBool());
    EXPECT_EQ(byNick["compression"].toString(), "full");
    EXPECT_EQ(Run({"verify", table}).ExitCode, 0);

    // Never over an existing table.
    const std::string schema = WriteFile("again.json", TypedSchema);
    // Snapshot of the data file, so the refused second create can be shown to leave it byte for
    // byte.
    const std::string before = ReadWholeFile(table + ".DAT");
    // Creating over a table that already exists must end in the engine's error 13060.
    ExpectEngineError(Run({"create", table, "--schema", schema}), "13060");
    EXPECT_EQ(ReadWholeFile(table + ".DAT"), before);
}

// Each bad schema must exit with 1 and write one line of standard error holding its reason, and it
// must leave no table file behind.
TEST_F(StrataCreateImportTest, BadSchemasAreRefusedNamingTheKeyOrWithTheEnginesErrorAndMakeNoFile) {
    struct TCase {
        const char* Schema;
        const char* Reason;  // what the one line says: the key named, or the engine's code
    };
    // The first thirteen cases are caught by the tool and name the offending key as a path, such
    // as fields[0].type. Then comes a cut-off document. The last six pass the tool's checks and
    // are refused by the engine, identified by "# code ". The trailing space keeps "# 10000 " from
    // matching a longer code that merely begins with those digits.
    const std::vector<TCase> cases = {
        {R"({"fields": [{"name": "A", "type": "CHAR", "size": 5}], "indexs": []})", "schema key 'indexs'"},
        {R"({"fields": [{"name": "A", "type": "CHR"}]})", "schema key 'fields[0].type'"},
        {R"({"fields": [{"name": "A", "type": "CHAR", "required": "yes"}]})", "schema key 'fields[0].required'"},
        {R"({"fields": [{"name": "A", "type": "CHAR", "size": -1}]})", "schema key 'fields[0].size'"},
        {R"({"fields": [{"name": "A", "type": "CHAR", "charCase": "title"}]})", "schema key 'fields[0].charCase'"},
        {R"({"fields": [{"name": "A", "type": "BLOB", "subtype": "movie"}]})", "schema key 'fields[0].subtype'"},
        {R"({"fields": [{"name": "A", "type": "CHAR", "size": 5}], "indexes": [{"name": "X", "fields": ["B"]}]})",
         "schema key 'indexes[0].fields[0]'"},
        {R"({"fields": [], "language": "Klingon"})", "schema key 'language'"},
        {R"({"fields": [], "language": "Russian", "sort": "German Phone Book Order"})", "schema key 'sort'"},
        {R"({"fields": [], "userVersion": "1.x"})", "schema key 'userVersion'"},
        {R"({"fields": [], "description": "日本"})", "schema key 'description'"},
        {R"({"fields": [], "encrypted": true, "password": "secret"})", "schema key 'password'"},
        {R"({"indexes": []})", "schema key 'fields'"},
        {R"({"fields": [)", "is not JSON"},
        {R"({"fields": [{"name": "A", "type": "CHAR", "size": 5}, {"name": "a", "type": "DATE"}]})", "# 10038 "},
        {R"({"fields": [{"name": "A", "type": "CHAR", "size": 251}]})", "# 10000 "},
        {R"({"fields": [{"name": "A", "type": "DATE", "default": "tomorrow"}]})", "# 10006 "},
        {R"({"fields": [{"name": "A", "type": "BLOB"}], "indexes": [{"name": "X", "fields": ["A"]}]})", "# 12292 "},
        {R"({"fields": [{"name": "A", "type": "CHAR", "size": 5}], "indexes": [{"name": "9X", "fields": ["A"]}]})",
         "# 10022 "},
        {R"({"fields": [{"name": "A", "type": "CHAR", "size": 5}], "blobBlockSize": 32})", "# 9498 "},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Schema);
        // Each case gets its own schema file and table name bad<i>, so files left by one case
        // cannot satisfy or spoil another's checks.
        const std::string schema = WriteFile("bad" + std::to_string(i) + ".json", cases[i].Schema);
        const std::string table = Work / ("bad" + std::to_string(i));
        const TRun run = Run({"create", table, "--schema", schema});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_NE(run.Err.find(cases[i].Reason), std::string::npos) << run.Err;
        EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
        // All three files are checked, so even a refusal that comes from the engine, after the
        // tool has accepted the schema, must leave no partial table.
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            EXPECT_FALSE(testing_files::PathExists(table + extension)) << extension;
    }
}

TEST_F(StrataCreateImportTest, ImportReadsBackWhatDumpWrites) {
    // Every kind of value, quoting that RFC 4180 needs (a comma, doubled quotes, a line break
    // inside a field), a byte order mark, null values and a record ID column the table
    // replaces with its own numbering.
    const std::string csv =
        "\xEF\xBB\xBFID,Nick,Born,Score,Active,Seen,Visits,Key,Photo\r\n"
        "7,\"Ёжик, \"\"колючий\"\"\",1990-05-17,12.5,false,2001-02-03 04:05:06.007,9000000000,0a0b0c0d,QUJD\r\n"
        "8,\"two\r\nlines\",,,,,,,\r\n"
        "9,Zed,2000-02-29,0,true,1999-12-31 23:59:59.999,-1,,\r\n";
    const std::string table = CreateTable(TypedSchema);
    // --blobs is needed because the CSV has a Photo column; without it the import is refused with
    // exit 2, as the next test shows.
    const TRun run = Run({"import", table, WriteFile("typed.csv", csv), "--blobs"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "added 3 records\n");
    // The dump is the CSV without its byte order mark, with IDs 7, 8 and 9 renumbered 1, 2 and 3
    // by the AUTOINC field. The quoting, doubled quotes and embedded CRLF come back as they went
    // in, empty fields stay empty, and the BLOB text returns unchanged.
    const std::string expected =
        "ID,Nick,Born,Score,Active,Seen,Visits,Key,Photo\r\n"
        "1,\"Ёжик, \"\"колючий\"\"\",1990-05-17,12.5,false,2001-02-03 04:05:06.007,9000000000,0a0b0c0d,QUJD\r\n"
        "2,\"two\r\nlines\",,,,,,,\r\n"
        "3,Zed,2000-02-29,0,true,1999-12-31 23:59:59.999,-1,,\r\n";
    EXPECT_EQ(Dump(table, {"--blobs"}), expected);
    EXPECT_EQ(Run({"verify", table}).ExitCode, 0);

    // The address book's table, with photos, through a dump and into a new table.
    const std::string friends = FriendsTable(40, "--photos");
    // FriendsTable() without arguments gives the table the dump is imported into; the import must
    // report exactly 40 added records.
    const std::string copy = FriendsTable();
    const std::string dumped = Dump(friends, {"--blobs"});
    const TRun imported = Run({"import", copy, WriteFile("friends.csv", dumped), "--blobs"});
    ASSERT_EQ(imported.ExitCode, 0) << imported.Err;
    EXPECT_EQ(imported.Out, "added 40 records\n");
    // Byte equality of the two dumps shows that nothing import drops or alters, photos included,
    // goes unnoticed.
    EXPECT_EQ(Dump(copy, {"--blobs"}), dumped);
    EXPECT_EQ(Run({"verify", copy}).ExitCode, 0);
}

TEST_F(StrataCreateImportTest, AFailingRowLeavesTheTableAsItWasAndIsNamed) {
    const std::string table = CreateTable(TypedSchema);
    // One committed record, Anna, gives the failing imports a table with contents to leave
    // untouched. It also gives the row "ANNA" an existing Anna to meet under ByNick, which the
    // schema makes unique and case-insensitive.
    ASSERT_EQ(Run({"import", table, WriteFile("first.csv", "Nick\r\nAnna\r\n")}).ExitCode, 0);
    struct TCase {
        const char* Csv;
        const char* Reason;
    };
    const std::vector<TCase> cases = {
        {"Nick,Born\nBoris,1991-01-01\nВера,1990-02-30\n", "row 2 (line 3), field 'Born'"},
        {"Nick\nBoris\n日本\n", "row 2 (line 3), field 'Nick': the value has a character the table's code page cannot hold"},
        {"Nick\nThis nick is far too long\n", "row 1 (line 2), field 'Nick': the value is longer than the field's 20"},
        {"Nick,Score\nBoris,101\n", "row 1 (line 2): Strata Engine Error # 9731 "},
        {"Nick,Visits\nBoris,ten\n", "row 1 (line 2), field 'Visits'"},
        {"Nick,Key\nBoris,0a0b0c0d0e\n", "row 1 (line 2), field 'Key'"},
        {"Born\n2000-01-01\n", "row 1 (line 2): Strata Engine Error # 9732 "},
        {"Nick\nBoris\nANNA\n", "row 2 (line 3): Strata Engine Error # 9729 "},
        {"Nick,Born\nBoris\n", "row 1 (line 2): 1 values for the header's 2 fields"},
        {"Nick\n\"Boris\n", "line 2: a quoted field is never closed"},
        {"Nick,Colour\nBoris,red\n", "Strata Engine Error # 9985 Invalid field number or name 'Colour'"},
        {"Nick,NICK\nBoris,Boris\n", "line 1: the field 'NICK' is named twice"},
        {"", "has no header line"},
    };
    // Taken after Anna's import, so every later difference would come from a failed import.
    const std::vector<TFileState> before = FileStates(table);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Csv);
        const TRun run = Run({"import", table, WriteFile("bad" + std::to_string(i) + ".csv", cases[i].Csv)});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_NE(run.Err.find(cases[i].Reason), std::string::npos) << run.Err;
        EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
        // A failed import prints nothing on standard output, not even a partial "added" line.
        EXPECT_TRUE(run.Out.empty()) << run.Out;
    }
    // The files are compared only after all thirteen failures, so none of them, including those
    // with valid rows before the bad one, may have written a byte.
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(FileStates(table)[i].Bytes, before[i].Bytes) << i;
    // Only Anna survives, with ID 1 and every other field empty.
    EXPECT_EQ(Dump(table), "ID,Nick,Born,Score,Active,Seen,Visits,Key,Photo\r\n1,Anna,,,,,,,\r\n");

    // A Photo column without --blobs is a usage refusal, exit 2 rather than the 1 of a failed
    // import, and the message names the missing flag.
    const TRun blobWithoutFlag = Run({"import", table, WriteFile("photo.csv", "Nick,Photo\nBoris,QUJD\n")});
    EXPECT_EQ(blobWithoutFlag.ExitCode, 2);
    EXPECT_NE(blobWithoutFlag.Err.find("--blobs"), std::string::npos) << blobWithoutFlag.Err;
}

// A disk that fills up in the middle of an import (a limit on the size of the files the tool
// may write stands in for a small file system): the import fails with the engine's write
// error, and the table keeps its friends byte for byte, with no journal left beside it.
TEST_F(StrataCreateImportTest, ADiskFillingUpDuringAnImportKeepsTheOldFriends) {
    const std::string table = FriendsTable(20, "--photos");
    std::string csv = "Nick,Family,DR\n";
    // 10,000 rows with distinct nicknames import0 to import9999, far more than the file size limit
    // below lets the tool write.
    for (int i = 0; i < 10'000; ++i) csv += "import" + std::to_string(i) + ",Family,1990-01-01\n";
    const std::string csvPath = WriteFile("many.csv", csv);
    const std::vector<TFileState> before = FileStates(table);
    // Room for the journal, and for a few thousand of the rows.
    constexpr rlim_t FileSizeLimit = 1024 * 1024;
    // The import must fail with the engine's error 9218, the write error the comment above
    // describes.
    ExpectEngineError(Run({"import", table, csvPath}, {}, FileSizeLimit), "9218");
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(FileStates(table)[i].Bytes, before[i].Bytes) << i;
    // Besides the unchanged bytes, no .JNL file may remain next to the table once the import has
    // failed.
    EXPECT_FALSE(std::filesystem::exists(table + ".JNL"));
    EXPECT_EQ(Run({"verify", table}).ExitCode, 0);
}

TEST_F(StrataCreateImportTest, AnEncryptedTableOpensOnlyWithItsPassword) {
    const std::string schema = R"({"encrypted": true, "fields": [{"name": "Nick", "type": "CHAR", "size": 20}]})";
    // The second argument gives the table its password at creation.
    const std::string table = CreateTable(schema, "Sesame");
    // The password's text must not appear anywhere in the data file.
    EXPECT_EQ(ReadWholeFile(table + ".DAT").find("Sesame"), std::string::npos);
    const std::string csv = WriteFile("nicks.csv", "Nick\nAlice\n");
    // --password-stdin reads the password from standard input; the "\n" ends its line.
    EXPECT_EQ(Run({"import", table, csv, "--password-stdin"}, "Sesame\n").ExitCode, 0);

    // Error 10498 comes back for no password, for a password that differs only in case, and for an
    // import without one, so the password is case-sensitive and each command needs it.
    ExpectEngineError(Run({"dump", table}), "10498");
    ExpectEngineError(Run({"dump", table, "--password-stdin"}, "sesame\n"), "10498");
    ExpectEngineError(Run({"import", table, csv}), "10498");
    const TRun dump = Run({"dump", table, "--password-stdin"}, "Sesame\n");
    EXPECT_EQ(dump.ExitCode, 0) << dump.Err;
    // One field and no ID field, so the dump is just the header and Alice.
    EXPECT_EQ(dump.Out, "Nick\r\nAlice\r\n");
    EXPECT_EQ(Run({"verify", table, "--password-stdin"}, "Sesame\n").ExitCode, 0);

    // No terminal to ask and no --password-stdin: no table is made.
    const std::string schemaPath = WriteFile("encrypted.json", schema);
    // Without a terminal or --password-stdin an encrypted create is a usage refusal, exit 2, and
    // no data file is made.
    const TRun create = Run({"create", Work / "unprotected", "--schema", schemaPath});
    EXPECT_EQ(create.ExitCode, 2);
    EXPECT_FALSE(testing_files::PathExists(Work / "unprotected.DAT"));
}

}  // namespace
