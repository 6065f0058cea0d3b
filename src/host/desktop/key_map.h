// Host keys as the PC keyboard sends them: SDL's scan codes (positions on the keyboard)
// to the make codes of scan code set 1; the break code is make | 0x80.
#pragma once
#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

namespace gloamwick::host {

// The set-1 make code of a key of the PC/AT main block and the function keys F1-F10;
// nothing for keys the demo's machine has no single-byte code for.
std::optional<std::uint8_t> pc_make_code(SDL_Scancode key);

}  // namespace gloamwick::host
