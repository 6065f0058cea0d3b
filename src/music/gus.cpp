// PLACEHOLDER card access until the GF1 work lands: the machine has no card, so
// detection finds none and nothing else is ever called.
#include "music/gus.h"

#include "demo/demo.h"

namespace gloamwick {

void gus_detect(Demo& demo) { demo.music.gus_present = 0; }
void gus_reset(Demo&) {}

}  // namespace gloamwick
