// The names of a table's files: the table name (trimmed of blanks) with the extension of
// each file, in the table's data directory.
//
// A table named with the data file's extension already (in any case) keeps its base name:
// "base" and "base.dat" both give base.DAT, base.IDX and base.BLB.
#pragma once

#include <string>
#include <string_view>

namespace strata {

inline constexpr std::string_view DataFileExtension = ".DAT";
inline constexpr std::string_view IndexFileExtension = ".IDX";
inline constexpr std::string_view BlobFileExtension = ".BLB";
// The rollback journal that lives beside a table only while a flush is under way.
inline constexpr std::string_view JournalFileExtension = ".JNL";
// What a table's files are renamed to when they are kept as a backup.
inline constexpr std::string_view DataBackupExtension = ".DBK";
inline constexpr std::string_view IndexBackupExtension = ".IBK";
inline constexpr std::string_view BlobBackupExtension = ".BBK";

// The file name of the table's file with this extension (no directory).
std::string GetTableFileName(std::string_view tableName, std::string_view extension);

// The full path: the directory (a delimiter added when it lacks one) and the file name. An
// empty directory (an in-memory store) gives the file name alone.
std::string GetTableFilePath(std::string_view directoryPath, std::string_view tableName,
                             std::string_view extension);

// Whether the name carries a directory (a path delimiter anywhere in it).
bool ContainsDirectory(std::string_view name);

}  // namespace strata
