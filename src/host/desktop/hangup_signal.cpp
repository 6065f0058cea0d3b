/*
 * Installs a SIGHUP handler that sets a flag nothing here clears, so after one hangup every later
 * hangup_requested() answers true.
 */
#include "host/desktop/hangup_signal.h"

#include <csignal>

namespace gloamwick::host {
namespace {

// volatile sig_atomic_t is a type a signal handler may portably write.
volatile std::sig_atomic_t hangup_noted = 0;

void note_hangup(int) { hangup_noted = 1; }

}  // namespace

void catch_hangup() {
    struct sigaction inherited {};
    if (sigaction(SIGHUP, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = note_hangup;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

bool hangup_requested() { return hangup_noted != 0; }

}  // namespace gloamwick::host
