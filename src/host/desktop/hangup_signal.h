// SIGHUP (the terminal went away) ends the player as closing the window does. SDL turns
// SIGINT and SIGTERM into a quit event itself, but leaves SIGHUP alone. The handler only
// notes the signal, and the player looks at the note as it answers the window: the
// player's one piece of process-wide state, since a signal handler can reach no other.
#pragma once

namespace gloamwick::host {

// A hangup ignored when the player starts (nohup) stays ignored.
void catch_hangup();
bool hangup_requested();

}  // namespace gloamwick::host
