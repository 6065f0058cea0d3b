// The browser page: runs the demo's WebAssembly core on the page's thread, shows its screen
// in the canvas at 4:3 and plays the card's sound through an AudioWorklet (a
// ScriptProcessor where there is none). The sound sets the time: the machine is kept a
// little ahead of what the audio output has played, and each frame is shown once the sound
// of its moment is heard. Without a card the page's monotonic clock stands in.
//
// Watching: Space pauses and resumes picture and sound; while paused '.' and ',' step a
// frame; Right and Left go to the next scene and to the start of this one (in its first
// second, of the one before); PgDn and PgUp 10 s on and back; Home to the start; Tab shows
// an overlay of where the demo stands. Under the picture a timeline of the 43 scenes seeks
// where it is clicked (along the picture's bottom edge when the window leaves no room below
// it). The run is mapped ahead in slices between the page's refreshes (a snapshot every 100
// frames), so that every seek shows exactly the straight run's frame.
//
// Address options: ?nocard (a machine without the sound card), ?scene=N (start at scene N,
// the scenes before run unseen), ?speed=tick|N (the machine speed), ?audio=scriptprocessor
// (the fallback output even where AudioWorklet exists).

import { loadCore, Seek, Step, PIT_HZ, SCREEN_WIDTH, SCREEN_HEIGHT } from './gloamwick-core.mjs';

const LEAD_SECONDS = 0.1;         // sound made ahead of what is played
const STEP_CLOCKS = Math.round(PIT_HZ / 200);  // the machine moves in 5 ms steps
const MAX_QUEUED_FRAMES = 16;     // frames drawn but not yet due to be shown
const NOTICE_MS = 2500;           // how long a notice stays up
const SOUND_START_MS = 2000;      // the audio output is given this long to start
const SCOUT_SLICE_MS = 4;         // mapping the run ahead takes at most this long at a time
const SEEK_NOTICE_MS = 1500;      // the timeline stays up this long after a seek
const TIMELINE_HEIGHT = 22;       // the timeline's height in CSS pixels
const TIMELINE_GAP = 6;           // between the picture and a timeline below it

// ---- Options from the address.

function readOptions(search, sceneCount) {
    const query = new URLSearchParams(search);
    const options = { card: !query.has('nocard'), scene: 1, framesPerSecond: 0, speedName: 'tick',
                      scriptProcessor: query.get('audio') === 'scriptprocessor' };
    if (query.has('scene')) {
        const scene = query.get('scene');
        if (!/^\d+$/.test(scene) || Number(scene) < 1 || Number(scene) > sceneCount)
            return { error: `?scene= takes a scene number from 1 to ${sceneCount}, not "${scene}".` };
        options.scene = Number(scene);
    }
    if (query.has('speed')) {
        const speed = query.get('speed');
        if (speed !== 'tick') {
            if (!/^\d+$/.test(speed) || Number(speed) < 1 || Number(speed) > 10000)
                return { error: `?speed= takes tick or a number of frames a second from 1 to 10000, not "${speed}".` };
            options.framesPerSecond = Number(speed);
            options.speedName = `${speed} frames a second`;
        }
    }
    return options;
}

// ---- Keys: KeyboardEvent.code to the make codes of scan code set 1 (break = make | 80h).

