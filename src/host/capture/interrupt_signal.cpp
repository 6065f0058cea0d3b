#include "host/capture/interrupt_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <pthread.h>

namespace gloamwick::host {
namespace {

// Written by the handler on whichever thread takes the signal and read by every thread of
// the run: a lock-free atomic (a volatile sig_atomic_t is safe within one thread only).
std::atomic<int> requested_signal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

void note_signal(int signal_number) {
    const int saved_errno = errno;
    requested_signal.store(signal_number, std::memory_order_relaxed);
    errno = saved_errno;
}

}  // namespace

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking call returns EINTR and the loop looks at once
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored when we start stays ignored: nohup, or a background job's Ctrl+C.
        struct sigaction inherited {};
        if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows up as EPIPE where it is written
}

int interrupt_requested() { return requested_signal.load(std::memory_order_relaxed); }

InterruptsBlocked::InterruptsBlocked() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &interrupts, &before_);
}

InterruptsBlocked::~InterruptsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace gloamwick::host
