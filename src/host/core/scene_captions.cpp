/*
 * Looks up a scene's caption in a constant table. The position in the table is the only link
 * between number and text, so the order of the strings is what has to be kept. The pointer
 * returned is to a string literal, which lasts as long as the program and is not the caller's to
 * free.
 */
#include "host/core/scene_captions.h"

#include <array>

namespace gloamwick::host {
namespace {

// The trailing numbers are for the reader; the compiler does not check them. An entry put in or
// taken out midway shifts the captions after it, so scenes with the same words, such as 5, 7 and
// 9, still need an entry each. The size is written out: a string too many does not compile, but
// one too few leaves a null pointer at the end.
constexpr std::array<const char*, 43> captions = {
    "the logo fades in",                          // 1
    "BY MORVANTS; the band spins closer",         // 2
    "the band spins closer",                      // 3
    "credits: CODE by TARVEK",                    // 4
    "the band spins",                             // 5
    "credits: LOGO by ZOMALT",                    // 6
    "the band spins",                             // 7
    "credits: MUSIC by TARVEK",                   // 8
    "the band spins",                             // 9
    "credits: DESIGN by RUNDALF",                 // 10
    "the band spins",                             // 11
    "credits: OBJECTS by ZOMALT",                 // 12
    "credits: OBJECTS by RUNDALF",                // 13
    "credits: OBJECTS by TARVEK",                 // 14
    "the band spins",                             // 15
    "the logo melts",                             // 16
    "the logo is gone; the band comes close",     // 17
    "the band flies off, leaving trails",         // 18
    "mortar and pestle come closer",              // 19
    "mortar and pestle rock",                     // 20
    "mortar and pestle tumble",                   // 21
    "they tumble; the palette cross-fades",       // 22
    "mortar and pestle tumble",                   // 23
    "the mortar drifts away from the pestle",     // 24
    "the pestle alone, with trails",              // 25
    "the pestle swings, with trails",             // 26
    "the mortar rushes in, with trails",          // 27
    "the mortar swings: DETAIN MOTION",           // 28
    "the mortar backs off: DETAIN MOTION",        // 29
    "the ankh comes closer",                      // 30
    "the ankh under the pulsing palette",         // 31
    "the ankh turns",                             // 32
    "the ankh turns, its light moving",           // 33
    "the ankh backs away, its light moving",      // 34
    "five horns and the dome come closer",        // 35
    "the horns and the dome back away",           // 36
    "the bell comes closer",                      // 37
    "the bell tumbles",                           // 38
    "the bell comes closer, sinking",             // 39
    "the flame grows",                            // 40
    "the closing text burns in the flame",        // 41
    "the flame dies down",                        // 42
    "the bell recedes, leaving trails",           // 43
};

}  // namespace

const char* scene_caption(int number) {
    // Both bounds are tested before the subtraction, since 0 would turn into a huge unsigned
    // index. 43 reads captions[42]; 44 gets the empty string, so a caller can print the result
    // without a null test.
    if (number < 1 || number > int(captions.size())) return "";
    return captions[std::size_t(number - 1)];
}

}  // namespace gloamwick::host
