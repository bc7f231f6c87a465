/*
 * Gives streams of bytes with a position. TStream builds size queries, exact reads and writes, and
 * chunked copying on the Read, Write and Seek that each kind supplies. TMemoryStream keeps its
 * bytes in a vector with its own position. TFileStream works on a POSIX descriptor and repeats
 * calls cut short by signals or by partial transfers. Failures raise EStreamError with the
 * message, and with the file name when an open or create fails.
 */
#include "framework/data/Stream.h"

#include "framework/data/DatabaseError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace framework {

namespace {

// Bytes moved at a time by CopyFrom: a photograph takes a few calls, and a large BLOB is never
// held twice in memory.
constexpr std::int64_t CopyChunkSize = 64 * 1024;

// The file name fills the message's %s; messages without one take the empty default.
[[noreturn]] void StreamError(std::string_view text, const std::string& fileName = {}) {
    throw EStreamError(FormatMessage(text, {fileName}));
}

// What one read or write call is asked to move of what is left.
std::size_t TransferSize(std::int64_t left) {
    // read and write take a size_t count but report through ssize_t, so one call is never asked
    // for more than a ssize_t can report.
    return static_cast<std::size_t>(std::min<std::int64_t>(left, std::numeric_limits<ssize_t>::max()));
}

}  // namespace

// --- TStream ---

std::int64_t TStream::GetSize() {
    // Seek answers the new position; the old position is restored so that asking the size does not
    // move the stream.
    const std::int64_t position = Seek(0, soCurrent);
    const std::int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // A short transfer raises instead of returning a count; a count of 0 makes no call at all.
    if (count != 0 && Read(buffer, count) != count) StreamError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) StreamError(SWriteError);
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    // A count of 0 or less copies the whole source from its start, wherever its position was; a
    // positive count copies from the source's current position.
    if (count <= 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    // The buffer is no larger than the copy: 100 bytes take 100, while 150 KiB take one 64 KiB
    // buffer used for steps of 64, 64 and 22 KiB.
    std::vector<char> chunk(static_cast<std::size_t>(std::min(count, CopyChunkSize)));
    for (std::int64_t left = count; left > 0;) {
        const std::int64_t step = std::min(left, CopyChunkSize);
        source.ReadBuffer(chunk.data(), step);
        WriteBuffer(chunk.data(), step);
        left -= step;
    }
    // Answers the bytes copied, which is the source's whole size in the count-less case.
    return count;
}

// --- TMemoryStream ---

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    const auto size = static_cast<std::int64_t>(bytes_.size());
    // Clamped between 0 and count: with 10 bytes and position 12, size - position is -2, so
    // nothing is read and the position stays; a negative count also reads nothing.
    const std::int64_t available = std::clamp<std::int64_t>(size - position_, 0, std::max<std::int64_t>(count, 0));
    if (available > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(available));
    position_ += available;
    return available;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    const std::int64_t end = position_ + count;
    // Writing past the end fills the gap with zeros.
    if (end > static_cast<std::int64_t>(bytes_.size())) bytes_.resize(static_cast<std::size_t>(end));
    std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const std::int64_t base = origin == soBeginning ? 0
                              : origin == soCurrent ? position_
                                                    : static_cast<std::int64_t>(bytes_.size());
    // Raises before the position changes, so a failed seek leaves it where it was; a position past
    // the end is allowed, and a later Write fills the gap.
    if (base + offset < 0) StreamError(SSeekError);
    position_ = base + offset;
    return position_;
}

// Cuts the bytes at the position; a position past the end grows them with zeros instead.
void TMemoryStream::Truncate() { bytes_.resize(static_cast<std::size_t>(position_)); }

// --- TFileStream ---

// The open descriptor; closed with the stream.
struct TFileStream::TFile {
    int Descriptor;

    explicit TFile(int descriptor) : Descriptor(descriptor) {}
    // Closes when the owning stream destroys it; copying is deleted so that no second owner closes
    // the same descriptor again.
    ~TFile() { ::close(Descriptor); }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
};

TFileStream::TFileStream(const std::string& fileName, TFileStreamMode mode) {
    const bool create = mode == fmCreate;
    // fmCreate makes the file, or empties an existing one, and opens it for reading and writing;
    // any other mode opens read-only. O_CLOEXEC keeps the descriptor out of programs started
    // through exec.
    const int flags = create ? O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
    int descriptor;
    do {
        // The 0666 permissions are narrowed by the process's umask.
        descriptor = ::open(fileName.c_str(), flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    const std::string_view failure = create ? SFCreateError : SFOpenError;
    if (descriptor < 0) StreamError(failure, fileName);
    // The descriptor is owned before the check below, so a failed check still closes it as the
    // exception unwinds the constructed member.
    file_ = std::make_unique<TFile>(descriptor);
    // A directory opens for reading on this system, but it is no file to read.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) StreamError(failure, fileName);
}

TFileStream::~TFileStream() = default;

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    // Loops until count bytes have been read or the file ends; returning fewer than count means
    // the end came first, which ReadBuffer turns into an error.
    while (done < count) {
        const ssize_t read = ::read(file_->Descriptor, static_cast<char*>(buffer) + done, TransferSize(count - done));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) StreamError(SReadError);
        if (read == 0) break;  // end of file
        done += read;
    }
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t written =
            ::write(file_->Descriptor, static_cast<const char*>(buffer) + done, TransferSize(count - done));
        if (written < 0 && errno == EINTR) continue;
        // A write that moves no bytes counts as a failure, so the loop cannot spin without
        // progress.
        if (written <= 0) StreamError(SWriteError);
        done += written;
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(file_->Descriptor, static_cast<off_t>(offset), whence);
    if (position < 0) StreamError(SSeekError);
    // Answers the new offset from the file's start.
    return position;
}

void TFileStream::Truncate() {
    // The file ends at the current position; a position past the end lengthens the file with
    // zeros.
    if (::ftruncate(file_->Descriptor, static_cast<off_t>(GetPosition())) != 0) StreamError(SWriteError);
}

}  // namespace framework
