// The music subsystem's entry from start-up: find the card and prepare the module on it,
// or tell the user there is none and run the clock silently.
#pragma once

namespace gloamwick {

struct Demo;

void music_start(Demo& demo);
void upload_samples(Demo& demo);

}  // namespace gloamwick
