// PLACEHOLDER pattern player until the music work lands.
#include "music/pattern_player.h"

#include "demo/demo.h"

namespace gloamwick {

void advance_row(Demo&) {}

}  // namespace gloamwick
