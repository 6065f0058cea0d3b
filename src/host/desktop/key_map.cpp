/*
 * Sorts host keys with two constant tables searched from the top: keys_kept gives the player's
 * control for a key and its modifiers, key_codes the make code for the emulated keyboard. T, A and
 * V stand in both tables, so a caller has to ask player_control first and turn to pc_make_code
 * only for what it declines. keys_kept also supplies the help text, so a row added there changes
 * the keys and their list together.
 */
#include "host/desktop/key_map.h"

#include <algorithm>

namespace gloamwick::host {
namespace {

// One make code may serve several host keys: Enter and keypad Enter both give 0x1C, so the
// emulated keyboard cannot tell them apart.
struct KeyCode {
    SDL_Scancode key;
    std::uint8_t make;
};

// Scan code set 1, the codes an XT/AT keyboard sends for the keys of its main block.
constexpr KeyCode key_codes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_KP_ENTER, 0x1C},
};

// Keys on a PC keyboard's navigation block (Right, PgDn, Home, ...) send two-byte codes
// the demo's machine never sees, so seeking takes nothing from it; Space, '.', ',', Tab
// and Shift+/ (?) are the player's and no longer reach the machine.
constexpr PlayerKey keys_kept[] = {
    {SDL_SCANCODE_SPACE, 0, PlayerControl::pause, "Space", "pause or resume, picture and sound together"},
    {SDL_SCANCODE_PERIOD, 0, PlayerControl::step_forward, ".", "while paused: one frame on"},
    {SDL_SCANCODE_COMMA, 0, PlayerControl::step_back, ",", "while paused: one frame back"},
    {SDL_SCANCODE_RIGHT, 0, PlayerControl::next_scene, "Right", "the next scene"},
    {SDL_SCANCODE_LEFT, 0, PlayerControl::previous_scene, "Left",
     "the start of this scene (in its first second: of the one before)"},
    {SDL_SCANCODE_PAGEDOWN, 0, PlayerControl::forward_10s, "PgDn", "10 seconds on"},
    {SDL_SCANCODE_PAGEUP, 0, PlayerControl::back_10s, "PgUp", "10 seconds back"},
    {SDL_SCANCODE_HOME, 0, PlayerControl::from_start, "Home", "from the start"},
    {SDL_SCANCODE_TAB, 0, PlayerControl::overlay, "Tab",
     "show or hide the overlay: scene, ticks, frame, fps, song position, voices"},
    {SDL_SCANCODE_T, 0, PlayerControl::study_tracker, "T",
     "show or hide the tracker: the pattern around the row heard, the order list, speed and tempo"},
    {SDL_SCANCODE_A, 0, PlayerControl::study_anatomy, "A",
     "show or hide the frame's anatomy: colour and depth buffers, flame, DAC, script line, counts"},
    {SDL_SCANCODE_V, 0, PlayerControl::study_voices, "V",
     "show or hide the card's voices: a scope of each over the frame heard, sample, volume, pan"},
    {SDL_SCANCODE_F11, 0, PlayerControl::fullscreen, "F11", "window or fullscreen"},
    {SDL_SCANCODE_RETURN, KMOD_ALT, PlayerControl::fullscreen, "Alt+Enter", "window or fullscreen"},
    {SDL_SCANCODE_SLASH, KMOD_SHIFT, PlayerControl::help, "?", "show or hide this list of keys in the window"},
};

}  // namespace

// The span views a constant array with static storage, so it stays valid for the whole run.
std::span<const PlayerKey> player_keys() { return keys_kept; }

std::optional<PlayerControl> player_control(SDL_Scancode key, std::uint16_t mod) {
    // Each modifier a key needs, on either side of the keyboard.
    auto held = [mod](std::uint16_t needs) {
        // KMOD_SHIFT and its like hold the left and right bits together, so one shared bit is
        // enough: right Shift alone meets a need for KMOD_SHIFT, where comparing the whole mask
        // would demand both. A need outside these three groups would go unchecked.
        for (const std::uint16_t either : {std::uint16_t(KMOD_ALT), std::uint16_t(KMOD_SHIFT), std::uint16_t(KMOD_CTRL)})
            if ((needs & either) && !(mod & either)) return false;
        // Extra modifiers do not refuse a key: Space needs 0, so Ctrl+Space pauses too.
        return true;
    };
    // A row whose modifiers are missing is passed over: Enter without Alt matches nothing here and
    // is left to the machine as 0x1C, as is '/' without Shift as 0x35.
    for (const PlayerKey& kept : keys_kept)
        if (kept.key == key && held(kept.needs)) return kept.control;
    // Keypad Enter has no row in keys_kept, so Alt with it switches fullscreen without a second
    // line in the help.
    if (key == SDL_SCANCODE_KP_ENTER && held(KMOD_ALT)) return PlayerControl::fullscreen;
    return std::nullopt;
}

std::string player_keys_help() {
    std::string help;
    for (const PlayerKey& kept : keys_kept) {
        std::string name = kept.name;
        // Pads to 11 columns, but leaves at least one space after a longer name: "Space" (5) gets
        // six spaces, "Alt+Enter" (9) two, and a name of 12 would become 13.
        name.resize(std::max<std::size_t>(name.size() + 1, 11), ' ');
        help += "  " + name + kept.does + "\n";
    }
    // The last line ends in a newline too, so a caller splitting the text must not expect another
    // line after it.
    return help;
}

// Looks at the position only, without modifiers: Shift and Ctrl have make codes of their own and
// reach the machine as separate keys.
std::optional<std::uint8_t> pc_make_code(SDL_Scancode key) {
    for (const KeyCode& code : key_codes)
        if (code.key == key) return code.make;
    return std::nullopt;
}

}  // namespace gloamwick::host
