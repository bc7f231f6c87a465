// What the tests of the strata program share: running the real binary with arguments and
// standard input, catching its exit code, output and errors; fresh tables made by the tool
// itself; the engine's one-line error; the bytes and times of a table's files.
#pragma once

#include "tests/platform/TestDirectory.h"
#include "schema/FriendsTable.h"
#include "tools/strata/ToolSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace strata_tool_testing {

using testing_files::ReadWholeFile;
using testing_files::TestDirectory;

struct TRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs the tool with these arguments and standard input, its output and errors caught in
// files of `scratch`; with a limit, no file it writes may grow past that many bytes (a write
// that would fails as on a full disk).
inline TRun RunTool(const TestDirectory& scratch, const std::vector<std::string>& arguments,
                    const std::string& input = {}, std::optional<rlim_t> fileSizeLimit = {}) {
    const std::string inPath = scratch / "stdin";
    const std::string outPath = scratch / "stdout";
    const std::string errPath = scratch / "stderr";
    std::ofstream(inPath, std::ios::binary) << input;
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
        if (fileSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the program
            const rlimit limit{*fileSizeLimit, *fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
        }
        std::vector<char*> argv{const_cast<char*>(STRATA_TOOL)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(STRATA_TOOL, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    TRun run;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.Out = ReadWholeFile(outPath);
    run.Err = ReadWholeFile(errPath);
    return run;
}

inline std::vector<std::string> Lines(const std::string& text, const std::string& end = "\n") {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(end, start)) != std::string::npos; start = found + end.size())
        lines.push_back(text.substr(start, found - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

struct TFileState {
    std::string Bytes;
    std::filesystem::file_time_type Modified;
    bool operator==(const TFileState&) const = default;
};

// The address book's thirteen fields as a schema, with more top-level keys when given.
inline std::string FriendsSchema(const std::string& more = {}) {
    std::string fields;
    for (const strata::TFieldDefinition& field : strata::schema::FriendsTableDefinition().FieldDefinitions) {
        fields += std::string(fields.empty() ? "" : ",\n") + R"({"name": ")" + field.FieldName.Get() +
                  R"(", "type": ")" + strata::tool::TypeKeyword(field) + '"';
        if (field.Size > 0) fields += R"(, "size": )" + std::to_string(field.Size);
        if (!strata::tool::SubTypeName(field).empty()) fields += R"(, "subtype": ")" + strata::tool::SubTypeName(field) + '"';
        fields += "}";
    }
    return "{\"fields\": [" + fields + "]" + (more.empty() ? "" : ", " + more) + "}";
}

class StrataToolTest : public ::testing::Test {
protected:
    // A fresh address book table, filled with friends when asked.
    std::string FriendsTable(int count = 0, const std::string& extra = {}) {
        const std::string directory = Work / ("db" + std::to_string(++Tables));
        std::filesystem::create_directory(directory);
        EXPECT_EQ(Run({"create-friends", directory}).ExitCode, 0);
        const std::string table = directory + "/base";
        if (count > 0) {
            std::vector<std::string> arguments{"sample", table, std::to_string(count), "--seed", "7"};
            if (!extra.empty()) arguments.push_back(extra);
            const TRun run = Run(arguments);
            EXPECT_EQ(run.ExitCode, 0) << run.Err;
        }
        return table;
    }

    // A new directory's table "base" made by create from this schema.
    std::string CreateTable(const std::string& schema, const std::string& password = {}) {
        const std::string directory = Work / ("db" + std::to_string(++Tables));
        std::filesystem::create_directory(directory);
        const std::string schemaPath = directory + "/schema.json";
        std::ofstream(schemaPath) << schema;
        std::vector<std::string> arguments{"create", directory + "/base", "--schema", schemaPath};
        if (!password.empty()) arguments.push_back("--password-stdin");
        const TRun run = Run(arguments, password + "\n");
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return directory + "/base";
    }

    // The address book's table with an index "ByNick" on Nick whose keys are kept as they
    // are, filled by sample.
    std::string IndexedFriendsTable(int count) {
        const std::string table = CreateTable(FriendsSchema(R"("indexes": [{"name": "ByNick", "fields": ["Nick"]}])"));
        const TRun run = Run({"sample", table, std::to_string(count), "--seed", "7", "--photos"});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return table;
    }

    TRun Run(const std::vector<std::string>& arguments, const std::string& input = {},
             std::optional<rlim_t> fileSizeLimit = {}) {
        return RunTool(Scratch, arguments, input, fileSizeLimit);
    }

    // The engine's one line, and exit 1.
    void ExpectEngineError(const TRun& run, const std::string& code) {
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err.rfind("Strata Engine Error # " + code + " ", 0), 0u) << run.Err;
        EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
    }

    std::vector<TFileState> FileStates(const std::string& table) {
        std::vector<TFileState> states;
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            states.push_back({ReadWholeFile(table + extension), std::filesystem::last_write_time(table + extension)});
        return states;
    }

    TestDirectory Work;
    TestDirectory Scratch;
    int Tables = 0;
};

}  // namespace strata_tool_testing
