// What each of the 43 scenes shows, in a few words: for the player's overlay and the web
// page's timeline. A host's own description of the script, not read from the demo.
#pragma once

namespace gloamwick::host {

// Scene `number` (1 to 43) in a few words, at most 40 characters; "" outside that range.
const char* scene_caption(int number);

}  // namespace gloamwick::host
