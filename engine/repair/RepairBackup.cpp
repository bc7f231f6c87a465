// The copy a repair makes before it changes anything: each of the table's files that exists,
// byte for byte, flushed to disk, into a folder of its own. A folder that holds a file of the
// table already is refused rather than overwritten: it may be the only good copy left.
#include "engine/format/TableFileNames.h"
#include "engine/repair/RepairParts.h"
#include "engine/repair/TableRepair.h"
#include "platform/OS.h"
#include "support/errors/StrataErrors.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace strata {

namespace {

// Copied this many bytes at a time: a BLOB file of a few MB takes a handful of calls, and the
// buffer stays small beside the table's own caches.
constexpr std::int64_t CopyChunkBytes = 1 << 20;

// Closes the handle on every path.
class THandle {
public:
    explicit THandle(platform::OSHandle handle) : Handle(handle) {}
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    ~THandle() {
        if (Handle != platform::InvalidOSHandle) platform::OSFileClose(Handle);
    }
    platform::OSHandle Get() const { return Handle; }

private:
    platform::OSHandle Handle;
};

void CopyFile(const std::string& from, const std::string& to) {
    const THandle source(platform::OSFileOpen(from, platform::fmOpenRead | platform::fmShareDenyNone, false));
    if (source.Get() == platform::InvalidOSHandle) RaiseError(STRATA_READERR, {.Table = from});
    const THandle target(platform::OSFileCreate(to, false));
    if (target.Get() == platform::InvalidOSHandle) RaiseError(STRATA_WRITEERR, {.Table = to});
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(CopyChunkBytes));
    for (;;) {
        const std::int64_t read = platform::OSFileRead(source.Get(), chunk.data(), CopyChunkBytes);
        if (read < 0) RaiseError(STRATA_READERR, {.Table = from});
        if (read == 0) break;
        if (platform::OSFileWrite(target.Get(), chunk.data(), read) != read) RaiseError(STRATA_WRITEERR, {.Table = to});
    }
    if (!platform::OSFileFlush(target.Get())) RaiseError(STRATA_WRITEERR, {.Table = to});
}

}  // namespace

std::string DefaultRepairBackupPath(const std::string& directoryPath, const std::string& tableName, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[64];  // room for any year the clock gives
    std::snprintf(stamp, sizeof stamp, ".bak-%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return GetTableFilePath(directoryPath, tableName, stamp);
}

void CopyTableFiles(const std::string& directoryPath, const std::string& tableName, const std::string& backupPath) {
    const std::string data = GetTableFilePath(directoryPath, tableName, DataFileExtension);
    if (!platform::OSFileExists(data))
        throw ERepairRefused("the data file " + data + " is missing: there is nothing to repair");
    std::error_code failed;
    std::filesystem::create_directories(backupPath, failed);
    if (failed) RaiseError(STRATA_WRITEERR, {.Table = backupPath});
    std::vector<std::pair<std::string, std::string>> copies;
    for (const std::string_view extension : {DataFileExtension, IndexFileExtension, BlobFileExtension}) {
        const std::string from = GetTableFilePath(directoryPath, tableName, extension);
        const std::string to = GetTableFilePath(backupPath, tableName, extension);
        if (std::filesystem::exists(to, failed))
            throw ERepairRefused("the backup folder " + backupPath + " holds a copy of the table already");
        if (platform::OSFileExists(from)) copies.emplace_back(from, to);
    }
    for (const auto& [from, to] : copies) CopyFile(from, to);
}

}  // namespace strata
