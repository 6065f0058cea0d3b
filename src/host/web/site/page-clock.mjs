// The machine time being heard: the sound output's count of frames played (less its
// latency) from the moment the sound last started, or, in silence, the page's monotonic
// clock from that moment, stopped while the demo is held.

import { PIT_HZ } from './gloamwick-core.mjs';

export class HeardClock {
    constructor() {
        this.startTime = 0;   // machine time at which the sound (or the clock) started
        this.ms = 0;          // silent clock: milliseconds counted, holds excluded
        this.from = null;     // performance.now() when the silent clock last ran on
    }

    // Time starts again at machine time `time` (a start, a seek); `running` unless held.
    restart(time, running) {
        this.startTime = time;
        this.ms = 0;
        this.from = running ? performance.now() : null;
    }
    stop() {
        if (this.from === null) return;
        this.ms += performance.now() - this.from;
        this.from = null;
    }
    run() {
        if (this.from === null) this.from = performance.now();
    }

    // `sound` the page's Sound, or null in silence.
    heard(sound) {
        if (sound) {
            const played = Math.max(0, sound.output.played() - sound.latency * sound.rate);
            return this.startTime + (played * PIT_HZ) / sound.rate;
        }
        const ms = this.ms + (this.from === null ? 0 : performance.now() - this.from);
        return this.startTime + (ms * PIT_HZ) / 1000;
    }
}
