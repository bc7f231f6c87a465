// strata dump --filter and strata locate as their users run them: the records a filter
// accepts, in the dump's order and formats, and the first record a locate finds, through an
// index or through a temporary filter; each checked against what the plain dump shows.
#include "tests/tools/StrataToolFixture.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace strata_tool_testing;

using TRowTest = std::function<bool(const QJsonObject& row)>;

QString Field(const QJsonObject& row, const char* name) { return row[name].toString(); }

class StrataFilterLocateTest : public StrataToolTest {
protected:
    void SetUp() override { Table = IndexedFriendsTable(80); }

    // The plain dump's lines in an order (physical for an empty index name), and its rows as
    // JSON objects in the same order.
    struct TDump {
        std::vector<std::string> Lines;
        std::vector<QJsonObject> Rows;
    };
    TDump PlainDump(const std::string& format, const std::string& index) {
        std::vector<std::string> arguments{"dump", Table, "--format", format};
        std::vector<std::string> json{"dump", Table, "--format", "json"};
        if (!index.empty()) {
            for (auto* command : {&arguments, &json}) command->insert(command->end(), {"--index", index});
        }
        const TRun lines = Run(arguments);
        const TRun rows = Run(json);
        EXPECT_EQ(lines.ExitCode, 0) << lines.Err;
        TDump dump{Lines(lines.Out, format == "csv" ? "\r\n" : "\n"), {}};
        for (const std::string& line : Lines(rows.Out))
            dump.Rows.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
        return dump;
    }

    std::string Table;
};

// The first nickname of the physical order that begins with "М" (a Cyrillic one), which
// sample gives several records.
const TRowTest NickStartsWithEm = [](const QJsonObject& row) { return Field(row, "Nick").startsWith("М"); };

TEST_F(StrataFilterLocateTest, DumpFilterWritesTheAcceptedRecordsInTheDumpsOrderAndFormat) {
    struct TCase {
        std::string Filter;
        std::vector<std::string> Options;
        std::string Format;
        std::string Index;
        TRowTest Accepts;
    };
    const TRowTest familyBeginsIvan = [](const QJsonObject& row) { return Field(row, "Family").toLower().startsWith("иван"); };
    const std::vector<TCase> cases = {
        // A Cyrillic prefix without regard to case, in physical and in index order.
        {"Family = 'иван*'", {"--case-insensitive"}, "csv", "", familyBeginsIvan},
        {"Family = 'иван*'", {"--case-insensitive"}, "json", "ByNick", familyBeginsIvan},
        // Case counts without the option; with --no-partial the '*' is a character.
        {"Family = 'иван*'", {}, "tsv", "", [](const QJsonObject&) { return false; }},
        {"Family = 'Иван*'", {"--no-partial"}, "csv", "", [](const QJsonObject&) { return false; }},
        // A condition the index answers, and one on two fields.
        {"Nick >= 'М' AND Nick < 'Н'", {}, "json", "ByNick", NickStartsWithEm},
        {"Nick >= 'М' AND Nick < 'Н' AND DR IS NULL", {}, "csv", "",
         [](const QJsonObject& row) { return NickStartsWithEm(row) && row["DR"].isNull(); }},
    };
    for (const TCase& test : cases) {
        const std::string description = test.Filter + " " + test.Format + " " + test.Index;
        const TDump plain = PlainDump(test.Format, test.Index);
        ASSERT_EQ(plain.Rows.size(), 80u);
        std::vector<std::string> expected;
        const std::size_t header = test.Format == "json" ? 0 : 1;
        if (header > 0) expected.push_back(plain.Lines[0]);
        for (std::size_t i = 0; i < plain.Rows.size(); ++i)
            if (test.Accepts(plain.Rows[i])) expected.push_back(plain.Lines[header + i]);

        std::vector<std::string> arguments{"dump", Table, "--format", test.Format, "--filter", test.Filter};
        arguments.insert(arguments.end(), test.Options.begin(), test.Options.end());
        if (!test.Index.empty()) arguments.insert(arguments.end(), {"--index", test.Index});
        const TRun run = Run(arguments);
        ASSERT_EQ(run.ExitCode, 0) << description << run.Err;
        EXPECT_EQ(Lines(run.Out, test.Format == "csv" ? "\r\n" : "\n"), expected) << description;
    }
    // The cases that accept records are not vacuous.
    const TDump physical = PlainDump("json", "");
    EXPECT_GT(std::count_if(physical.Rows.begin(), physical.Rows.end(), familyBeginsIvan), 1);
    EXPECT_GT(std::count_if(physical.Rows.begin(), physical.Rows.end(), NickStartsWithEm), 1);
}

