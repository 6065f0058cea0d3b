/*
 * Starts a program with posix_spawn, collects its standard output and standard error through two
 * pipes, and reaps it once it ends. The constructor does all the starting, and a pid_ of -1
 * afterwards tells the other methods that there is no child. wait() loops over running(), which
 * empties the pipes before it checks for the end, so a child with much to say is not stuck on a
 * full pipe. Once reaped_ is set, no signal or waitpid goes to that pid, which the system may have
 * given to another process.
 */
#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace gloamwick::test {

ChildProcess::ChildProcess(std::vector<std::string> arguments, std::vector<std::string> environment) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& change : environment) {
        const std::size_t equals = change.find('=');
        const std::string name = change.substr(0, equals);
        // Comparing with the "=" included keeps longer names: a change to HOME leaves HOMEPAGE=x
        // alone. Erasing before adding means a set name appears once.
        std::erase_if(env, [&](const std::string& entry) { return entry.compare(0, name.size() + 1, name + "=") == 0; });
        if (equals != std::string::npos) env.push_back(change);
    }
    // These pointers lead into the strings of arguments and env, so neither vector may change
    // before posix_spawn has used them.
    std::vector<char*> argv, envp;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the pipes' own descriptors out of the started program; the copies made
    // by dup2 as 1 and 2 lose the flag and stay open.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // The PATH of the child's own environment finds its program.
    std::string path_search;
    for (const std::string& e : env)
        if (e.rfind("PATH=", 0) == 0) path_search = e.substr(5);
    std::string program = arguments[0];
    if (program.find('/') == std::string::npos) {
        std::size_t start = 0;
        // With "/usr/bin:/bin" start goes 0, 9, 14, and 14 is past the size of 13, which ends the
        // search. If nothing matches, program stays a bare name, which posix_spawn takes relative
        // to the current directory.
        while (start <= path_search.size()) {
            std::size_t end = path_search.find(':', start);
            if (end == std::string::npos) end = path_search.size();
            const std::string candidate = path_search.substr(start, end - start) + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) {
                program = candidate;
                break;
            }
            start = end + 1;
        }
    }
    // The child takes Ctrl+C and its kin as a program started from a terminal does, even
    // where this test was started in the background (which ignores SIGINT).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal_number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    if (::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    ::fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    ::fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
}

void ChildProcess::drain(bool block) {
    for (;;) {
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        // Blocking waits at most 50 ms for output, which also paces the loop in wait().
        if (::poll(fds, 2, block ? 50 : 0) <= 0) return;
        bool any = false;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            // A closed pipe reports POLLHUP and reads 0 bytes, so any stays false and the loop
            // ends.
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
                any = true;
            }
        }
        if (!any) return;
    }
}

bool ChildProcess::running() {
    if (pid_ <= 0 || reaped_) return false;
    drain(false);
    // WNOHANG gives 0 while the child runs, so status_ holds its end only once reaped_ is true.
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
}

void ChildProcess::send_signal(int signal_number) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal_number);
}

ChildResult ChildProcess::wait(double seconds) {
    ChildResult result;
    if (pid_ <= 0) {
        result.err = "could not start the program";
        return result;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // After the kill the loop goes on until the child is reaped, so a timed-out result normally
    // carries SIGKILL as its signal.
    while (running()) {
        if (std::chrono::steady_clock::now() > limit) {
            result.timed_out = true;
            ::kill(pid_, SIGKILL);
        }
        drain(true);
    }
    // Picks up what the child wrote between the last drain and its end.
    drain(false);
    result.out = out_;
    result.err = err_;
    if (WIFEXITED(status_)) result.exit_status = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
    return result;
}

ChildResult run_child(std::vector<std::string> arguments, std::vector<std::string> environment, double seconds) {
    ChildProcess child(std::move(arguments), std::move(environment));
    return child.wait(seconds);
}

bool program_available(const std::string& program) {
    // Searches this process's own PATH, not one changed for a child.
    const char* path = std::getenv("PATH");
    if (!path) return false;
    const std::string search = path;
    std::size_t start = 0;
    while (start <= search.size()) {
        std::size_t end = search.find(':', start);
        if (end == std::string::npos) end = search.size();
        if (::access((search.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace gloamwick::test
