// Where the scene script stands: the scene being run and whether its entry steps ran,
// and the parameters of the credit screens.
#pragma once
#include <cstdint>

namespace gloamwick {

inline constexpr int scene_count = 43;

struct ScriptState {
    int scene = 1;               // 1 to 43; 44 once the script has ended
    bool entered = false;        // the current scene's entry steps have run
    std::uint16_t credit_role_offset = 0;
    std::uint16_t credit_name_offset = 0;
};

}  // namespace gloamwick
