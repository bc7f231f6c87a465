// The OS layer's system helpers: temporary directory, names, errors, threads, wildcards.
#include "platform/OS.h"
#include "platform/SystemCalls.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {
namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnvironment {
public:
    // Saves the variable's current value, if any, before changing it; a null value unsets the
    // variable instead of setting it to an empty string, which lets the TMPDIR test tell those two
    // cases apart.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Puts back what the constructor found: the saved value, or no variable at all when none was
    // set.
    ~ScopedEnvironment() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Points at the caller's string rather than a copy, so the name must outlive the scope; the
    // tests pass string literals.
    const char* name_;
    // Empty when the variable was unset at construction, which the destructor reads as "unset it
    // again".
    std::optional<std::string> old_;
};

// A path without a trailing slash gets one, a path ending in a slash keeps exactly one, and both
// an unset and an empty TMPDIR fall back to "/tmp/".
TEST(OSSystem, TempDirectoryComesFromTMPDIRWithATrailingDelimiter) {
    {
        ScopedEnvironment tmpdir("TMPDIR", "/var/tmp/brisvel");
        EXPECT_EQ(OSGetTempDirectory(), "/var/tmp/brisvel/");
    }
    {
        ScopedEnvironment tmpdir("TMPDIR", "/var/tmp/");
        EXPECT_EQ(OSGetTempDirectory(), "/var/tmp/");
    }
    {
        ScopedEnvironment tmpdir("TMPDIR", nullptr);
        EXPECT_EQ(OSGetTempDirectory(), "/tmp/");
    }
    {
        ScopedEnvironment tmpdir("TMPDIR", "");
        EXPECT_EQ(OSGetTempDirectory(), "/tmp/");
    }
}

TEST(OSSystem, CurrentDirectoryIsEmptyOnceRemoved) {
    const std::filesystem::path saved = std::filesystem::current_path();
    EXPECT_EQ(OSGetCurrentDirectory(), saved.string());

    // mkdtemp replaces the trailing XXXXXX in place, so afterwards removed holds the real path;
    // the directory is made current and then deleted, which leaves the process in a directory that
    // no longer exists.
    std::string removed = (std::filesystem::temp_directory_path() / "brisvel-cwd-XXXXXX").string();
    ASSERT_NE(::mkdtemp(removed.data()), nullptr);
    std::filesystem::current_path(removed);
    std::filesystem::remove(removed);
    // In a deleted working directory the call answers with an empty string and leaves ENOENT as
    // the last error.
    EXPECT_EQ(OSGetCurrentDirectory(), "");
    EXPECT_EQ(OSLastError(), ENOENT);
    // Going back to the saved directory keeps later tests in this process from running inside the
    // deleted one.
    std::filesystem::current_path(saved);
}

TEST(OSSystem, ComputerNameIsTheHostNameCutToFifteenCharacters) {
    char host[256] = {};
    // Passing one less than the buffer size keeps the last zero byte from the initializer, so host
    // stays terminated even when the name is cut.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string name = OSGetComputerName();
    EXPECT_LE(name.size(), 15u);
    // substr leaves shorter names whole: a 9-character host name is expected back unchanged, and a
    // 20-character one as its first 15 characters.
    EXPECT_EQ(name, std::string(host).substr(0, 15));
}

TEST(OSSystem, ErrnoMapsToEngineCodes) {
    struct Case {
        int error;
        int code;
    } const cases[] = {
        {ENOENT, 11010}, {ENOTDIR, 11010}, {EMFILE, 11012}, {ENFILE, 11012}, {EACCES, 11013},
        {EPERM, 11013},  {EROFS, 11013},   {EBUSY, 11013},  {ETXTBSY, 11013}, {EBADF, 11014},
        {ENOMEM, 11016}, {ENODEV, 11023},  {ENXIO, 11023},  {EXDEV, 11025},   {EIO, 11047},
        {ENOSPC, 11047}, {EEXIST, 11047},  {0, 11047},
    };
    // Several errno values share one engine code, and 0 is expected to give the same code as EIO,
    // ENOSPC and EEXIST.
    for (const Case& c : cases) EXPECT_EQ(EngineCodeForErrno(c.error), c.code) << "errno " << c.error;
}

