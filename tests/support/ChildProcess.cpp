/*
 * Runs the helper named by FILE_LAYER_HELPER as a child whose standard input and output are pipes,
 * sends it newline-terminated commands and reads back one-line answers. The constructor forks,
 * execs and waits for "ready"; Ask writes a command and then calls ReadLine, which keeps bytes
 * read past a newline in pending_ for the next answer and kills the child when the deadline
 * passes. Kill and Reap share pid_ and set it to -1 once the child is reaped, so the child is
 * never waited for twice. The destructor closes the child's input, allows a second for it to exit,
 * then kills it.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#ifndef FILE_LAYER_HELPER
#error "FILE_LAYER_HELPER must name the helper executable"
#endif

namespace strata::testing_support {

namespace {

void CloseIfOpen(int& fd) {
    // Setting fd to -1 makes a repeated call harmless and lets later checks see the descriptor as
    // closed.
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::ChildProcess() {
    ::signal(SIGPIPE, SIG_IGN);  // a dead child must not take the test down with a write
    int toChild[2], fromChild[2];
    // O_CLOEXEC keeps the original pipe ends from surviving exec; the dup2 copies onto descriptors
    // 0 and 1 do not carry the flag, so the helper keeps those.
    if (::pipe2(toChild, O_CLOEXEC) != 0) return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    // execv takes non-const char pointers, so the path is copied into a writable array.
    char path[] = FILE_LAYER_HELPER;
    char* const argv[] = {path, nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        ::execv(path, argv);
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    toChild_ = toChild[1];
    fromChild_ = fromChild[0];
    // When fork fails, both parent ends are closed and pid_ stays negative, so Ask answers "no
    // child".
    if (pid_ < 0) {
        CloseIfOpen(toChild_);
        CloseIfOpen(fromChild_);
        return;
    }
    // started_ is set only when the first line is exactly "ready"; an exec failure ends the child
    // with status 127, and the wait then ends in "eof" or "timeout".
    started_ = ReadLine(std::chrono::seconds(10)) == "ready";
}

ChildProcess::~ChildProcess() {
    CloseIfOpen(toChild_);  // the end of its input ends the helper
    Reap(std::chrono::seconds(1));
    CloseIfOpen(fromChild_);
}

std::string ChildProcess::Ask(const std::string& command, std::chrono::milliseconds limit) {
    if (pid_ <= 0 || toChild_ < 0) return "no child";
    const std::string line = command + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(toChild_, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "write failed";
        written += static_cast<std::size_t>(n);
    }
    return ReadLine(limit);
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // A line already buffered by an earlier read is returned before anything new is read.
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || fromChild_ < 0) {
            Kill();
            return "timeout";
        }
        pollfd poller{fromChild_, POLLIN, 0};
        const int ready = ::poll(&poller, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // A poll timeout returns 0 and loops back, where the deadline check kills the child.
        if (ready <= 0) continue;  // the deadline check above decides
        char buffer[256];
        const ssize_t n = ::read(fromChild_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file or a read error with no complete line; any partial text stays in pending_.
        if (n <= 0) return "eof";
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

void ChildProcess::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // waitpid is retried when interrupted, so the killed child is reaped and not left as a zombie.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void ChildProcess::Reap(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        // WNOHANG lets the loop poll every 5 ms until the grace period ends, then fall back to
        // Kill.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Kill();
}

}  // namespace strata::testing_support
