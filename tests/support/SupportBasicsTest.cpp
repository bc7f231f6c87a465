// The growable buffer and the support library's lifetime.
#include "support/FileLayer.h"
#include "support/GrowableBuffer.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace strata {
namespace {

// Tests TGrowableBuffer, which allocates in whole steps of a granularity, 4096 when none is given,
// fills what it adds with zeros, keeps its contents when it grows, and releases everything when
// resized to zero or less. Also tests the support library's lifetime. Calls to
// InitializeSupportFunctions and ExitSupportFunctions, which TSupportScope pairs, are counted, and
// the file list exists only while that count is above zero.
TEST(GrowableBuffer, StartsEmpty) {
    TGrowableBuffer buffer;
    EXPECT_EQ(buffer.Allocated(), 0);
    EXPECT_EQ(buffer.Data(), nullptr);
}

TEST(GrowableBuffer, GrowsInStepsOfTheGranularityZeroFilled) {
    TGrowableBuffer buffer;
    buffer.Resize(1);
    EXPECT_EQ(buffer.Allocated(), 4096);
    ASSERT_NE(buffer.Data(), nullptr);
    EXPECT_TRUE(std::all_of(buffer.Data(), buffer.Data() + 4096, [](std::byte b) { return b == std::byte{0}; }));
    std::memset(buffer.Data(), 0x5A, 4096);
    // 4097 bytes need two 4096-byte steps; the first step keeps its bytes and the second comes
    // zeroed.
    buffer.Resize(4097);
    EXPECT_EQ(buffer.Allocated(), 8192);
    EXPECT_EQ(buffer.Data()[4095], std::byte{0x5A});  // kept
    EXPECT_TRUE(std::all_of(buffer.Data() + 4096, buffer.Data() + 8192, [](std::byte b) { return b == std::byte{0}; }));
    buffer.Resize(8192);
    EXPECT_EQ(buffer.Allocated(), 8192);
    buffer.Resize(100, 512);
    EXPECT_EQ(buffer.Allocated(), 8192);  // never shrinks ...
    // 9000 bytes in steps of 512 need 18 steps, or 9216 bytes, since 17 steps give only 8704.
    buffer.Resize(9000, 512);
    EXPECT_EQ(buffer.Allocated(), 9216);
    buffer.Resize(0);
    EXPECT_EQ(buffer.Allocated(), 0);  // ... except to nothing
    EXPECT_EQ(buffer.Data(), nullptr);
    buffer.Resize(-5);
    EXPECT_EQ(buffer.Allocated(), 0);
    // A granularity of 0 allocates exactly the size asked for.
    buffer.Resize(3, 0);
    EXPECT_EQ(buffer.Allocated(), 3);
}

TEST(SupportFunctions, TheFileListLivesFromTheFirstInitialisationToTheLastExit) {
    EXPECT_EQ(FileListIfInitialized(), nullptr);
    try {
        FileList();
        ADD_FAILURE() << "no error before initialisation";
    } catch (const EStrataEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), STRATA_NOTINITIALIZED);
    }
    {
        TSupportScope outer;
        TFileList* list = &FileList();
        {
            // A nested scope shares the existing list rather than making a second one, and its
            // exit leaves the list alive.
            TSupportScope inner;
            EXPECT_EQ(&FileList(), list);
        }
        EXPECT_EQ(FileListIfInitialized(), list);
    }
    EXPECT_EQ(FileListIfInitialized(), nullptr);
    ExitSupportFunctions();  // an unpaired exit does nothing
    InitializeSupportFunctions();
    EXPECT_NE(FileListIfInitialized(), nullptr);
    ExitSupportFunctions();
    EXPECT_EQ(FileListIfInitialized(), nullptr);
}

}  // namespace
}  // namespace strata
