// The page's sound: the card's resampled output played through an AudioWorklet (a
// ScriptProcessor where there is none), with the count of frames played that the demo
// runs by, a volume, and the audio context started and stopped one change at a time.
//
// A context that says "running" while its clock stands (fast pause and play on can leave
// one so) is noticed and started again; one that will not start, or is not there at all,
// leaves the demo to play in silence by the page's own clock.

const SOUND_START_MS = 2000;   // the audio output is given this long to start
const STALL_MS = 1000;         // a running context whose clock stands this long has stalled
const VOLUME_KEY = 'gloamwick-volume';
const MUTED_KEY = 'gloamwick-muted';

function splitChannels(samples) {
    const frames = samples.length / 2;
    const left = new Float32Array(frames), right = new Float32Array(frames);
    for (let i = 0; i < frames; ++i) {
        left[i] = samples[2 * i] / 32768;
        right[i] = samples[2 * i + 1] / 32768;
    }
    return { left, right };
}

// Both outputs take interleaved 16-bit stereo, play it in order and count the frames
// played; played() estimates the count between the audio thread's reports.
class SoundOutput {
    constructor(context) {
        this.context = context;
        this.rate = context.sampleRate;
        this.sent = 0;
        this.reported = 0;
        this.reportedAt = 0;
        this.estimate = 0;
        this.peak = 0;         // the loudest sample played since the start (0 to 1)
        this.level = 0;
    }
    report(played, at, peak) {
        this.reported = played;
        this.reportedAt = at;
        this.peak = Math.max(this.peak, peak);
        this.level = peak;     // the loudest sample of the last report's stretch
    }
    // Never less than it said before: a report may come in below the last estimate.
    played() {
        const since = this.context.state === 'running' ? Math.max(0, this.context.currentTime - this.reportedAt) : 0;
        this.estimate = Math.max(this.estimate, Math.min(this.sent, this.reported + since * this.rate));
        return this.estimate;
    }
    queued() { return this.sent - this.played(); }
    restart() {
        this.sent = 0;
        this.reported = 0;
        this.estimate = 0;
        this.reportedAt = this.context.currentTime;
    }
}

