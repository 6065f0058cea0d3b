// The page's keys: KeyboardEvent.code to the emulated keyboard's scan codes, and the one
// table of the keys the page keeps for itself, from which both the key handler and the
// help are made.

// KeyboardEvent.code to the make codes of scan code set 1 (break = make | 80h).
export const SCAN_CODES = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
    Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C,
    Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
    KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A,
    BracketRight: 0x1B, Enter: 0x1C, NumpadEnter: 0x1C, ControlLeft: 0x1D, KeyA: 0x1E,
    KeyS: 0x1F, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25,
    KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2A, Backslash: 0x2B,
    KeyZ: 0x2C, KeyX: 0x2D, KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32,
    Comma: 0x33, Period: 0x34, Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37,
    AltLeft: 0x38, Space: 0x39, CapsLock: 0x3A, F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E,
    F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44,
};
export const RELEASE = 0x80;

// Every key the page answers, in the order the help lists them. `codes` are
// KeyboardEvent.code values, `key` a KeyboardEvent.key (for '?', wherever a keyboard
// puts it); `action` is what the page does (null: the key goes to the demo, which acts on
// it); `names` and `does` are the help's words. `watch` keys act while the demo plays, and
// the seeking ones on the ended screen too, to go back into the run.
export const KEYS = [
    { codes: ['Space'], names: 'Space', action: 'pause', watch: true, does: 'pause, and play on' },
    { codes: ['ArrowRight'], names: '\u2192', action: 'nextScene', watch: true, does: 'the next scene' },
    { codes: ['ArrowLeft'], names: '\u2190', action: 'previousScene', watch: true,
      does: 'the start of this scene (in its first second, of the one before)' },
    { codes: ['PageDown'], names: 'PgDn', action: 'forward10s', watch: true, does: '10 seconds on' },
    { codes: ['PageUp'], names: 'PgUp', action: 'back10s', watch: true, does: '10 seconds back' },
    { codes: ['Home'], names: 'Home', action: 'fromStart', watch: true, does: 'the start' },
    { codes: ['Period'], names: '.', action: 'stepForward', watch: true, does: 'one frame on, while paused' },
    { codes: ['Comma'], names: ',', action: 'stepBack', watch: true, does: 'one frame back, while paused' },
    { codes: ['Tab'], names: 'Tab', action: 'overlay', watch: true,
      does: 'the overlay: scene, ticks, frame, frames a second, the song and the card\u2019s voices' },
    { codes: ['KeyT'], names: 'T', action: 'tracker', watch: true,
      does: 'the tracker: the pattern around the row heard, the order list, speed and tempo' },
    { codes: ['KeyA'], names: 'A', action: 'anatomy', watch: true,
      does: 'the frame’s anatomy: colour and depth buffers, flame, DAC, the script’s line, counts' },
    { codes: ['KeyV'], names: 'V', action: 'voices', watch: true,
      does: 'the card’s voices: a scope of each over the frame heard, its sample, volume and pan' },
    { key: '?', names: '?', action: 'help', does: 'this help (Esc or ? closes it)' },
    { codes: ['F11'], names: 'F11', action: 'fullscreen', does: 'fullscreen, and back (a double-click too)' },
    { codes: ['Escape'], names: 'Esc', action: null, does: 'ends the demo, as on the PC' },
];

// What a touch does, for the help beside the keys.
export const GESTURES = [
    { names: 'tap', does: 'shows the control bar; while it shows, pauses and plays on' },
    { names: 'double-tap left or right', does: '10 seconds back or on' },
    { names: 'drag the timeline', does: 'scrub; let go to play from there' },
];

// The table's entry for a key event, if the page answers it.
export function keyFor(event) {
    return KEYS.find((entry) => (entry.codes && entry.codes.includes(event.code)) || (entry.key && entry.key === event.key));
}
