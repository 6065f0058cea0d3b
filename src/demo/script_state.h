// Where the scene script stands: the scene being run and whether its entry steps ran,
// and the parameters of the credit screens.
#pragma once
#include <cstdint>

namespace gloamwick {

struct Demo;

inline constexpr int scene_count = 43;

// A watcher a test may attach to see the script from inside: once after each scene's
// entry steps, after every transform_vertices of a drawing pass, at every flame step and
// at every stamp of a closing line. A normal run attaches none; each call site costs one
// test of a pointer per pass or step, nothing per vertex or pixel.
class ScriptProbe {
public:
    virtual void scene_entered(const Demo& /*demo*/, int /*scene*/) {}
    virtual void vertices_transformed(const Demo& /*demo*/) {}
    virtual void flame_stepped(const Demo& /*demo*/) {}
    virtual void flame_text_stamped(const Demo& /*demo*/, std::uint16_t /*target*/) {}

protected:
    ~ScriptProbe() = default;  // never deleted through the script's pointer
};

struct ScriptState {
    int scene = 1;               // 1 to 43; 44 once the script has ended
    bool entered = false;        // the current scene's entry steps have run
    std::uint16_t credit_role_offset = 0;
    std::uint16_t credit_name_offset = 0;
    ScriptProbe* probe = nullptr;  // tests only
    friend bool operator==(const ScriptState&, const ScriptState&) = default;
};

}  // namespace gloamwick
