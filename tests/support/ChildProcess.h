// A child process running the file layer helper, talked to line by line through pipes.
// Every wait is bounded: an answer that does not come in time, or a child that does not
// end when asked, gets the child killed, so a test can fail but never hang.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace strata::testing_support {

class ChildProcess {
public:
    // Starts the helper and waits for its "ready".
    ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Asks the child to end; kills it when it does not within a second.
    ~ChildProcess();

    bool Started() const { return started_; }
    // Sends one command and returns its one-line answer; "timeout" (and the child killed)
    // when none comes within the limit.
    std::string Ask(const std::string& command, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Kills the child at once and reaps it: its descriptors and locks die with it.
    void Kill();

private:
    std::string ReadLine(std::chrono::milliseconds limit);
    void Reap(std::chrono::milliseconds grace);

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bool started_ = false;
    std::string pending_;
};

}  // namespace strata::testing_support
