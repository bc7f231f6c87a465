// TFileWithHeader<THeader>: what the data, index and BLOB files share about the header record
// that starts each of them. It keeps the header image in memory, reads it, writes it, moves
// its update stamp, notices another writer's stamp and keeps the modified flag; each file adds
// its own fields, version checks and validation.
//
// THeader is the file's byte-exact header record (engine/files/LittleEndian.h members) with a
// TLEInt32 LastUpdateStamp at offset 0 and a one-byte HeaderModified.
//
// Invariants and states:
//   - HeaderModified is 0 or 1. MarkHeaderModified sets it with every change of a header
//     value; ReadHeader, a CheckForChanges that took the image on disk, and WriteHeader clear
//     it. A written image carries it as it stood (1 for a modified header, 0 for a forced
//     write of an unmodified one).
//   - Every header write, and every stamp moved for a header write still to come (inside a
//     transaction), marks the owning table written since open.
//   - The stamp only has to differ from the one other openers last saw: it moves by one and
//     wraps from 2147483647 to -2147483648, in unsigned arithmetic, never by overflow.
//   - With THeaderScrambling::WithDataKey the whole image is scrambled on disk whenever the
//     owning table is encrypted; in memory it is always in clear.
#pragma once

#include "engine/files/TableFileOwner.h"
#include "engine/format/LittleEndian.h"
#include "support/FileHandler.h"
#include "support/errors/StrataErrors.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace strata {

// How a file's header image lies on disk.
enum class THeaderScrambling : std::uint8_t {
    None,         // as in memory (the file scrambles what it must inside the header itself)
    WithDataKey,  // the whole image scrambled with the data key when the table is encrypted
};

// The stamp a header write gives after `stamp`.
std::int32_t NextUpdateStamp(std::int32_t stamp);

// The header image unscrambled after reading (or scrambled before writing) in place.
void UnscrambleHeaderImage(void* image, std::int64_t size, const TTableFileOwner& owner, THeaderScrambling scrambling);
void ScrambleHeaderImage(void* image, std::int64_t size, const TTableFileOwner& owner, THeaderScrambling scrambling);

template <typename THeader>
class TFileWithHeader : public TFileHandler {
    static_assert(IsFileRecordOfSize<THeader>(sizeof(THeader)));
    static_assert(std::is_same_v<decltype(THeader::LastUpdateStamp), TLEInt32> && offsetof(THeader, LastUpdateStamp) == 0);
    static_assert(std::is_same_v<decltype(THeader::HeaderModified), std::uint8_t>);

public:
    static constexpr std::int64_t HeaderSize = sizeof(THeader);

    // Nothing when closed; otherwise the file drops what it holds of the open file
    // (FileClosing: cached units, unsaved changes included) and closes it.
    void CloseFile() override {
        if (!GetIsOpen()) return;
        FileClosing();
        TFileHandler::CloseFile();
    }

    // Nothing when open; otherwise opens the file, reads the header and lets the file check
    // and take it (HeaderOpened). A failed open leaves the file closed (CloseFile).
    void OpenFile() override {
        if (GetIsOpen()) return;
        TFileHandler::OpenFile();
        try {
            ReadHeader();
            HeaderOpened();
        } catch (...) {
            CloseFile();
            throw;
        }
    }

    // Replaces the image with the one on disk, unmodified.
    void ReadHeader() {
        Header = ReadHeaderImage();
        HeaderReplaced();
    }

    // Nothing (false) unless forced or modified; else writes the image with the next update
    // stamp and marks the table written.
    bool WriteHeader(bool force) {
        if (!force && !GetHeaderModified()) return false;
        Header.LastUpdateStamp = NextUpdateStamp(Header.LastUpdateStamp);
        PrepareHeaderWrite();
        THeader image = Header;
        ScrambleHeaderImage(&image, HeaderSize, FileOwner, Scrambling);
        WriteAt(0, &image, HeaderSize);
        FileOwner.MarkWritten();
        HeaderWritten();
        Header.HeaderModified = 0;
        return true;
    }

    // Moves the stamp for a header write still to come (a transaction's, at its commit).
    void UpdateHeaderStamp() {
        Header.LastUpdateStamp = NextUpdateStamp(Header.LastUpdateStamp);
        MarkHeaderModified();
        FileOwner.MarkWritten();
    }

    // Reads the header on disk; when its stamp moved, it replaces the image (unsaved changes
    // of this opener included): true. Otherwise the image stays as it is: false.
    bool CheckForChanges() {
        const THeader onDisk = ReadHeaderImage();
        CheckHeaderOnDisk(onDisk);
        if (onDisk.LastUpdateStamp == Header.LastUpdateStamp) return false;
        Header = onDisk;
        HeaderReplaced();
        return true;
    }

    const THeader& GetHeader() const { return Header; }
    // Puts back an image GetHeader gave while it matched the file (a failed write's undo).
    void RestoreHeader(const THeader& header) { Header = header; }
    std::int32_t GetLastUpdateStamp() const { return Header.LastUpdateStamp; }
    bool GetHeaderModified() const { return Header.HeaderModified != 0; }
    // Raises damage `code` naming this table, this file, the unit ("header", "page 17") and
    // what was wrong with it.
    [[noreturn]] void RaiseFileCorruption(TErrorCode code, std::string_view unit, std::string_view problem) const {
        RaiseCorruption(code, {.Database = FileOwner.GetDirectoryPath(), .Table = FileOwner.GetTableName()},
                        GetFileName(), unit, problem);
    }

protected:
    TFileWithHeader(TTableFileOwner& owner, THeaderScrambling scrambling) : FileOwner(owner), Scrambling(scrambling) {}

    void MarkHeaderModified() { Header.HeaderModified = 1; }
    // Flushes to disk when the session asks every cut to be.
    void FlushWhenForced() {
        if (FileOwner.GetForceBufferFlush()) Flush();
    }
    // Cuts the file at `offset` (after the header, or after what follows it).
    void CutFileAt(std::int64_t offset) {
        WriteAt(offset, nullptr, 0);
        FlushWhenForced();
    }

    THeader Header{};
    TTableFileOwner& FileOwner;

private:
    THeader ReadHeaderImage() {
        THeader image;
        ReadAt(0, &image, HeaderSize);
        UnscrambleHeaderImage(&image, HeaderSize, FileOwner, Scrambling);
        image.HeaderModified = 0;
        return image;
    }

    // What a file does beside the shared steps: after the header read on open (its checks
    // that must pass before anything else reads the file), before the file closes, after a
    // read replaced the image, on the image found on disk by CheckForChanges before it is
    // taken (raising when it cannot be), and before and after a header write.
    virtual void HeaderOpened() {}
    virtual void FileClosing() {}
    virtual void HeaderReplaced() {}
    virtual void CheckHeaderOnDisk(const THeader& /*onDisk*/) const {}
    virtual void PrepareHeaderWrite() {}
    virtual void HeaderWritten() {}

    THeaderScrambling Scrambling;
};

}  // namespace strata
