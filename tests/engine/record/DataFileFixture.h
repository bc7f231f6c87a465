// Common ground of the data file tests: an initialised support library, a private
// directory, the address book's thirteen field definitions prepared as table creation
// prepares them, and helpers to build and inspect file bytes.
#pragma once

#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldTypeMap.h"
#include "engine/format/TableFileNames.h"
#include "engine/record/DataFile.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"
#include "tests/engine/table/FriendsTable.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace strata::testing_table {

// The code `action` raises, with the table context it names, its message and its detail;
// code 0 when it raises none.
struct TRaised {
    int Code = 0;
    std::string Table;
    std::string Message;
    std::string Detail;
};

inline TRaised Raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const EStrataEngineError& error) {
        return {error.ErrorCode(), error.TableName(), error.EngineMessage(), error.ExtraText()};
    }
    return {};
}

// Little-endian integer of `width` bytes at `offset`, whatever the host.
inline std::uint64_t LoadLE(const std::string& bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes.at(offset + i))) << (8 * i);
    return value;
}

inline void StoreLE(std::string& bytes, std::size_t offset, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes.at(offset + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void StoreShortString(std::string& bytes, std::size_t offset, const std::string& text) {
    bytes.at(offset) = static_cast<char>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) bytes.at(offset + 1 + i) = text[i];
}

// The table's side of a data file, its states set by the tests.
class TTestDataTable : public TDataFileOwner {
public:
    std::string GetTableName() const override { return "base"; }
    std::string GetDirectoryPath() const override { return Directory; }
    bool GetEncrypted() const override { return false; }
    bool GetInTransaction() const override { return InTransaction; }
    bool GetWrittenSinceOpen() const override { return WrittenSinceOpen; }
    void MarkWritten() override { WrittenSinceOpen = true; }
    bool GetForceBufferFlush() const override { return false; }
    std::uint16_t GetRandomLockSlot() override { return 1; }
    bool GetHasPrimaryIndex() const override { return HasPrimaryIndex; }

    std::string Directory;
    bool InTransaction = false;
    bool WrittenSinceOpen = false;
    bool HasPrimaryIndex = false;
};

class DataFileTest : public ::testing::Test {
protected:
    DataFileTest() { owner.Directory = dir.Path(); }

    std::string DataPath() const { return GetTableFilePath(dir.Path(), "base", DataFileExtension); }

    std::unique_ptr<TDataFile> NewDataFile() {
        auto file = std::make_unique<TDataFile>(owner);
        file->SetFileName(DataPath());
        return file;
    }

    // Creates the table's data file and writes its header and definitions as the closing
    // flush of table creation does.
    void CreateWritten(const std::vector<TFieldDefinition>& definitions, bool encrypted = false,
                       const std::string& password = "", const std::string& description = "") {
        auto file = NewDataFile();
        file->CreateDataFile(0, 0, 1, 0, encrypted, password, description, 512, definitions);
        EXPECT_TRUE(file->WriteHeader(false));
        EXPECT_TRUE(file->WriteFields());
        file->CloseFile();
    }

    std::unique_ptr<TDataFile> OpenedAndChecked() {
        auto file = NewDataFile();
        file->OpenFile();
        file->CheckHeader();
        return file;
    }

    std::string FileBytes() const { return testing_files::ReadWholeFile(DataPath()); }
    void SetFileBytes(const std::string& bytes) const { testing_files::WriteWholeFile(DataPath(), bytes); }

    TSupportScope support;
    testing_files::TestDirectory dir;
    TTestDataTable owner;
};

}  // namespace strata::testing_table
