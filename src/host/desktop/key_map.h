// Host keys as the PC keyboard sends them: SDL's scan codes (positions on the keyboard)
// to the make codes of scan code set 1; the break code is make | 0x80. And the keys the
// player keeps for itself (pause, step, seek, the overlay, fullscreen), which never reach
// the emulated keyboard.
#pragma once
#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace gloamwick::host {

// The set-1 make code of a key of the PC/AT main block and the function keys F1-F10;
// nothing for keys the demo's machine has no single-byte code for.
std::optional<std::uint8_t> pc_make_code(SDL_Scancode key);

// What the player does for the keys it keeps.
enum class PlayerControl {
    pause,           // pause or resume picture and sound together
    step_forward,    // while paused: the next frame
    step_back,       // while paused: the frame before
    next_scene,      // the first frame of the next scene
    previous_scene,  // the start of this scene, or of the one before within its first second
    forward_10s,     // 10 s of the demo's time on
    back_10s,        // 10 s back
    from_start,      // the first frame
    overlay,         // show or hide the overlay
    study_tracker,   // show or hide the study views: the song as a tracker shows it,
    study_anatomy,   //   the frame's buffers, DAC, script line and counts,
    study_voices,    //   the card's voices as scopes
    fullscreen,      // window or fullscreen
    help,            // show or hide the list of these keys in the window
};

struct PlayerKey {
    SDL_Scancode key;
    std::uint16_t needs;  // modifiers that must be held (KMOD_ALT for Alt+Enter, KMOD_SHIFT for ?), or 0
    PlayerControl control;
    const char* name;  // as --help and the README name it
    const char* does;
};

// Every key the player keeps, in the order --help lists them.
std::span<const PlayerKey> player_keys();

// The player's control for a key pressed with modifiers `mod`; nothing for keys that go
// to the emulated keyboard.
std::optional<PlayerControl> player_control(SDL_Scancode key, std::uint16_t mod);

// The keys as --help and the window's help list them: one line each,
// "  Space      pause or resume ...".
std::string player_keys_help();

}  // namespace gloamwick::host