TEST(OSSystem, TheLastErrorBelongsToTheThread) {
    // The failed open of a missing path sets this thread's last error to ENOENT; a new thread
    // reads 0, and its read leaves this thread's value unchanged.
    EXPECT_EQ(OSFileOpen("/nonexistent/brisvel", fmOpenRead, false), InvalidOSHandle);
    EXPECT_EQ(OSLastError(), ENOENT);
    int otherThreadsError = -1;
    std::thread([&] { otherThreadsError = OSLastError(); }).join();
    EXPECT_EQ(otherThreadsError, 0);
    EXPECT_EQ(OSLastError(), ENOENT);
}

TEST(OSSystem, ThePathDelimiterIsTheSlash) {
    EXPECT_EQ(PathDelimiter(), '/');
    EXPECT_TRUE(IsPathDelimiter('/'));
    EXPECT_FALSE(IsPathDelimiter('\\'));
    EXPECT_FALSE(IsPathDelimiter(':'));
}

TEST(OSSystem, ThreadIdentifiersAreTheKernelsAndDiffer) {
    // The identifier must equal the kernel's thread id from gettid, so a second thread is expected
    // to report a different number.
    EXPECT_EQ(OSGetCurrentThreadId(), static_cast<std::int32_t>(::gettid()));
    std::int32_t other = 0;
    std::thread([&] { other = OSGetCurrentThreadId(); }).join();
    EXPECT_NE(other, OSGetCurrentThreadId());
}

TEST(OSSystem, SleepWaitsAtLeastTheTimeAsked) {
    const auto start = std::chrono::steady_clock::now();
    OSSleep(20);
    // Only a lower bound is checked, because the scheduler may wake the thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST(OSSystem, SleepGoesThroughTheInstalledSystemCalls) {
    struct Counting : SystemCalls {
        std::uint32_t slept = 0;
        void Sleep(std::uint32_t milliseconds) override { slept += milliseconds; }
    } counting;
    // For this scope the counting object receives the sleep call; the check under ten seconds
    // shows that OSSleep(60000) reached the override and did not block.
    ScopedSystemCalls installed(counting);
    const auto start = std::chrono::steady_clock::now();
    OSSleep(60000);
    EXPECT_EQ(counting.slept, 60000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// A case-sensitive comparer, so that "*.dat" must not match "base.DAT".
bool Exact(char a, char b) { return a == b; }

// '*' matches any run of characters, including an empty one, and an empty pattern matches only an
// empty name; "**" is expected to fail on an empty name, while "abc**" is expected to match "abc".
TEST(OSSystem, WildcardMatch) {
    EXPECT_TRUE(MatchWildcard("base.DAT", "*.DAT", Exact));
    EXPECT_TRUE(MatchWildcard("base.DAT", "*", Exact));
    EXPECT_TRUE(MatchWildcard("", "*", Exact));
    EXPECT_TRUE(MatchWildcard("", "", Exact));
    EXPECT_FALSE(MatchWildcard("", "**", Exact));
    EXPECT_FALSE(MatchWildcard("a", "", Exact));
    EXPECT_TRUE(MatchWildcard("base.DAT", "b*e.D*", Exact));
    EXPECT_TRUE(MatchWildcard("aXbXc", "a*c", Exact));
    EXPECT_TRUE(MatchWildcard("abcabc", "*abc", Exact));
    EXPECT_TRUE(MatchWildcard("abc", "abc**", Exact));
    EXPECT_FALSE(MatchWildcard("base.DAT", "*.dat", Exact));
    EXPECT_FALSE(MatchWildcard("base.DAT", "?ase.DAT", Exact));  // no single-character wildcard
    EXPECT_FALSE(MatchWildcard("base.DATX", "*.DAT", Exact));
    EXPECT_FALSE(MatchWildcard("abc", "abcd", Exact));
}

}  // namespace
}  // namespace platform
