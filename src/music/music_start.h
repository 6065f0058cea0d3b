// The music subsystem's entry from start-up and its end at shutdown: find the card and
// prepare the module on it, or tell the user there is none; silence the card at the end.
#pragma once

#include "music/music_state.h"
#include "pc/machine.h"

namespace gloamwick {

// True when a card answered and the module is ready on it for the clock to play; false
// after the user has been told there is no card and has pressed a key.
bool music_start(Machine& machine, MusicState& music);
void upload_samples(Machine& machine, const MusicState& music);
// Resets the card, if there is one, so it falls silent.
void music_stop(Machine& machine, const MusicState& music);

}  // namespace gloamwick
