// A power cut for tests: a fault injector that remembers what the disk would still lose, and
// at a chosen sync call puts the files back as a machine losing power there may leave them,
// then kills the process (SIGKILL, so nothing of it runs on).
//
// What the disk may lose at the cut:
//   - every write and cut of a file since its last DataSync (the file's content at that sync
//     is copied aside at its first later change);
//   - every file made or removed since the last DataSync of its directory (a removed file
//     comes back with its content at its last sync).
// Dropped: all of it, or, with a seed, each change on its own at random (the changes kept are
// applied to the synced content in the order they were made, as a disk that wrote some
// blocks before others would leave them). Everything else (reads, locks, renames, which the
// writers under test do not make) passes to the kernel untouched, so until the cut the
// process sees its own writes.
//
// One thread at a time: the object is for a forked child that runs one writer.
#pragma once

#include "platform/FaultInjection.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace testing_files {

class TPowerCut : public platform::FaultInjector {
public:
    // Cuts before the cutAtSync-th DataSync call (counted from 1) is made; 0: only CutNow
    // cuts. Without a seed every change the disk may lose is lost.
    TPowerCut(int cutAtSync, std::optional<std::uint32_t> seed);

    // The power goes now.
    [[noreturn]] void CutNow();

    int Open(const char* path, int flags, mode_t mode) override;
    ssize_t Write(int fd, const void* buffer, size_t count) override;
    int Truncate(int fd, off_t length) override;
    int DataSync(int fd) override;
    int Unlink(const char* path) override;

private:
    // A write (Bytes at Offset) or a cut (to Length), as made.
    struct TChange {
        bool IsCut;
        off_t Offset;
        std::string Bytes;
        off_t Length;
    };
    struct TUnsynced {
        std::string SyncedContent;
        std::vector<TChange> Changes;
    };

    // The change about to be made to the file behind fd.
    void Remember(int fd, TChange change);
    // Whether the disk keeps a change it may lose.
    bool Kept();

    int CutAt;
    std::optional<std::mt19937> Random;
    std::map<std::string, TUnsynced> Unsynced;  // by path
    std::set<std::string> Made;                 // since their directory's last sync
    std::map<std::string, std::string> Removed;  // path -> content at its last sync
};

}  // namespace testing_files
