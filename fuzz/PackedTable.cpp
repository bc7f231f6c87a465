/*
 * Splits one fuzz input into a table's data, index and BLOB files and writes them to disk.
 * UnpackTable takes the files off the front in that fixed order, and WriteTableFiles writes each
 * of the three, even an empty one.
 */
#include "fuzz/PackedTable.h"

#include "engine/format/TableFileNames.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace strata::fuzzing {

namespace {

constexpr std::size_t LengthSize = 4;

// The next file of the input, taken off its front.
std::span<const std::uint8_t> TakeFile(std::span<const std::uint8_t>& input) {
    // With fewer than four bytes left there is no length, so the input is emptied and this file
    // and every later one come out empty.
    if (input.size() < LengthSize) {
        input = {};
        return {};
    }
    // The length is little-endian: bytes 05 00 00 00 give 5.
    const std::size_t length = std::size_t{input[0]} | std::size_t{input[1]} << 8 | std::size_t{input[2]} << 16 |
                               std::size_t{input[3]} << 24;
    input = input.subspan(LengthSize);
    // A length past the end takes only the bytes that remain.
    const std::span<const std::uint8_t> file = input.first(std::min(length, input.size()));
    input = input.subspan(file.size());
    return file;
}

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check lets a failed final flush show in the stream's state.
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

TPackedTable UnpackTable(std::span<const std::uint8_t> input) {
    TPackedTable table;
    table.DataFile = TakeFile(input);
    table.IndexFile = TakeFile(input);
    table.BlobFile = TakeFile(input);
    return table;
}

void WriteTableFiles(const std::string& directory, const std::string& name, const TPackedTable& table) {
    WriteFile(GetTableFilePath(directory, name, DataFileExtension), table.DataFile);
    WriteFile(GetTableFilePath(directory, name, IndexFileExtension), table.IndexFile);
    WriteFile(GetTableFilePath(directory, name, BlobFileExtension), table.BlobFile);
}

}  // namespace strata::fuzzing
