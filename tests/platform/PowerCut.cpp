/*
 * Simulates a power loss for a writer under test. Each write, truncate, create and unlink that
 * passes through the fault injector is recorded together with what the disk last held, and
 * DataSync drops the records that the sync makes durable: content for a file, created and removed
 * entries for a directory. Just before the cutAtSync-th DataSync, CutNow rebuilds every file from
 * its synced content plus the changes Kept keeps, deletes new files it drops, restores removed
 * files it drops, and kills the process. Records are keyed by the path read back from
 * /proc/self/fd, so a descriptor and an Unlink path must resolve to the same string. Saved content
 * is read and written through C++ streams, not through the injector.
 */
#include "tests/platform/PowerCut.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_files {
namespace {

namespace fs = std::filesystem;

// The file behind the descriptor; a removed file's path ends with " (deleted)".
std::string PathOf(int fd) {
    // On Linux the /proc/self/fd link names the path of the open file.
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
}

bool IsRemoved(const std::string& path) { return path.ends_with(" (deleted)"); }

// Read and written with the C++ library, past the seam, so that nothing here is counted or cut.
std::string ReadContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteContent(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("the power cut could not write " + path);
}

}  // namespace

TPowerCut::TPowerCut(int cutAtSync, std::optional<std::uint32_t> seed) : CutAt(cutAtSync) {
    if (seed) Random.emplace(*seed);
}

// Without a seed every change is dropped; with one, each call takes the low bit of the next
// mt19937 output, so about half the changes are kept and a given seed repeats the same choices.
bool TPowerCut::Kept() { return Random && ((*Random)() & 1u) != 0; }

void TPowerCut::CutNow() {
    // Changes are replayed in the order made, on top of the content at the last sync; for example,
    // synced "abc", a kept write of "XY" at offset 2 and a dropped truncate to 1 give "abXY".
    for (const auto& [path, unsynced] : Unsynced) {
        std::string content = unsynced.SyncedContent;
        for (const TChange& change : unsynced.Changes) {
            if (!Kept()) continue;
            if (change.IsCut) {
                content.resize(static_cast<std::size_t>(change.Length));
            } else {
                const std::size_t end = static_cast<std::size_t>(change.Offset) + change.Bytes.size();
                // A write that reaches past the end first grows the content with zero bytes.
                if (content.size() < end) content.resize(end);
                std::copy(change.Bytes.begin(), change.Bytes.end(), content.begin() + change.Offset);
            }
        }
        WriteContent(path, content);
    }
    // Made is handled before Removed, so a kept recreation cancels the restore of the older file
    // at the same path.
    for (const std::string& path : Made) {
        if (Kept()) {
            Removed.erase(path);  // the file made since wins over the one removed before it
        } else {
            fs::remove(path);
        }
    }
    for (const auto& [path, content] : Removed)
        if (!Kept()) WriteContent(path, content);
    ::kill(::getpid(), SIGKILL);
    std::abort();  // not reached: SIGKILL cannot be caught
}

void TPowerCut::Remember(int fd, TChange change) {
    const std::string path = PathOf(fd);
    if (IsRemoved(path)) return;  // whatever happens to it is gone with it
    // The synced content is read only at the first change after a sync, while the file on disk
    // still holds that state; later changes only append to the list.
    auto [entry, first] = Unsynced.try_emplace(path);
    if (first) entry->second.SyncedContent = ReadContent(path);
    entry->second.Changes.push_back(std::move(change));
}

int TPowerCut::Open(const char* path, int flags, mode_t mode) {
    // A file counts as made only when O_CREAT is given and the path did not exist before the call.
    const bool making = (flags & O_CREAT) != 0 && ::access(path, F_OK) != 0;
    const int fd = FaultInjector::Open(path, flags, mode);
    if (fd >= 0 && making) Made.insert(PathOf(fd));
    return fd;
}

ssize_t TPowerCut::Write(int fd, const void* buffer, size_t count) {
    // The position is read before the write moves it, so the change records where the bytes land.
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    Remember(fd, {false, offset, std::string(static_cast<const char*>(buffer), count), 0});
    return FaultInjector::Write(fd, buffer, count);
}

int TPowerCut::Truncate(int fd, off_t length) {
    Remember(fd, {true, 0, {}, length});
    return FaultInjector::Truncate(fd, length);
}

int TPowerCut::DataSync(int fd) {
    // The counted calls plus this one select the cut: with CutAt 3, the cut comes when two earlier
    // calls have been counted; with 0 the sum can never match.
    if (CallCount(platform::Call::DataSync) + 1 == CutAt) CutNow();
    const int result = FaultInjector::DataSync(fd);
    // A failed sync made nothing durable, so the records stay as they are.
    if (result != 0) return result;
    const std::string path = PathOf(fd);
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        // The entry's parent is compared with the directory's own path, so only direct children
        // are cleared, not deeper entries.
        const auto inDirectory = [&](const std::string& entry) { return fs::path(entry).parent_path() == path; };
        std::erase_if(Made, inDirectory);
        std::erase_if(Removed, [&](const auto& entry) { return inDirectory(entry.first); });
    } else {
        Unsynced.erase(path);
    }
    return result;
}

int TPowerCut::Unlink(const char* path) {
    // weakly_canonical brings the path to the form PathOf gives, so an unlink finds records made
    // through descriptors.
    const std::string file = fs::weakly_canonical(path).string();
    const auto unsynced = Unsynced.find(file);
    // The content is taken before the unlink, while the file can still be read; a file with
    // unsynced changes comes back as of its last sync, not as currently written.
    const std::string synced = unsynced != Unsynced.end() ? unsynced->second.SyncedContent : ReadContent(file);
    const int result = FaultInjector::Unlink(path);
    if (result != 0) return result;
    // A file made since its directory's sync is just gone; one older comes back as last synced.
    if (Made.erase(file) == 0 && !Removed.contains(file)) Removed[file] = synced;
    Unsynced.erase(file);
    return result;
}

}  // namespace testing_files
