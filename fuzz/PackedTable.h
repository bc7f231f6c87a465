// A table's three files packed into one byte string, the input of the table fuzz target and
// of the regression tests made from its findings.
//
// Layout: the data file, the index file and the BLOB file, in that order, each as a 4-byte
// little-endian length followed by that many bytes. The format forgives every shape a fuzzer
// makes of it: a length cut short leaves that file and the ones after it empty, and a length
// past the end of the input gives the file whatever bytes remain. fuzz/pack-table makes such
// a string from three files.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace strata::fuzzing {

struct TPackedTable {
    std::span<const std::uint8_t> DataFile;
    std::span<const std::uint8_t> IndexFile;
    std::span<const std::uint8_t> BlobFile;
};

TPackedTable UnpackTable(std::span<const std::uint8_t> input);

// Writes the three files of table `name` into `directory`, replacing what was there; every
// file is written, an empty one too. Throws std::runtime_error when a file cannot be written.
void WriteTableFiles(const std::string& directory, const std::string& name, const TPackedTable& table);

}  // namespace strata::fuzzing
