// The names of a table's files.
#include "engine/format/TableFileNames.h"

#include <gtest/gtest.h>

namespace strata {
namespace {

// Each case gives the three names one table name must produce. Surrounding blanks are trimmed and
// a trailing .dat in any case is dropped before the requested extension is appended, so "
// base.Dat " and "base" give the same names. Any other suffix, such as .idx or .data, stays part
// of the name.
TEST(TableFileNames, TheDataExtensionIsAddedOnceInWhateverCaseItWasGiven) {
    struct TCase {
        const char* tableName;
        const char* data;
        const char* index;
        const char* blob;
    };
    const TCase cases[] = {
        {"base", "base.DAT", "base.IDX", "base.BLB"},
        {"base.dat", "base.DAT", "base.IDX", "base.BLB"},
        {"  base.Dat ", "base.DAT", "base.IDX", "base.BLB"},
        {"base.idx", "base.idx.DAT", "base.idx.IDX", "base.idx.BLB"},  // only .DAT is recognised
        {"base.data", "base.data.DAT", "base.data.IDX", "base.data.BLB"},
        {"my table", "my table.DAT", "my table.IDX", "my table.BLB"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.tableName);
        EXPECT_EQ(GetTableFileName(c.tableName, DataFileExtension), c.data);
        EXPECT_EQ(GetTableFileName(c.tableName, IndexFileExtension), c.index);
        EXPECT_EQ(GetTableFileName(c.tableName, BlobFileExtension), c.blob);
    }
}

TEST(TableFileNames, ThePathJoinsTheDirectoryWithOneDelimiter) {
    EXPECT_EQ(GetTableFilePath("/home/user/BASE/", "base", DataFileExtension), "/home/user/BASE/base.DAT");
    EXPECT_EQ(GetTableFilePath("/home/user/BASE", "base.dat", BlobFileExtension), "/home/user/BASE/base.BLB");
    EXPECT_EQ(GetTableFilePath("", "base", IndexFileExtension), "base.IDX");
}

}  // namespace
}  // namespace strata