const SCAN_CODES = {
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
const RELEASE = 0x80;

// The keys the page keeps for watching (they do not reach the demo's keyboard while it plays).
const WATCH_KEYS = {
    Space: 'pause', Period: 'stepForward', Comma: 'stepBack', ArrowRight: 'nextScene',
    ArrowLeft: 'previousScene', PageDown: 'forward10s', PageUp: 'back10s', Home: 'fromStart', Tab: 'overlay',
};

// ---- Sound outputs. Both take interleaved 16-bit stereo, play it in order and count the
// frames played; played() estimates the count between the audio thread's reports.

function splitChannels(samples) {
    const frames = samples.length / 2;
    const left = new Float32Array(frames), right = new Float32Array(frames);
    for (let i = 0; i < frames; ++i) {
        left[i] = samples[2 * i] / 32768;
        right[i] = samples[2 * i + 1] / 32768;
    }
    return { left, right };
}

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
    static async open(context) {
        await context.audioWorklet.addModule(new URL('sound-worklet.js', import.meta.url));
        return new WorkletOutput(context);
    }
    constructor(context) {
        super(context);
        this.kind = 'AudioWorklet';
        this.node = new AudioWorkletNode(context, 'gloamwick-output',
                                         { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
        this.generation = 0;  // flushes so far; a report from before the last one is stale
        this.node.port.onmessage = (event) => {
            if (event.data.generation === this.generation) this.report(event.data.played, event.data.at, event.data.peak);
        };
        this.node.connect(context.destination);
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
    constructor(context) {
        super(context);
        this.kind = 'ScriptProcessor';
        this.chunks = [];
        this.offset = 0;
        this.count = 0;
        this.node = context.createScriptProcessor(ScriptProcessorOutput.BUFFER_FRAMES, 0, 2);
        this.node.onaudioprocess = (event) => this.fill(event);
        this.node.connect(context.destination);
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

// ---- Picture: the canvas at 4:3, every screen row the same whole number of device pixels.

// The picture's place in device pixels for a window of width x height device pixels.
function pictureRect(width, height) {
    const rows = Math.min(Math.floor(height / SCREEN_HEIGHT), Math.floor((3 * width) / (4 * SCREEN_HEIGHT)));
    let pictureHeight = rows * SCREEN_HEIGHT;
    if (rows === 0) pictureHeight = Math.min(height, Math.floor((3 * width) / 4));  // a tiny window
    const pictureWidth = Math.min(width, Math.round((4 * pictureHeight) / 3));
    return { x: Math.floor((width - pictureWidth) / 2), y: Math.floor((height - pictureHeight) / 2),
             width: pictureWidth, height: pictureHeight };
}

class Screen {
    constructor(canvas) {
        this.canvas = canvas;
        this.context = canvas.getContext('2d', { alpha: false });
        this.pool = [];
        this.queue = [];   // { time, frame, ticks, scene, image }, oldest first
        this.shown = null;
        this.shownAt = [];   // when frames were shown, the last second's worth
        this.layout();
        addEventListener('resize', () => this.layout());
        document.addEventListener('fullscreenchange', () => this.layout());
    }
    layout() {
        const ratio = devicePixelRatio || 1;
        const rect = pictureRect(Math.round(innerWidth * ratio), Math.round(innerHeight * ratio));
        const style = this.canvas.style;
        style.left = `${rect.x / ratio}px`;
        style.top = `${rect.y / ratio}px`;
        style.width = `${rect.width / ratio}px`;
        style.height = `${rect.height / ratio}px`;
        this.onLayout?.(rect.x / ratio, rect.y / ratio, rect.width / ratio, rect.height / ratio);
        // A change of zoom or of screen changes the ratio without a resize on some browsers.
        if (ratio !== this.watchedRatio) {
            this.watchedRatio = ratio;
            matchMedia(`(resolution: ${ratio}dppx)`).addEventListener('change', () => this.layout(), { once: true });
        }
    }
    // Keeps the frame the player has just drawn until its time comes.
    take(player) {
        if (this.queue.length === MAX_QUEUED_FRAMES) this.pool.push(this.queue.shift().image);
        const image = this.pool.pop() ?? new ImageData(SCREEN_WIDTH, SCREEN_HEIGHT);
        image.data.set(player.screenRgba());
        this.queue.push({ time: player.frameTime, frame: player.frame, ticks: player.frameTicks,
                          scene: player.scene, study: player.study, image });
    }
    // Shows the newest frame whose time has come.
    show(time) {
        this.shownBy = time;
        let due = null;
        while (this.queue.length > 0 && this.queue[0].time <= time) {
            if (due) this.pool.push(due.image);
            due = this.queue.shift();
        }
        if (!due) return;
        this.context.putImageData(due.image, 0, 0);
        if (this.shown) this.pool.push(this.shown.image);
        this.shown = due;
        this.shownAt.push(performance.now());
        this.onShow?.(due);
    }
    showNow(player) {
        this.clear();
        this.take(player);
        this.show(Infinity);
    }
    clear() {
        for (const entry of this.queue) this.pool.push(entry.image);
        this.queue = [];
    }
    blank() {
        this.clear();
        this.context.fillStyle = '#000';
        this.context.fillRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        if (this.shown) this.pool.push(this.shown.image);
        this.shown = null;
    }
}

// ---- The page.

class Page {
    constructor(core, options) {
        this.core = core;
        this.options = options;
        this.screen = new Screen(document.getElementById('screen'));
        this.messageBox = document.getElementById('message');
        this.state = 'loading';
        this.context = null;
        this.output = null;
        this.player = null;
        this.heldByScript = false;
        this.hidden = false;
        this.startTime = 0;        // machine time at which the sound (or the clock) started
        this.clockMs = 0;          // silent clock: milliseconds counted, pauses excluded
        this.clockFrom = null;     // performance.now() when the silent clock last started
        this.keysDown = new Set();
        this.pausedByKey = false;
        this.overlayOn = false;
        this.overlay = document.getElementById('overlay');
        this.timeline = document.getElementById('timeline');
        this.timelineScene = 0;
        this.loop = this.loop.bind(this);
        this.screen.onLayout = (x, y, width, height) => this.placeWatching(x, y, width, height);
        this.screen.onShow = (shown) => this.showWatching(shown);
        this.screen.layout();
        this.listen();
    }

    message(html) {
        if (html === null) {
            this.messageBox.hidden = true;
            return;
        }
        this.messageBox.firstElementChild.innerHTML = html;
        this.messageBox.hidden = false;
    }

    // A message that goes away by itself while the demo plays.
    notice(text) {
        this.message(text);
        clearTimeout(this.noticeTimer);
        this.noticeTimer = setTimeout(() => {
            if (this.state === 'playing' || this.state === 'ending' || this.state === 'starting') this.message(null);
        }, NOTICE_MS);
    }

    // A new run of the demo, up to its first frame; then the start screen, or the demo's own
    // key wait on a machine without the card.
    async prepare() {
        this.state = 'loading';
        this.message('<div class="title">GLOAMWICK</div>getting ready…');
        await new Promise((resolve) => setTimeout(resolve, 0));  // let the message show
        this.player?.destroy();
        this.player = await this.core.player(this.options);
        this.pausedByKey = false;
        document.body.classList.remove('watching');
        this.buildTimeline();
        this.scout(this.player);
        this.screen.blank();
        if (this.player.waitingForKey) {
            this.screen.showNow(this.player);
            this.message(null);
            this.state = 'key-wait';
            return;
        }
        this.state = 'start-screen';
        const where = this.options.scene > 1 ? ` from scene ${this.options.scene}` : '';
        const silent = this.options.card ? '' : '\n(a machine without the sound card: no sound)';
        this.message(`<div class="title">GLOAMWICK</div>Click or press a key to start${where}.${silent}` +
                     '\nESC ends the demo.  F11 or a double-click: fullscreen.');
    }

    async openSound() {
        if (!this.options.card) return;
        if (!this.context) {
            this.context = new AudioContext({ latencyHint: 'interactive' });
            try {
                if (this.options.scriptProcessor || !this.context.audioWorklet) throw new Error('not wanted');
                this.output = await WorkletOutput.open(this.context);
            } catch {
                this.output = new ScriptProcessorOutput(this.context);
            }
        }
        // A browser may keep the context from running (no output device, a policy): the
        // demo then plays in silence by the page's clock, as the desktop does without audio.
        const running = await Promise.race([
            this.context.resume().then(() => true, () => false),
            new Promise((resolve) => setTimeout(() => resolve(false), SOUND_START_MS)),
        ]);
        if (!running || this.context.state !== 'running') {
            this.context.close().catch(() => {});
            this.context = null;
            this.output = null;
            this.notice('No sound output could be started: the demo plays in silence.');
            return;
        }
        this.output.flush();
    }

    // The click or key of the start screen: the sound may start now.
    async start() {
        this.state = 'starting';
        this.message(null);
        await this.openSound();
        if (this.output) this.player.startSound(this.output.rate);
        this.play();
    }

    play() {
        this.startTime = this.player.now;
        this.clockMs = 0;
        this.clockFrom = performance.now();
        this.state = 'playing';
        requestAnimationFrame(this.loop);
    }

    // The machine time being heard (or, in silence, reached by the clock) now.
    audibleTime() {
        if (this.output) {
            const latency = this.context.outputLatency || this.context.baseLatency || 0;
            const played = Math.max(0, this.output.played() - latency * this.output.rate);
            return this.startTime + (played * PIT_HZ) / this.output.rate;
        }
        const ms = this.clockMs + (this.clockFrom === null ? 0 : performance.now() - this.clockFrom);
        return this.startTime + (ms * PIT_HZ) / 1000;
    }

    // Runs the machine up to `target`, keeping every frame drawn on the way.
    runTo(target) {
        for (;;) {
            const step = this.player.advance(target);
            if (step === Step.frameDrawn) this.screen.take(this.player);
            else if (step === Step.ended) return 'ended';
            else if (step === Step.keyWait) return 'key-wait';
            else return 'running';
        }
    }

    loop() {
        if (this.state !== 'playing' && this.state !== 'ending') return;
        if (this.hidden || this.heldByScript || this.pausedByKey) return;  // resumed by whoever held it
        let run = 'running';
        if (this.state === 'playing') {
            if (this.output) {
                // Keep LEAD_SECONDS of sound queued; at most a second's worth per refresh,
                // so that a slow machine falls behind instead of never returning.
                const wanted = LEAD_SECONDS * this.output.rate;
                for (let steps = 0; run === 'running' && this.output.queued() < wanted && steps < 200; ++steps) {
                    run = this.runTo(this.player.now + STEP_CLOCKS);
                    this.output.push(this.player.takeSound());
                }
            } else {
                run = this.runTo(this.audibleTime());
            }
            if (run === 'ended') this.state = 'ending';
        }
        if (this.state === 'ending' && (!this.output || this.output.queued() <= 0)) {
            this.screen.show(Infinity);  // the sound has played out: the last frames are due
            this.finish();
            return;
        }
        this.screen.show(this.audibleTime());
        requestAnimationFrame(this.loop);
    }

    finish() {
        this.state = 'ended';
        this.context?.suspend();
        this.message('<div class="title">GLOAMWICK</div>The demo has ended.\nClick or press a key to play it again.');
    }

    pause(byScript) {
        if (byScript) this.heldByScript = true;
        else this.hidden = true;
        if (this.clockFrom !== null) {
            this.clockMs += performance.now() - this.clockFrom;
            this.clockFrom = null;
        }
        this.context?.suspend();
        if (!byScript && (this.state === 'playing' || this.state === 'ending'))
            this.message('Paused while the tab is in the background.');
    }

    async resume(byScript) {
        if (byScript) this.heldByScript = false;
        else this.hidden = false;
        if (this.hidden || this.heldByScript || this.pausedByKey) return;
        if (this.state !== 'playing' && this.state !== 'ending') return;
        if (!byScript) this.notice('Playing on from where it paused.');
        await this.context?.resume();
        this.clockFrom = performance.now();
        requestAnimationFrame(this.loop);
    }

    listen() {
        addEventListener('keydown', (event) => this.keyDown(event));
        addEventListener('keyup', (event) => this.keyUp(event));
        addEventListener('blur', () => this.releaseKeys());
        addEventListener('pointerdown', (event) => {
            if (event.button === 0 && event.target.id !== 'fullscreen') this.gesture();
        });
        const button = document.getElementById('fullscreen');
        button.addEventListener('click', () => toggleFullscreen());
        document.getElementById('screen').addEventListener('dblclick', () => toggleFullscreen());
        let pointerTimer;
        addEventListener('pointermove', () => {
            document.body.classList.add('pointer-moved');
            clearTimeout(pointerTimer);
            pointerTimer = setTimeout(() => document.body.classList.remove('pointer-moved'), 2000);
        });
        document.addEventListener('visibilitychange', () => {
            if (document.hidden) this.pause(false);
            else this.resume(false);
        });
    }

    // A click or a key where the page, not the demo, is waiting for one.
    gesture() {
        if (this.state === 'start-screen') this.start();
        else if (this.state === 'ended') this.prepare();
    }

    keyDown(event) {
        if (event.code === 'F11' || (event.code === 'Enter' && event.altKey)) {
            event.preventDefault();
            toggleFullscreen();
            return;
        }
        const code = SCAN_CODES[event.code];
        if (this.state === 'start-screen' || this.state === 'ended') {
            // The browser's own shortcuts (Ctrl+R, F5, ...) keep working on these screens.
            const shortcut = event.ctrlKey || event.metaKey || event.altKey || /^F\d+$/.test(event.code);
            if (code !== undefined && !shortcut && !event.repeat) {
                event.preventDefault();
                this.gesture();
            }
            return;
        }
        const watch = WATCH_KEYS[event.code];
        if (watch && this.state === 'playing' && !event.ctrlKey && !event.metaKey && !event.altKey) {
            event.preventDefault();
            this.watchKey(watch, event.repeat);
            return;
        }
        if (code === undefined || event.ctrlKey || event.metaKey) return;
        event.preventDefault();
        if (event.repeat) return;
        if (this.state === 'key-wait') {
            this.player.key(code);
            this.keysDown.add(code);
            this.state = 'starting';
            this.play();
            return;
        }
        if (this.state !== 'playing') return;
        if (this.pausedByKey && code === SCAN_CODES.Escape) this.togglePause();  // ESC ends it at once
        this.keysDown.add(code);
        this.player.key(code);
    }

    keyUp(event) {
        const code = SCAN_CODES[event.code];
        if (code === undefined || !this.keysDown.has(code)) return;
        this.keysDown.delete(code);
        if (this.player && (this.state === 'playing' || this.state === 'ending')) this.player.key(code | RELEASE);
    }

    // A key held when the page loses the keyboard is let go.
    releaseKeys() {
        for (const code of this.keysDown) if (this.state === 'playing') this.player.key(code | RELEASE);
        this.keysDown.clear();
    }

    // ---- Watching: pause, step, seek, the overlay and the timeline.

    watchKey(name, repeat) {
        const shown = this.screen.shown;
        switch (name) {
        case 'pause': if (!repeat) this.togglePause(); return;
        case 'overlay':
            if (repeat) return;
            this.overlayOn = !this.overlayOn;
            this.showWatching(this.screen.shown);
            return;
        case 'stepForward': case 'stepBack':
            if (this.pausedByKey && shown) this.jump(() => this.player.seek(Seek[name], shown));
            return;
        default:
            if (shown && (!repeat || name === 'forward10s' || name === 'back10s'))
                this.jump(() => this.player.seek(Seek[name], shown));
        }
    }

    // Picture and sound stop together (the audio context is suspended, so the output is
    // silent) and go on together from the frame shown.
    togglePause() {
        if (!this.pausedByKey) {
            this.pausedByKey = true;
            this.pausedAt = performance.now();
            this.pausedRate = this.screen.shownAt.filter((at) => this.pausedAt - at <= 1000).length;
            if (this.clockFrom !== null) {
                this.clockMs += performance.now() - this.clockFrom;
                this.clockFrom = null;
            }
            this.context?.suspend();
            document.body.classList.add('watching');
            this.pauseTicker = setInterval(() => this.showWatching(this.screen.shown), 100);
        } else {
            this.pausedByKey = false;
            clearInterval(this.pauseTicker);
            document.body.classList.remove('watching');
            this.resume(true);
        }
        this.showWatching(this.screen.shown);
    }

    // A seek: `move` sends the player to its frame; the frames and the sound queued from
    // before are dropped, the frame is shown at once, and time starts again from it.
    jump(move) {
        if (!move()) return;
        this.screen.showNow(this.player);
        this.player.takeSound();
        this.output?.flush();
        this.startTime = this.player.now;
        this.clockMs = 0;
        this.clockFrom = this.pausedByKey ? null : performance.now();
        document.body.classList.add('watching');
        clearTimeout(this.seekNoticeTimer);
        this.seekNoticeTimer = setTimeout(() => {
            if (!this.pausedByKey) document.body.classList.remove('watching');
        }, SEEK_NOTICE_MS);
    }

    // Maps the run ahead in short slices between the page's other work, then draws the
    // timeline to scale.
    scout(player) {
        const slice = () => {
            if (this.player !== player) return;  // a new run has begun
            const started = performance.now();
            let more = true;
            while (more && performance.now() - started < SCOUT_SLICE_MS) more = player.scout(4);
            if (more) setTimeout(slice, 0);
            else this.buildTimeline();
        };
        setTimeout(slice, 0);
    }

    // One button a scene, as wide as the scene is long once the run is mapped.
    buildTimeline() {
        const bar = this.timeline;
        const last = this.player?.lastFrame ?? null;
        if (bar.childElementCount !== this.core.sceneCount) {
            bar.replaceChildren();
            for (let scene = 1; scene <= this.core.sceneCount; ++scene) {
                const button = document.createElement('button');
                button.type = 'button';
                button.dataset.scene = String(scene);
                button.textContent = String(scene);
                button.addEventListener('pointerdown', (event) => {
                    if (this.state !== 'playing') return;  // the start screen's click starts it
                    event.stopPropagation();
                    const start = this.player.sceneStart(scene);
                    if (start !== null) this.jump(() => this.player.seekTo(start));
                });
                bar.append(button);
            }
        }
        for (const button of bar.children) {
            const scene = Number(button.dataset.scene);
            const start = this.player?.sceneStart(scene) ?? null;
            const end = scene < this.core.sceneCount ? this.player?.sceneStart(scene + 1) ?? null : (last === null ? null : last + 1);
            button.style.flexGrow = start !== null && end !== null ? String(end - start) : '1';
            button.title = `Scene ${scene}: ${this.player ? this.player.sceneCaption(scene) : ''}`;
        }
        bar.dataset.mapped = last !== null ? 'yes' : 'no';
        bar.hidden = false;
    }

    // The timeline lies under the picture where the band below it has room, else along the
    // picture's bottom edge, showing only while it is wanted.
    placeWatching(x, y, width, height) {
        const below = innerHeight - (y + height) >= TIMELINE_GAP + TIMELINE_HEIGHT;
        this.timeline.classList.toggle('below', below);
        const bar = this.timeline.style;
        bar.left = `${x}px`;
        bar.width = `${width}px`;
        bar.height = `${TIMELINE_HEIGHT}px`;
        bar.top = `${below ? y + height + TIMELINE_GAP : y + height - TIMELINE_HEIGHT}px`;
        this.overlay.style.left = `${x + 8}px`;
        this.overlay.style.top = `${y + 8}px`;
    }

    // The overlay's lines and the timeline's current scene, for the frame shown.
    showWatching(shown) {
        if (shown && shown.scene !== this.timelineScene) {
            this.timeline.querySelector('.current')?.classList.remove('current');
            this.timeline.querySelector(`[data-scene="${shown.scene}"]`)?.classList.add('current');
            this.timelineScene = shown.scene;
        }
        if (!this.overlayOn || !shown) {
            this.overlay.hidden = true;
            return;
        }
        const now = performance.now();
        const times = this.screen.shownAt;
        while (times.length > 0 && now - times[0] > 1000) times.shift();
        const study = shown.study;
        const lines = [`scene ${shown.scene}/${this.core.sceneCount}  ${this.player.sceneCaption(shown.scene)}`,
                       `ticks ${shown.ticks}  frame ${shown.frame}  ` +
                       `${(this.pausedByKey ? this.pausedRate : times.length).toFixed(1)} fps`];
        if (study.voices > 0) {
            lines.push(`song order ${study.order}  pattern ${study.pattern}  row ${study.row}`);
            let cells = '';
            for (let v = 0; v < study.voices; ++v) cells += Math.floor(study.running / 2 ** v) % 2 ? '\u25AA' : '\u00B7';
            lines.push(`voices ${study.voices}  ${cells}`);
        } else {
            lines.push('song  none: no sound card, silent');
        }
        if (this.pausedByKey) lines.push(`PAUSED ${((now - this.pausedAt) / 1000).toFixed(1)} s   . , step a frame`);
        this.overlay.textContent = lines.join('\n');
        this.overlay.hidden = false;
    }

    // What a test or a curious reader can ask of the page (window.gloamwick.status()).
    status() {
        const shown = this.screen.shown;
        return {
            state: this.state,
            paused: this.hidden || this.heldByScript || this.pausedByKey,
            pausedByKey: this.pausedByKey,
            overlay: !this.overlay.hidden,
            timeline: this.timeline.dataset.mapped === 'yes' ? 'mapped' : 'mapping',
            audio: this.context ? this.context.state : 'none',
            output: this.output ? this.output.kind : 'none',
            sampleRate: this.output ? this.output.rate : 0,
            played: this.output ? this.output.played() : 0,
            peak: this.output ? this.output.peak : 0,
            // Picture and sound, in PIT clocks: the time of the frame on screen, the time
            // heard when the screen was last brought up to date, the next frame's time, and
            // the machine's own time (ahead of what is heard by the sound kept queued).
            frameTime: shown ? shown.time : -1,
            shownBy: this.screen.shownBy ?? -1,
            nextFrameTime: this.screen.queue.length > 0 ? this.screen.queue[0].time : -1,
            heard: this.state === 'playing' || this.state === 'ending' ? this.audibleTime() : -1,
            machineTime: this.player ? this.player.now : -1,
            level: this.output ? this.output.level : 0,
            frame: shown ? shown.frame : -1,
            ticks: shown ? shown.ticks : -1,
            scene: shown ? shown.scene : 0,
            picture: { left: this.screen.canvas.style.left, top: this.screen.canvas.style.top,
                       width: this.screen.canvas.style.width, height: this.screen.canvas.style.height },
        };
    }
}

function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen?.().catch(() => {});
}

async function main() {
    const box = document.getElementById('message');
    const fail = (text) => {
        box.firstElementChild.textContent = text;
        box.hidden = false;
    };
    if (typeof WebAssembly !== 'object') return fail('This browser cannot run WebAssembly, which Gloamwick needs.');
    let core;
    try {
        const response = await fetch(new URL('gloamwick.wasm', import.meta.url));
        if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
        core = await loadCore(response);
    } catch (error) {
        return fail(`Gloamwick's WebAssembly could not be loaded (${error.message}); ` +
                    'it needs a browser with WebAssembly SIMD.');
    }
    const options = readOptions(location.search, core.sceneCount);
    if (options.error) return fail(options.error);
    const page = new Page(core, options);
    window.gloamwick = {
        status: () => page.status(),
        pause: () => page.pause(true),
        // The frame hash of the frame last drawn (the one shown, right after a seek or step).
        drawnFrame: () => ({ frame: page.player.frame, hash: page.player.screenHash() }),
        sceneStart: (scene) => page.player.sceneStart(scene),
        resume: () => page.resume(true),
    };
    await page.prepare();
}

main();
