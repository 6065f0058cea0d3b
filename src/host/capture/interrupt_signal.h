// Ctrl+C (SIGINT), SIGTERM and SIGHUP while a host runs: the handler only notes the
// signal, and the host's loop looks at the note between frames and stops cleanly. The
// note is the one piece of process-wide state, since a signal handler can reach no other.
#pragma once

namespace gloamwick::host {

void catch_interrupts();
// The signal that asked the program to stop, or 0.
int interrupt_requested();

}  // namespace gloamwick::host
