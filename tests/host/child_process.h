// Running the hosts as a user would: a program with arguments and changes to its
// environment, its output collected, its end awaited with a limit so a hung host fails
// the test instead of stalling it.
#pragma once
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace gloamwick::test {

struct ChildResult {
    int exit_status = -1;  // the status passed to exit, or -1 if killed by a signal
    int signal = 0;        // the signal that ended it, or 0
    bool timed_out = false;
    std::string out, err;
};

class ChildProcess {
public:
    // Environment entries "NAME=value" are set, "NAME" alone is removed.
    ChildProcess(std::vector<std::string> arguments, std::vector<std::string> environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running();
    void send_signal(int signal_number);
    // Waits up to `seconds` (then kills the child and says so in the result).
    ChildResult wait(double seconds);
    pid_t pid() const { return pid_; }
    // What the child has written to its standard output so far.
    const std::string& output_so_far() {
        drain(false);
        return out_;
    }

private:
    void drain(bool block);

    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    std::string out_, err_;
    bool reaped_ = false;
    int status_ = 0;
};

// Starts, waits up to `seconds`, returns what happened.
ChildResult run_child(std::vector<std::string> arguments, std::vector<std::string> environment = {},
                      double seconds = 120);

// True when `program` is found in PATH.
bool program_available(const std::string& program);

}  // namespace gloamwick::test
