// The power cut in the middle of a user's changes: the disk keeps what was synced and, of what
// was not, nothing or a random part; the writer dies there, and another process opens the
// table.
//
// Two sequences run on fresh copies of the prepared table: the shared changes one after
// another in one session (an append, a modification of key and photo, a delete, a transaction
// of 100 appends), and the exclusive load with its close. A clean run counts the sequence's
// sync calls; then the power is cut before each of them in turn, and after the last change.
// The writer tells the test through a pipe of each change it saw done (on an exclusive table:
// once closed). The table opened afterwards must hold the friends after the last change
// reported done, or after the one in flight: nothing reported done is lost, nothing is half
// done.
#include "tests/engine/cursor/JournaledChanges.h"
#include "tests/platform/PowerCut.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>

namespace strata::testing_cursor {
namespace {

struct TSequence {
    const char* Name;
    bool Exclusive;
    std::vector<const TChange*> Changes;
};

std::vector<TSequence> Sequences() {
    TSequence shared{"the shared changes", false, {}};
    TSequence exclusive{"the exclusive load", true, {}};
    for (const TChange& change : Changes()) (change.Exclusive ? exclusive : shared).Changes.push_back(&change);
    return {shared, exclusive};
}

// The first `count` changes of the sequence in one session; done() after each is done as its
// user sees it (on an exclusive table, when the table is closed).
void RunSequence(const std::string& path, const TSequence& sequence, std::size_t count,
                 const std::function<void()>& done) {
    TEditor editor(path, sequence.Exclusive);
    for (std::size_t i = 0; i < count; ++i) {
        sequence.Changes[i]->Run(*editor);
        if (!sequence.Exclusive) done();
    }
    editor.Close();
    if (sequence.Exclusive)
        for (std::size_t i = 0; i < count; ++i) done();
}

class TablePowerLossTest : public JournaledChangesTest {};

TEST_F(TablePowerLossTest, NothingReportedDoneIsLostAndNothingIsHalfDone) {
    for (const TSequence& sequence : Sequences()) {
        const std::size_t changes = sequence.Changes.size();
        // The friends after each prefix of the sequence, and the sync calls of all of it.
        std::vector<TFriendLines> states{Before};
        for (std::size_t count = 1; count <= changes; ++count) {
            const std::string path = FreshTable("clean");
            RunSequence(path, sequence, count, [] {});
            states.push_back(Reopened(path));
        }
        int syncs = 0;
        {
            const std::string path = FreshTable("clean");
            platform::FaultInjector counter;
            RunSequence(path, sequence, changes, [] {});
            syncs = counter.CallCount(platform::Call::DataSync);
        }
        ASSERT_GT(syncs, 0);

        // Cut before sync `cut`, or (0) after the last change.
        for (int cut = 0; cut <= syncs; ++cut) {
            for (const std::optional<std::uint32_t> seed : {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(cut)}) {
                SCOPED_TRACE(std::string(sequence.Name) + ", cut " +
                             (cut == 0 ? "after the last change" : "before sync " + std::to_string(cut) + " of " + std::to_string(syncs)) +
                             (seed ? ", part of the unsynced changes kept" : ", every unsynced change lost"));
                const std::string path = FreshTable("cut");
                int reports[2];
                ASSERT_EQ(::pipe(reports), 0);
                const pid_t child = ::fork();
                if (child == 0) {
                    ::close(reports[0]);
                    try {
                        testing_files::TPowerCut power(cut, seed);
                        RunSequence(path, sequence, changes, [&] { (void)!::write(reports[1], "d", 1); });
                        power.CutNow();
                    } catch (...) {
                    }
                    ::_exit(3);  // the writer failed: the test sees it did not die by the cut
                }
                ::close(reports[1]);
                std::size_t done = 0;
                char report = 0;
                while (::read(reports[0], &report, 1) == 1) ++done;
                ::close(reports[0]);
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended otherwise";
                ASSERT_LE(done, changes);
                if (cut == 0) {
                    EXPECT_EQ(done, changes);
                }

                try {
                    const TFriendLines found = Reopened(path);
                    EXPECT_TRUE(found == states[done] || (done < changes && found == states[done + 1]))
                        << done << " changes were reported done; the table holds " << found.size() << " friends";
                } catch (const std::exception& error) {
                    ADD_FAILURE() << "the table does not open: " << error.what();
                }
            }
        }
    }
}

}  // namespace
}  // namespace strata::testing_cursor
