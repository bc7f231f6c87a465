// Byte streams: the way BLOB fields are read and written, and files and memory behind them.
#pragma once

#include "framework/Exception.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace framework {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A stream or file that cannot be read, written, opened or created.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class TStream {
public:
    virtual ~TStream() = default;

    // Up to count bytes from the position on; answers how many were read and moves past them.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes count bytes at the position; answers how many were written and moves past them.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // The new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    // Ends the stream at the current position.
    virtual void Truncate() = 0;

    std::int64_t GetPosition() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
    // Leaves the position where it was.
    std::int64_t GetSize();

    // As Read and Write, but short transfers raise EStreamError "Stream read error" / "Stream
    // write error".
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies count bytes of source from its position on; 0 copies the whole source from its
    // start. Answers the bytes copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A stream over bytes held in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<char> bytes) : bytes_(std::move(bytes)) {}

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void Truncate() override;

    const std::vector<char>& Bytes() const { return bytes_; }

private:
    std::vector<char> bytes_;
    std::int64_t position_ = 0;
};

enum TFileStreamMode {
    fmOpenRead,  // an existing file, read only; failure: "Cannot open file %s"
    fmCreate,    // a new or emptied file, written; failure: "Cannot create file %s"
};

// A stream over a file; the file is closed with the stream. Failures raise EStreamError with
// the texts above, naming the file.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, TFileStreamMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void Truncate() override;

private:
    struct TFile;
    std::unique_ptr<TFile> file_;
};

}  // namespace framework
