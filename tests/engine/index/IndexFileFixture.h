// An index file of the stand-in table in a private directory, created exclusive, with
// helpers to reach its pages and to reopen it from disk.
#pragma once

#include "engine/index/IndexDescent.h"
#include "engine/index/IndexFile.h"
#include "engine/index/IndexTreeCheck.h"
#include "engine/index/Page.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"
#include "tests/engine/index/IndexTestTable.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>

namespace strata::index_testing {

// What `action` raised: the engine error code (0 when none) and the contexts.
struct TRaised {
    int Code = 0;
    std::string Table;
    std::string Database;
    std::string Field;
    std::string Index;
    std::string Detail;
};

inline TRaised RaisedBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const EStrataEngineError& error) {
        return {error.ErrorCode(), error.TableName(), error.DatabaseName(), error.FieldName(), error.IndexName(),
                error.ExtraText()};
    }
    return {};
}

// A test name from a case's description: letters and digits kept, anything else '_'.
inline std::string TestCaseName(std::string description) {
    for (char& c : description)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return description;
}

class IndexFileTest : public ::testing::Test {
protected:
    void SetUp() override { CreateIndexFile(); }

    void TearDown() override {
        if (file != nullptr && file->GetIsOpen()) {
            EXPECT_NO_THROW(file->CheckInvariants());
        }
        file.reset();
    }

    std::string FileName() const { return dir / "people.IDX"; }

    void CreateIndexFile(bool exclusive = true) {
        file = std::make_unique<TIndexFile>(table);
        file->SetFileName(FileName());
        file->SetExclusive(exclusive);
        file->CreateFile();
        // As a table's creation does for a table without a primary index.
        file->AddPrimaryIndex(TIndexDefinition{});
    }

    // Writes every page and the header, as a table's flush does.
    void Flush() {
        file->FlushPageBuffers();
        file->WriteHeader(true);
    }

    // Flushes, closes and opens the file again from disk, checking its header.
    void Reopen() {
        Flush();
        file->CloseFile();
        file->OpenFile();
        file->CheckHeader();
    }

    TIndexPath PathOf(std::uint8_t slot) const {
        TIndexPath path;
        path.IndexSlot = slot;
        return path;
    }

    void Insert(std::uint8_t slot, const std::vector<std::uint8_t>& key, std::int32_t recordNumber) {
        TIndexPath path = PathOf(slot);
        AddIndexKey(*file, path, key.data(), recordNumber);
    }

    void Remove(std::uint8_t slot, const std::vector<std::uint8_t>& key) {
        TIndexPath path = PathOf(slot);
        RemoveIndexKey(*file, path, key.data());
    }

    TPinnedPage Page(std::uint8_t slot, std::int32_t pageNumber) {
        TIndexPath path = PathOf(slot);
        return file->FetchPage(path, pageNumber);
    }

    TSupportScope support;
    testing_files::TestDirectory dir;
    TTestTable table{dir.Path()};
    std::unique_ptr<TIndexFile> file;
};

}  // namespace strata::index_testing
