// Ctrl+C (SIGINT), SIGTERM and SIGHUP while a host runs: the handler only notes the
// signal, and the host's loop looks at the note between frames and stops cleanly. The
// note is the one piece of process-wide state, since a signal handler can reach no other.
#pragma once
#include <csignal>

namespace gloamwick::host {

void catch_interrupts();
// The signal that asked the program to stop, or 0.
int interrupt_requested();

// While one lives, the calling thread has those signals blocked, and the threads it starts
// meanwhile keep them blocked: so they reach the thread that waits on the others, never a
// worker (the note is the same, but only a signal to that thread breaks off a write it is
// blocked in).
class InterruptsBlocked {
public:
    InterruptsBlocked();
    ~InterruptsBlocked();
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

private:
    sigset_t before_;
};

}  // namespace gloamwick::host
