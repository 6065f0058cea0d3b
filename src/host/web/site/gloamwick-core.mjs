// The demo's WebAssembly core as JavaScript sees it: loads gloamwick.wasm and wraps the
// player it exports. The page and the tests under node both use this module; it touches
// no browser interface.

export const PIT_HZ = 1193182;  // the machine's time unit: PIT input clocks a second

// What Player.advance() ended with (WebStep in src/host/web/web_player.h).
export const Step = Object.freeze({ timeReached: 0, frameDrawn: 1, ended: 2, keyWait: 3 });

// Where a seek goes (host::SeekKind in src/host/core/seeking.h).
export const Seek = Object.freeze({ nextScene: 0, previousScene: 1, forward10s: 2, back10s: 3, fromStart: 4,
                                    stepForward: 5, stepBack: 6 });

// The demo's time is that of its 50 Hz timer: at tick speed a second is 50 frames.
export const DEMO_TICKS_PER_SECOND = 50;

export const SCREEN_WIDTH = 320;
export const SCREEN_HEIGHT = 200;

// What the core needs of a browser's WebAssembly beyond its first version: SIMD (the
// renderer's and the resampler's 128-bit lanes), bulk memory (memory.copy and memory.fill
// for the frame buffers) and reference types (clang's encoding of call_indirect). This
// module is one function that uses all three, a v128.const, a memory.fill and a
// ref.null; a browser that validates it has them. Every current browser has them (Chrome
// and Edge from 96, Firefox from 89, Safari from 16.4).
const FEATURE_CHECK = new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // "\0asm", version 1
    0x01, 0x04, 0x01, 0x60, 0x00, 0x00,              // types: () -> ()
    0x03, 0x02, 0x01, 0x00,                          // functions: one of type 0
    0x05, 0x03, 0x01, 0x00, 0x00,                    // memories: one of no pages
    0x0a, 0x23, 0x01, 0x21, 0x00,                    // code: one body of 33 bytes, no locals
    0xfd, 0x0c, ...new Array(16).fill(0x00), 0x1a,   // v128.const 0, drop
    0x41, 0x00, 0x41, 0x00, 0x41, 0x00, 0xfc, 0x0b, 0x00,  // memory.fill of nothing at 0
    0xd0, 0x70, 0x1a,                                // ref.null func, drop
    0x0b,                                            // end
]);

// Whether this WebAssembly (the browser's, unless another is given) has what the core is
// built with.
export function coreRunsOn(wasm = globalThis.WebAssembly) {
    return typeof wasm === 'object' && wasm !== null && wasm.validate(FEATURE_CHECK);
}

// The few system calls the C library may make: text written to descriptors 1 and 2 goes to
// the console, everything else is refused.
function systemInterface(memory) {
    const ENOSYS = 52;
    let pending = '';
    return {
        fd_write(fd, iovs, count, written) {
            const view = new DataView(memory().buffer);
            let total = 0;
            for (let i = 0; i < count; ++i) {
                const base = view.getUint32(iovs + 8 * i, true);
                const length = view.getUint32(iovs + 8 * i + 4, true);
                pending += new TextDecoder().decode(new Uint8Array(memory().buffer, base, length));
                total += length;
            }
            view.setUint32(written, total, true);
            let end;
            while ((end = pending.indexOf('\n')) >= 0) {
                (fd === 2 ? console.error : console.log)(`gloamwick: ${pending.slice(0, end)}`);
                pending = pending.slice(end + 1);
            }
            return 0;
        },
        fd_close() { return ENOSYS; },
        fd_seek() { return ENOSYS; },
    };
}

async function instantiate(module) {
    let instance;
    const imports = { wasi_snapshot_preview1: systemInterface(() => instance.exports.memory) };
    instance = await WebAssembly.instantiate(module, imports);
    instance.exports._initialize();
    return instance;
}

// Compiles the module once; each Player made from it gets an instance, and so a memory, of
// its own. `sceneCount` is the number of the script's last scene.
export async function loadCore(wasmBytesOrResponse) {
    const module = wasmBytesOrResponse instanceof Response
        ? await WebAssembly.compileStreaming(wasmBytesOrResponse)
        : await WebAssembly.compile(wasmBytesOrResponse);
    let spare = await instantiate(module);
    const exports = spare.exports;
    return {
        sceneCount: exports.gw_scene_count(),
        // The run's length in ticks of the demo's 50 Hz time (its last frame at tick speed).
        lastTick: exports.gw_script_last_tick(),
        // A moment of the run (?t=), read by the core's own rules, those of the desktop's
        // --at and the capture's --from: { frame } at the machine speed (0: tick), or
        // { problem } in a sentence that begins with "?t=".
        moment(text, framesPerSecond) {
            const bytes = new TextEncoder().encode(text);
            new Uint8Array(exports.memory.buffer, exports.gw_moment_text(bytes.length), bytes.length).set(bytes);
            const frame = exports.gw_moment(framesPerSecond);
            return frame < 0 ? { problem: readString(exports.memory, exports.gw_moment_problem()) } : { frame };
        },
        async player(options) {
            const instance = spare ?? await instantiate(module);
            spare = null;
            return new Player(instance.exports, options);
        },
    };
}

