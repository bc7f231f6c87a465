// libFuzzer target: a table opened and read whole from fuzzed files.
//
// Input: the table's data, index and BLOB files packed as fuzz/PackedTable.h describes
// (fuzz/pack-table makes one from real files; fuzz/make-corpus remakes the seed corpus).
// Each input is written as the table "fuzz" into a private directory made once per process
// (on /dev/shm when the machine has it, so the writes stay in memory), then read through
// ReadWholeTable. The engine may refuse the files with its own error; any other exception,
// a crash, a hang, a leak or a sanitizer report is a finding.
#include "fuzz/PackedTable.h"
#include "fuzz/TableReadThrough.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

namespace {

// The engine's process-wide state and the directory the inputs are written to, for the
// life of the process; the directory goes when the process exits normally.
class TFuzzTableDirectory {
public:
    TFuzzTableDirectory() {
        const std::filesystem::path parent =
            std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                      : std::filesystem::temp_directory_path();
        std::string pattern = (parent / "brisvel-table-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        Path = pattern + "/";
    }
    TFuzzTableDirectory(const TFuzzTableDirectory&) = delete;
    TFuzzTableDirectory& operator=(const TFuzzTableDirectory&) = delete;
    ~TFuzzTableDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }

    strata::TSupportScope Support;
    std::string Path;
};

TFuzzTableDirectory& Directory() {
    static TFuzzTableDirectory directory;
    return directory;
}

constexpr const char* TableName = "fuzz";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& directory = Directory().Path;
    strata::fuzzing::WriteTableFiles(directory, TableName, strata::fuzzing::UnpackTable({data, size}));
    try {
        strata::fuzzing::ReadWholeTable(directory, TableName);
    } catch (const strata::EStrataEngineError&) {
        // The engine refused the damaged files: the expected outcome.
    }
    return 0;
}