TEST_F(StrataFilterLocateTest, LocateWritesTheFirstRecordInTheOrderWhateverWayItFindsIt) {
    const TDump physical = PlainDump("json", "");
    const QJsonObject& someone = physical.Rows[17];
    const std::string family = Field(someone, "Family").toStdString();
    const std::string name = Field(someone, "Imya").toStdString();
    const std::string nick = Field(someone, "Nick").toStdString();
    struct TCase {
        std::vector<std::string> Arguments;  // after the table
        std::string Index;
        TRowTest Finds;
    };
    const auto fieldIs = [](const char* field, const std::string& value) {
        return [=](const QJsonObject& row) { return Field(row, field).toStdString() == value; };
    };
    const std::vector<TCase> cases = {
        {{"Family;Imya", family, name}, "",
         [&](const QJsonObject& row) { return fieldIs("Family", family)(row) && fieldIs("Imya", name)(row); }},
        {{"Family", "иван", "--partial", "--case-insensitive"}, "",
         [](const QJsonObject& row) { return Field(row, "Family").toLower().startsWith("иван"); }},
        // Through the ByNick index (its keys keep case, as this locate does) and through a
        // filter in the same order (a case-insensitive locate the index cannot answer): the
        // same record; without the index, the first of the physical order.
        {{"Nick", nick}, "ByNick", fieldIs("Nick", nick)},
        {{"Nick", QString::fromStdString(nick).toLower().toStdString(), "--case-insensitive"}, "ByNick",
         fieldIs("Nick", nick)},
        {{"Nick", nick}, "", fieldIs("Nick", nick)},
        {{"Nick", "М", "--partial"}, "ByNick", NickStartsWithEm},
    };
    for (const TCase& test : cases) {
        for (const std::string format : {"csv", "json"}) {
            std::string description = format + " " + test.Index;
            for (const std::string& argument : test.Arguments) description += " " + argument;
            const TDump plain = PlainDump(format, test.Index);
            const std::size_t header = format == "json" ? 0 : 1;
            const auto found = std::find_if(plain.Rows.begin(), plain.Rows.end(), test.Finds);
            ASSERT_NE(found, plain.Rows.end()) << description;
            std::vector<std::string> expected;
            if (header > 0) expected.push_back(plain.Lines[0]);
            expected.push_back(plain.Lines[header + static_cast<std::size_t>(found - plain.Rows.begin())]);

            std::vector<std::string> arguments{"locate", Table, "--format", format};
            arguments.insert(arguments.end(), test.Arguments.begin(), test.Arguments.end());
            if (!test.Index.empty()) arguments.insert(arguments.end(), {"--index", test.Index});
            const TRun run = Run(arguments);
            ASSERT_EQ(run.ExitCode, 0) << description << run.Err;
            EXPECT_EQ(Lines(run.Out, format == "csv" ? "\r\n" : "\n"), expected) << description;
        }
    }
}

TEST_F(StrataFilterLocateTest, RefusalsGiveTheirExitCodeAndOneLine) {
    const std::string filterError = "Strata Engine Error # 10051 Filter error for the table 'base' - ";
    struct TCase {
        std::vector<std::string> Arguments;
        int ExitCode;
        std::string Err;  // how standard error's one line begins (ended by "\n": the whole line)
    };
    const std::vector<TCase> cases = {
        {{"dump", Table, "--filter", "Family = "}, 1,
         filterError + "Unknown or unexpected symbol '' in filter expression\n"},
        {{"dump", Table, "--filter", "Nope = 1"}, 1, filterError + "Invalid column name 'Nope' in filter expression\n"},
        {{"locate", Table, "DR", "1999-13-45"}, 1,
         filterError + "'1999-13-45' is not a valid value for the field 'DR'\n"},
        {{"locate", Table, "Nope", "x"}, 1, "Strata Engine Error # 9985 "},
        {{"locate", Table, "Family", "Нетакого"}, 3, "not found\n"},
        {{"locate", Table, "Family", "Нетакого", "--partial", "--case-insensitive", "--index", "ByNick"}, 3,
         "not found\n"},
        {{"locate", Table, "Family;Imya", "Иванов"}, 2, "strata: "},
        {{"locate", Table, "Family", "Иванов", "Иван"}, 2, "strata: "},
        {{"dump", Table, "--case-insensitive"}, 2, "strata: "},
        {{"dump", Table, "--no-partial"}, 2, "strata: "},
    };
    for (const TCase& test : cases) {
        std::string description;
        for (const std::string& argument : test.Arguments) description += argument + " ";
        const TRun run = Run(test.Arguments);
        EXPECT_EQ(run.ExitCode, test.ExitCode) << description << run.Err;
        EXPECT_TRUE(run.Out.empty()) << description << run.Out;
        EXPECT_EQ(Lines(run.Err).size(), 1u) << description << run.Err;
        EXPECT_EQ(run.Err.rfind(test.Err, 0), 0u) << description << run.Err;
    }
}

}  // namespace
