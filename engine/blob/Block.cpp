/*
 * Keeps one BLOB block in memory and moves it to and from its disk image. Read and Write handle
 * the header and the data part as two pieces and, for an encrypted table, scramble each piece on
 * its own with the data key. The setters and the data operations set Modified only when something
 * changes, so the cache writes back only blocks that differ from disk. Reads of the data part
 * clamp to its size, because BlockLength may come from a damaged file.
 */
#include "engine/blob/Block.h"

#include "engine/blob/BlobFile.h"
#include "support/Scrambler.h"
#include "support/SupportSettings.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <cstring>

namespace strata {

// The data part is sized once, from the file's buffer size at construction, and starts
// zero-filled.
TBlock::TBlock(TBlobFile& file) : File(file), Data(static_cast<std::size_t>(file.GetBlockBufferSize()), 0) {}

// An equal value is no change, so Modified stays as it was and the block is not rewritten for it.
void TBlock::SetPrevBlockNumber(std::int32_t value) {
    if (value == Header.PrevBlockNumber) return;
    Header.PrevBlockNumber = value;
    Modified = true;
}

void TBlock::SetNextBlockNumber(std::int32_t value) {
    if (value == Header.NextBlockNumber) return;
    Header.NextBlockNumber = value;
    Modified = true;
}

void TBlock::SetBlockLength(std::uint16_t value) {
    if (value == Header.BlockLength) return;
    Header.BlockLength = value;
    Modified = true;
}

void TBlock::SetBlobSignature(std::int32_t value) {
    if (value == Header.BlobSignature) return;
    Header.BlobSignature = value;
    Modified = true;
}

void TBlock::SetBlobLength(std::int32_t value) {
    if (value == Header.BlobLength) return;
    Header.BlobLength = value;
    Modified = true;
}

void TBlock::Read(const std::uint8_t* buffer) {
    std::memcpy(&Header, buffer, BlockHeaderSize);
    std::memcpy(Data.data(), buffer + BlockHeaderSize, Data.size());
    if (File.GetOwner().GetEncrypted()) {
        // The header and the data were scrambled as two pieces.
        DecryptBuffer(&Header, BlockHeaderSize, SupportSettings().DataKey);
        DecryptBuffer(Data.data(), static_cast<std::int64_t>(Data.size()), SupportSettings().DataKey);
    }
    // Freshly read content matches the disk, so the block starts clean.
    Modified = false;
}

void TBlock::Write(std::uint8_t* buffer) const {
    std::memcpy(buffer, &Header, BlockHeaderSize);
    std::memcpy(buffer + BlockHeaderSize, Data.data(), Data.size());
    if (File.GetOwner().GetEncrypted()) {
        EncryptBuffer(buffer, BlockHeaderSize, SupportSettings().DataKey);
        EncryptBuffer(buffer + BlockHeaderSize, static_cast<std::int64_t>(Data.size()), SupportSettings().DataKey);
    }
}

void TBlock::Initialize() {
    Header = TBlockHeader{};
    std::fill(Data.begin(), Data.end(), 0);
    Modified = true;
}

void TBlock::ClearForReuse() {
    Initialize();
    // Initialize marks the block Modified, but a spare has no disk copy to differ from, so the
    // flag is cleared again.
    Modified = false;
    BlockNumber = 0;
}

std::int64_t TBlock::GetBlockData(std::int64_t offset, std::int64_t count, std::uint8_t* destination) const {
    const auto size = static_cast<std::int64_t>(Data.size());
    if (offset < 0 || count < 0 || offset + count > size) File.RaiseTableError(STRATA_INVALIDBLOBLEN);
    // A corrupt BlockLength may say more than the block holds.
    const std::int64_t stored = std::min<std::int64_t>(Header.BlockLength, size - offset);
    // Example: a data part of 100, a corrupt BlockLength of 300, offset 0 and count 100 give
    // stored = min(300, 100) = 100, so 100 bytes are copied and none past the buffer.
    const std::int64_t copied = std::max<std::int64_t>(0, std::min(count, stored));
    std::memcpy(destination, Data.data() + offset, static_cast<std::size_t>(copied));
    return copied;
}

void TBlock::PutBlockData(std::int64_t offset, std::int64_t count, const std::uint8_t* source) {
    if (offset < 0 || count < 0 || offset + count > static_cast<std::int64_t>(Data.size()))
        File.RaiseTableError(STRATA_INVALIDBLOBLEN);
    std::memcpy(Data.data() + offset, source, static_cast<std::size_t>(count));
    // The length becomes the end of this write even when that is shorter than before: 10 bytes at
    // offset 0 into a block of length 50 leave BlockLength 10.
    Header.BlockLength = static_cast<std::uint16_t>(offset + count);
    Modified = true;
}

void TBlock::TruncateBlockData(std::int64_t length) {
    if (length < 0 || length > static_cast<std::int64_t>(Data.size())) File.RaiseTableError(STRATA_INVALIDBLOBLEN);
    SetBlockLength(static_cast<std::uint16_t>(length));
    const auto tail = Data.begin() + length;
    // Modified is set for the tail only when it held nonzero bytes; SetBlockLength already covers
    // a changed length.
    if (std::any_of(tail, Data.end(), [](std::uint8_t byte) { return byte != 0; })) {
        std::fill(tail, Data.end(), 0);
        Modified = true;
    }
}

void TBlock::CheckInvariants() const {
    STRATA_ASSERT(static_cast<std::int64_t>(Data.size()) == File.GetBlockBufferSize(),
                  "TBlock: data part of another size than the file's");
    STRATA_ASSERT(UseCount >= 0, "TBlock: negative pin count");
}

}  // namespace strata
