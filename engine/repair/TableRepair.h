// The repair of a table damaged in a way no crash explains (bit rot, a lost or truncated file,
// a bad copy). It first copies the table's files into a backup folder, then, holding the
// table exclusively:
//   - takes the data header's counters from the file (a slot cut short at the end dropped),
//     and clears the mark of a write left half done;
//   - makes every slot's deleted flag 0 or 1, and gives a slot whose record ID another slot
//     holds a new one;
//   - rebuilds every index from the records when the index file is missing, unreadable or
//     holds anything but one right entry per record (a record whose key a unique index holds
//     already is deleted: the backup keeps it);
//   - cuts each BLOB chain at its first fault, empties the field of a record whose chain
//     cannot be kept at all, and rebuilds the free chain of blocks from the kept chains;
//   - rebuilds the chain of deleted slots when it is broken, and moves the last record ID and
//     BLOB signature past every one in use.
// What is sound is left as it is: a sound table comes out byte for byte the same.
//
// A table whose data header cannot be read (another format, bad field definitions, a locale
// this system lacks) holds no slot that could be trusted: it is refused, unchanged.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace strata {

struct TSessionSettings;

// A table the repair will not touch, with the reason; the table is as it was.
class ERepairRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Asked for an encrypted table's password, with the table's name; nothing when none is given.
using TRepairPasswordPrompt = std::function<std::optional<std::string>(const std::string& tableName)>;

// The backup folder a repair uses when none is given: "<table>.bak-YYYYMMDD-HHMMSS" (local
// time `when`) in the table's directory.
std::string DefaultRepairBackupPath(const std::string& directoryPath, const std::string& tableName, std::time_t when);

// Repairs table `tableName` of `directoryPath` (a path with its trailing delimiter) after
// copying its files into `backupPath`, made when missing. Returns one line per thing changed
// (which slots lost what), empty for a sound table. Raises ERepairRefused for a table it
// cannot read or whose password is not given, for a backup folder that holds a copy of the
// table already, or for a data file that is missing; the engine's error for a table it cannot
// have exclusively or a file it cannot copy or write.
std::vector<std::string> RepairTable(const TSessionSettings& settings, const std::string& directoryPath,
                                     const std::string& tableName, const std::string& backupPath,
                                     const TRepairPasswordPrompt& askPassword = {});

}  // namespace strata
