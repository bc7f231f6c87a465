// A BLOB file of a stand-in table in a private directory, created exclusive with 512-byte
// blocks, with helpers to store and load BLOBs, to reopen the file from disk and to reach
// (and damage) the blocks as the file holds them.
#pragma once

#include "engine/blob/BlobBuffer.h"
#include "engine/blob/BlobFile.h"
#include "engine/blob/Block.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace strata::blob_testing {

using TBytes = std::vector<std::uint8_t>;

class TTestTable : public TBlobFileOwner {
public:
    std::string GetTableName() const override { return "people"; }
    std::string GetDirectoryPath() const override { return Directory; }
    bool GetEncrypted() const override { return Encrypted; }
    bool GetInTransaction() const override { return InTransaction; }
    bool GetWrittenSinceOpen() const override { return WrittenSinceOpen; }
    void MarkWritten() override { WrittenSinceOpen = true; }
    bool GetForceBufferFlush() const override { return false; }
    std::uint16_t GetRandomLockSlot() override { return ++LockSlot; }

    std::string Directory;
    bool Encrypted = false;
    bool InTransaction = false;
    bool WrittenSinceOpen = false;
    std::uint16_t LockSlot = 0;
};

class TTestCursor : public TBlobCursor {
public:
    bool ReadLockForBlockRead() override {
        ++BlockReads;
        if (ChangesToReport == 0) return false;
        --ChangesToReport;
        return true;
    }
    void LogRepair(const std::string& line) override { Log.push_back(line); }

    int BlockReads = 0;
    int ChangesToReport = 0;
    std::vector<std::string> Log;
};

// The engine error code `action` raised, 0 when none; `detail` takes its Detail context.
inline int RaisedBy(const std::function<void()>& action, std::string& detail) {
    detail.clear();
    try {
        action();
    } catch (const EStrataEngineError& error) {
        detail = error.ExtraText();
        return error.ErrorCode();
    }
    return 0;
}

inline int RaisedBy(const std::function<void()>& action) {
    std::string detail;
    return RaisedBy(action, detail);
}

// Writes the cache and the header and reads the file afresh.
inline void ReopenBlobFile(TBlobFile& file) {
    file.FlushBlockBuffers();
    file.WriteHeader(false);
    file.CloseFile();
    file.OpenFile();
    file.CheckHeader();
}

// `size` bytes that differ from block to block and from BLOB to BLOB.
inline TBytes Pattern(std::int64_t size, int seed) {
    TBytes bytes(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251 + seed * 31);
    return bytes;
}

class BlobFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        table.Directory = dir.Path();
        file = std::make_unique<TBlobFile>(table);
        file->SetFileName(FileName());
        file->SetExclusive(true);
        file->SetBlobBlockSize(BlockSize());
        file->CreateFile();
    }

    void TearDown() override {
        if (file != nullptr && file->GetIsOpen()) {
            EXPECT_NO_THROW(file->CheckInvariants());
        }
        file.reset();
    }

    virtual std::uint32_t BlockSize() const { return 512; }
    std::string FileName() const { return dir / "people.BLB"; }

    // Stores `contents` as the BLOB whose chain starts at `first` (0: a new BLOB) under
    // `signature`; the chain's first block afterwards.
    std::int32_t Store(const TBytes& contents, std::int32_t signature, std::int32_t first = 0,
                       std::int32_t storedSignature = 0) {
        TBlobBuffer buffer(*file, cursor, 1, 1, first, storedSignature != 0 ? storedSignature : signature);
        buffer.Open();
        buffer.SetBlobSignature(signature);
        buffer.GetBuffer() = contents;
        buffer.Write();
        return buffer.GetFirstBlockNumber();
    }

    TBytes Load(std::int32_t first, std::int32_t signature) {
        TBlobBuffer buffer(*file, cursor, 1, 1, first, signature);
        buffer.Open();
        buffer.Read();
        return buffer.GetBuffer();
    }

    void Reopen() { ReopenBlobFile(*file); }

    // Writes everything, closes the file and lets `edit` change its bytes; opens it again.
    void EditFile(const std::function<void(std::fstream&)>& edit) {
        file->FlushBlockBuffers();
        file->WriteHeader(false);
        file->CloseFile();
        {
            std::fstream stream(FileName(), std::ios::in | std::ios::out | std::ios::binary);
            edit(stream);
        }
        file->OpenFile();
    }

    std::int64_t BlockOffset(std::int32_t blockNumber) const {
        return BlobHeaderSize + static_cast<std::int64_t>(blockNumber - 1) * BlockSize();
    }

    TBlockHeader ReadBlockHeader(std::int32_t blockNumber) {
        TBlockHeader header;
        std::ifstream stream(FileName(), std::ios::binary);
        stream.seekg(BlockOffset(blockNumber));
        stream.read(reinterpret_cast<char*>(&header), sizeof header);
        return header;
    }

    // Rewrites the header of block n on disk.
    void PatchBlockHeader(std::int32_t blockNumber, const std::function<void(TBlockHeader&)>& patch) {
        TBlockHeader header = ReadBlockHeaderAfterFlush(blockNumber);
        patch(header);
        EditFile([&](std::fstream& stream) {
            stream.seekp(BlockOffset(blockNumber));
            stream.write(reinterpret_cast<const char*>(&header), sizeof header);
        });
    }

    // The numbers of the free chain, head first (at most `limit`).
    std::vector<std::int32_t> FreeChain(std::size_t limit = 100000) {
        std::vector<std::int32_t> chain;
        for (std::int32_t n = file->GetHeader().NextFreeBlockNumber; n != 0 && chain.size() < limit;) {
            chain.push_back(n);
            TPinnedBlock block = file->FetchBlock(cursor, n);
            n = block->GetNextBlockNumber();
        }
        return chain;
    }

    TSupportScope support;
    testing_files::TestDirectory dir;
    TTestTable table;
    TTestCursor cursor;
    std::unique_ptr<TBlobFile> file;

private:
    TBlockHeader ReadBlockHeaderAfterFlush(std::int32_t blockNumber) {
        file->FlushBlockBuffers();
        file->WriteHeader(false);
        return ReadBlockHeader(blockNumber);
    }
};

}  // namespace strata::blob_testing