class WorkletOutput extends SoundOutput {
    static async open(context, destination) {
        await context.audioWorklet.addModule(new URL('sound-worklet.js', import.meta.url));
        return new WorkletOutput(context, destination);
    }
    constructor(context, destination) {
        super(context);
        this.kind = 'AudioWorklet';
        this.node = new AudioWorkletNode(context, 'gloamwick-output',
                                         { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
        this.generation = 0;  // flushes so far; a report from before the last one is stale
        this.node.port.onmessage = (event) => {
            if (event.data.generation === this.generation) this.report(event.data.played, event.data.at, event.data.peak);
        };
        this.node.connect(destination);
    }
    push(samples) {
        if (samples.length === 0) return;
        const { left, right } = splitChannels(samples);
        this.sent += left.length;  // before the buffers move to the audio thread
        this.node.port.postMessage({ type: 'sound', left, right }, [left.buffer, right.buffer]);
    }
    flush() {
        this.generation += 1;
        this.node.port.postMessage({ type: 'flush', generation: this.generation });
        this.restart();
    }
}

class ScriptProcessorOutput extends SoundOutput {
    static BUFFER_FRAMES = 2048;
    constructor(context, destination) {
        super(context);
        this.kind = 'ScriptProcessor';
        this.chunks = [];
        this.offset = 0;
        this.count = 0;
        this.node = context.createScriptProcessor(ScriptProcessorOutput.BUFFER_FRAMES, 0, 2);
        this.node.onaudioprocess = (event) => this.fill(event);
        this.node.connect(destination);
    }
    fill(event) {
        const left = event.outputBuffer.getChannelData(0), right = event.outputBuffer.getChannelData(1);
        let written = 0, peak = 0;
        while (written < left.length && this.chunks.length > 0) {
            const chunk = this.chunks[0];
            const count = Math.min(left.length - written, chunk.left.length - this.offset);
            left.set(chunk.left.subarray(this.offset, this.offset + count), written);
            right.set(chunk.right.subarray(this.offset, this.offset + count), written);
            for (let i = written; i < written + count; ++i) peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
            written += count;
            this.offset += count;
            if (this.offset === chunk.left.length) {
                this.chunks.shift();
                this.offset = 0;
            }
        }
        left.fill(0, written);
        right.fill(0, written);
        this.count += written;
        this.report(this.count, event.playbackTime ?? this.context.currentTime, peak);
    }
    push(samples) {
        if (samples.length === 0) return;
        const chunk = splitChannels(samples);
        this.chunks.push(chunk);
        this.sent += chunk.left.length;
    }
    flush() {
        this.chunks = [];
        this.offset = 0;
        this.count = 0;
        this.restart();
    }
}

// The volume and mute, kept across visits (where the browser keeps the page's storage).
export class Volume {
    constructor() {
        this.level = 1;
        this.muted = false;
        try {
            const level = Number(localStorage.getItem(VOLUME_KEY));
            if (localStorage.getItem(VOLUME_KEY) !== null && level >= 0 && level <= 1) this.level = level;
            this.muted = localStorage.getItem(MUTED_KEY) === 'yes';
        } catch { /* no storage: the defaults */ }
        this.onChange = null;
    }
    set(level, muted) {
        this.level = Math.min(1, Math.max(0, level));
        this.muted = muted;
        try {
            localStorage.setItem(VOLUME_KEY, String(this.level));
            localStorage.setItem(MUTED_KEY, muted ? 'yes' : 'no');
        } catch { /* kept for this visit only */ }
        this.onChange?.();
    }
    // The gain: the slider's square, which sounds more even than the level itself.
    get gain() { return this.muted ? 0 : this.level * this.level; }
}

// An audio context with one output, once the page may make sound. Opened by open(), which
// gives null and a reason when there is no sound to be had.
export class Sound {
    static async open({ scriptProcessor, volume }) {
        let context = null;
        try {
            const Context = globalThis.AudioContext ?? globalThis.webkitAudioContext;
            if (!Context) return { reason: 'This browser gives the page no sound output: the demo plays in silence.' };
            context = new Context({ latencyHint: 'interactive' });
            const gain = context.createGain();
            gain.connect(context.destination);
            let output;
            try {
                if (scriptProcessor || !context.audioWorklet) throw new Error('not wanted');
                output = await WorkletOutput.open(context, gain);
            } catch {
                output = new ScriptProcessorOutput(context, gain);
            }
            // A browser may keep the context from running (no output device, a policy).
            const running = await Promise.race([
                context.resume().then(() => true, () => false),
                new Promise((resolve) => setTimeout(() => resolve(false), SOUND_START_MS)),
            ]);
            if (!running || context.state !== 'running') throw new Error('it did not start');
            output.flush();
            return { sound: new Sound(context, output, gain, volume) };
        } catch {
            context?.close().catch(() => {});
            return { reason: 'No sound output could be started: the demo plays in silence.' };
        }
    }

    constructor(context, output, gain, volume) {
        this.context = context;
        this.output = output;
        this.gain = gain;
        this.volume = volume;
        this.wanted = 'running';
        this.changing = false;      // a change of the context's state is under way
        this.changingSince = 0;
        this.clockSeen = { time: context.currentTime, at: performance.now() };
        this.restarts = 0;    // restarts of a stalled clock lately
        this.restartedAt = 0;
        this.applyVolume();
    }

    get rate() { return this.output.rate; }
    get kind() { return this.output.kind; }
    get state() { return this.context.state; }
    // The output's own latency, in seconds, which the picture waits for too.
    get latency() { return this.context.outputLatency || this.context.baseLatency || 0; }

    applyVolume() { this.gain.gain.value = this.volume.gain; }

    // Running or held: the latest wish is the one that holds, however quickly they come;
    // the context is asked for one change at a time, and asked again if it went the other
    // way meanwhile.
    run() { this.want('running'); }
    hold() { this.want('suspended'); }
    want(state) {
        this.wanted = state;
        this.clockSeen = { time: this.context.currentTime, at: performance.now() };
        this.settle();
    }
    async settle() {
        if (this.changing) return;
        this.changing = true;
        this.changingSince = performance.now();
        try {
            for (let tries = 0; tries < 8 && this.context.state !== 'closed' && this.context.state !== this.wanted; ++tries) {
                if (this.wanted === 'running') await this.context.resume();
                else await this.context.suspend();
            }
        } catch { /* the next wish tries again */ }
        this.changing = false;
    }

    // Called as the demo plays: true while the audio clock moves as it should, or has just
    // been started again; false once two restarts in a row have not brought it back. A
    // context that stays suspended when asked to run counts as stalled too, whatever its
    // state says.
    watch() {
        const now = performance.now(), time = this.context.currentTime;
        // A change the context never answered is given up, so that it is asked again.
        if (this.changing && now - this.changingSince > 3 * STALL_MS) this.changing = false;
        const shouldMove = this.wanted === 'running' && !this.changing;
        if (!shouldMove || time !== this.clockSeen.time) {
            if (now - this.restartedAt > 4 * STALL_MS) this.restarts = 0;
            this.clockSeen = { time, at: now };
            return true;
        }
        if (now - this.clockSeen.at < STALL_MS) return true;
        if (this.restarts >= 2) return false;
        this.restarts += 1;
        this.restartedAt = now;
        this.changing = true;
        this.changingSince = now;
        this.context.suspend().then(() => this.context.resume()).catch(() => {}).finally(() => {
            this.changing = false;
            this.settle();
        });
        return true;
    }

    close() {
        this.context.close().catch(() => {});
    }
}