function readString(memory, address) {
    const bytes = new Uint8Array(memory.buffer, address);
    return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
}

// One run of the demo, started up and run unseen to its first scene (or frame) when made.
// Options: card (true), framesPerSecond (0: tick speed), scene (1), frame (0: none).
export class Player {
    constructor(core, { card = true, framesPerSecond = 0, scene = 1, frame = 0 } = {}) {
        this.core = core;
        this.handle = core.gw_create(card ? 1 : 0, framesPerSecond, scene, frame);
        if (this.handle === 0) throw new Error('there is no memory for the demo');
    }

    // The card's sound is kept from now on, resampled to `rate` frames a second.
    startSound(rate) {
        if (!this.core.gw_start_sound(this.handle, rate)) throw new Error(`no sound can be made at ${rate} Hz`);
    }

    // Moves virtual time on towards `target` (PIT clocks), stopping after each frame drawn.
    advance(target) { return this.core.gw_advance(this.handle, target); }
    key(scanCode) { this.core.gw_key(this.handle, scanCode); }

    get now() { return this.core.gw_now(this.handle); }
    get hasCard() { return this.core.gw_has_card(this.handle) !== 0; }
    get waitingForKey() { return this.core.gw_waiting_for_key(this.handle) !== 0; }
    get ended() { return this.core.gw_ended(this.handle) !== 0; }
    get frame() { return this.core.gw_frame(this.handle); }
    get frameTicks() { return this.core.gw_frame_ticks(this.handle); }
    get frameTime() { return this.core.gw_frame_time(this.handle); }
    get scene() { return this.core.gw_scene(this.handle); }

    // Seeking. scout() maps a few more frames of the run ahead (false once all is mapped);
    // seek() goes from the frame shown ({ frame, ticks, time, scene }) to where `kind` leads,
    // seekTo() to a frame; both draw that frame exactly as the straight run has it, start
    // the sound afresh from there and say whether they moved.
    scout(frames) { return this.core.gw_scout(this.handle, frames) !== 0; }
    seek(kind, shown) {
        return this.core.gw_seek(this.handle, kind, shown.frame, shown.ticks, shown.time, shown.scene) !== 0;
    }
    seekTo(frame) { return this.core.gw_seek_to(this.handle, frame) !== 0; }
    // A scene's first frame, and the run's last; null while the timeline cannot tell.
    sceneStart(scene) {
        const frame = this.core.gw_scene_start(this.handle, scene);
        return frame < 0 ? null : frame;
    }
    get lastFrame() {
        const frame = this.core.gw_last_frame(this.handle);
        return frame < 0 ? null : frame;
    }
    // A scene's few words.
    sceneCaption(scene) { return readString(this.core.memory, this.core.gw_scene_caption(scene)); }
    // The song's position and the card's voices after the last frame drawn.
    get study() {
        return { order: this.core.gw_song_order(this.handle), pattern: this.core.gw_song_pattern(this.handle),
                 row: this.core.gw_song_row(this.handle), voices: this.core.gw_card_voices(this.handle),
                 running: this.core.gw_card_voices_running(this.handle) };
    }

    // The study views (page-study.mjs): `views` a set of bits, 1 the tracker, 2 the
    // anatomy, 4 the voices; the panel for the frame shown (drawn at `shownTime`) as
    // { width, height, rgba }, a view of the module's memory valid until the next call.
    startStudy() { this.core.gw_study_start(this.handle); }
    studyPanel(views, shownTime) {
        const width = this.core.gw_study_width(), height = this.core.gw_study_height(views);
        const address = this.core.gw_study_rgba(this.handle, views, shownTime);
        return { width, height, rgba: new Uint8ClampedArray(this.core.memory.buffer, address, width * height * 4) };
    }

    // 320 x 200 RGBA bytes, a view of the module's memory valid until the next call.
    screenRgba() {
        const address = this.core.gw_screen_rgba(this.handle);
        return new Uint8ClampedArray(this.core.memory.buffer, address, SCREEN_WIDTH * SCREEN_HEIGHT * 4);
    }
    // The frame hash (FNV-1a of video memory and DAC) as 16 lowercase hex digits.
    screenHash() {
        return BigInt.asUintN(64, this.core.gw_screen_hash(this.handle)).toString(16).padStart(16, '0');
    }

    // The sound made since the last call: interleaved 16-bit stereo frames (a copy).
    takeSound() {
        const frames = this.core.gw_sound_frames(this.handle);
        const address = this.core.gw_sound(this.handle);
        const samples = new Int16Array(this.core.memory.buffer, address, 2 * frames).slice();
        this.core.gw_take_sound(this.handle);
        return samples;
    }

    destroy() {
        if (this.handle) this.core.gw_destroy(this.handle);
        this.handle = 0;
    }
}
