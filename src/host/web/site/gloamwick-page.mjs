// The browser page: runs the demo's WebAssembly core on the page's thread, shows its screen
// in the canvas at 4:3 and plays the card's sound (page-sound.mjs). The sound sets the
// time: the machine is kept a little ahead of what the audio output has played, and each
// frame is shown once the sound of its moment is heard. Without a card, or without a sound
// output, the page's monotonic clock stands in.
//
// Watching: the keys of page-keys.mjs (Space, the arrows, PgUp/PgDn, Home, '.', ',', Tab,
// '?'; taken by page-input.mjs), the control bar (page-bar.mjs), taps and clicks on the
// picture (page-pointer.mjs), the help (page-help.mjs), the overlay (page-overlay.mjs) and
// the study views (T, A, V; page-study.mjs).
// The time heard is page-clock.mjs's. The run is mapped before the start screen shows, by
// a pass without the picture (about 0.15 s at `tick`; at a machine speed whose run has more
// than 60,000 frames, in slices between the page's refreshes), so that every seek
// shows exactly the straight run's frame from the first moment on; a seek asked for
// before the map reaches its target lands once it does. While paused the address names
// the moment shown (?t=).
//
// The address's options: page-options.mjs.

import { coreRunsOn, loadCore, Seek, Step, PIT_HZ, DEMO_TICKS_PER_SECOND } from './gloamwick-core.mjs';
import { version } from './gloamwick-version.mjs';
import { ControlBar, formatTime } from './page-bar.mjs';
import { HeardClock } from './page-clock.mjs';
import { Help } from './page-help.mjs';
import { KeyInput, toggleFullscreen } from './page-input.mjs';
import { SCAN_CODES, RELEASE } from './page-keys.mjs';
import { momentAddress, readOptions } from './page-options.mjs';
import { Overlay } from './page-overlay.mjs';
import { PictureGestures } from './page-pointer.mjs';
import { Screen } from './page-screen.mjs';
import { Sound, Volume } from './page-sound.mjs';
import { StudyPanel } from './page-study.mjs';

const LEAD_SECONDS = 0.1;         // sound made ahead of what is played
const STEP_CLOCKS = Math.round(PIT_HZ / 200);  // the machine moves in 5 ms steps
const NOTICE_MS = 2500;           // how long a notice stays up
const MAP_AT_ONCE_FRAMES = 60000; // a run this long is mapped whole before the start screen (0.15 s for `tick`'s 13,729)
const SCOUT_SLICE_MS = 4;         // a longer one in slices of at most this long
const TITLE = '<div class="title">GLOAMWICK</div>';

// The moment of `frame` as ?t= takes it: m:ss with the fraction that names the frame
// exactly, or the frame itself where milliseconds cannot tell it from its neighbours.
function momentText(frame, rate) {
    const milliseconds = Math.ceil((frame * 1000) / rate);
    if (Math.floor((milliseconds * rate) / 1000) !== frame) return `${frame}f`;
    const fraction = milliseconds % 1000;
    return formatTime(milliseconds, 1000) + (fraction ? `.${String(fraction).padStart(3, '0').replace(/0+$/, '')}` : '');
}

class Page {
    constructor(core, options) {
        this.core = core;
        this.options = options;
        this.rate = options.framesPerSecond || DEMO_TICKS_PER_SECOND;  // frames a second of the demo's time
        this.address = location.href;
        this.screen = new Screen(document.getElementById('screen'));
        this.messageBox = document.getElementById('message');
        this.state = 'loading';
        this.player = null;
        this.sound = null;
        this.volume = new Volume();
        // What holds the demo still: the pause (Space, the bar, a tap), a script, the tab
        // in the background, a drag on the timeline. It plays when nothing does.
        this.holds = { key: false, script: false, hidden: false, scrub: false };
        this.clock = new HeardClock();
        this.loopId = 0;
        this.pendingSeek = null;   // a seek waiting for the map to reach its target
        this.loop = this.loop.bind(this);

        this.overlay = new Overlay(document.getElementById('overlay'), core.sceneCount);
        this.help = new Help(document.getElementById('help'), version);
        this.bar = new ControlBar(document.getElementById('bar'), core.sceneCount, core.lastTick / DEMO_TICKS_PER_SECOND, this.volume, {
            play: () => this.togglePause(),
            seekScene: (scene) => this.seekScene(scene),
            scrub: (frame) => this.scrub(frame),
            scrubEnd: (frame, scene) => this.scrubEnd(frame, scene),
            copyLink: () => this.copyLink(),
            help: () => this.help.toggle(),
            fullscreen: () => toggleFullscreen(),
            caption: (scene) => this.player?.sceneCaption(scene) ?? '',
        });
        this.volume.onChange = () => {
            this.sound?.applyVolume();
            this.bar.showVolume();
        };
        this.gestures = new PictureGestures({
            tap: () => this.tap(),
            tapped: () => this.watching() && this.togglePause(),
            click: () => this.click(),
            seek: (seconds) => this.jumpBy(seconds),
            fullscreen: () => toggleFullscreen(),
            moved: () => this.watching() && this.bar.poke(),
        }, (event) => event.target instanceof Element && event.target.closest('#bar, #help') !== null);
        this.study = new StudyPanel();
        this.study.attach(this.bar, (name) => this.watchKey(name, false));
        this.screen.onLayout = (rect) => {
            rect = this.study.beside(this.screen, rect);
            this.bar.place(rect);
            this.overlay.place(rect);
        };
        this.study.onChange = () => this.screen.layout();
        this.screen.onShow = (shown) => this.showWatching(shown);
        this.screen.layout();
        this.listen();
    }

    // ---- Messages over the picture.

    message(html) {
        clearTimeout(this.noticeTimer);
        this.noticeKind = null;
        if (html === null) {
            this.messageBox.hidden = true;
            return;
        }
        this.messageBox.firstElementChild.innerHTML = html;
        this.messageBox.hidden = false;
    }

    // A message that goes away by itself while the demo plays; `kind` names it, so that
    // what it tells of can take it away when it no longer holds.
    notice(text, kind = 'notice', ms = NOTICE_MS) {
        this.message(null);
        this.messageBox.firstElementChild.textContent = text;
        this.messageBox.hidden = false;
        this.noticeKind = kind;
        this.noticeTimer = setTimeout(() => this.clearNotice(kind), ms);
    }
    clearNotice(kind) {
        if (this.noticeKind === kind) this.message(null);
    }

    // ---- A run: the start screen, the start, the loop, the end.

    // A new run of the demo, up to its first frame; then the start screen, or the demo's own
    // key wait on a machine without the card. Nothing of the run before stays on screen.
    async prepare() {
        this.state = 'loading';
        this.message(`${TITLE}getting ready\u2026`);
        await new Promise((resolve) => setTimeout(resolve, 0));  // let the message show
        this.player?.destroy();
        this.player = null;
        this.holds.key = false;
        this.holds.scrub = false;
        this.pendingSeek = null;
        this.overlay.reset();
        this.study.reset();
        this.help.hide();
        this.bar.hide();
        this.bar.setPaused(false);
        this.bar.root.hidden = true;
        this.bar.update({ frame: 0, scene: 0, caption: '' });
        clearInterval(this.pauseTicker);
        document.body.classList.remove('watching');
        history.replaceState(null, '', this.address);
        this.screen.blank();
        this.player = await this.core.player(this.options);
        if (this.options.frame > 0 && this.player.ended) {
            const end = formatTime(this.player.frame, this.rate);
            this.state = 'error';
            this.message(`?t=${this.options.moment} lies past the end of the demo, which ends at ${end}.`);
            return;
        }
        const runFrames = this.options.framesPerSecond
            ? Math.ceil(((this.core.lastTick + 1) / DEMO_TICKS_PER_SECOND) * this.options.framesPerSecond)
            : this.core.lastTick + 1;
        if (runFrames <= MAP_AT_ONCE_FRAMES) while (this.player.scout(1000)) { /* the whole run */ }
        this.updateMap();
        this.scout(this.player);
        // A run that starts later shows where it starts behind the start screen.
        if (this.options.frame > 0 || this.options.scene > 1) this.screen.showNow(this.player);
        if (this.player.waitingForKey) {
            this.screen.showNow(this.player);
            this.message(null);
            this.state = 'key-wait';
            return;
        }
        this.state = 'start-screen';
        const where = this.options.frame > 0 ? ` at ${this.options.moment}`
                    : this.options.scene > 1 ? ` from scene ${this.options.scene}` : '';
        const silent = this.options.card ? '' : '\n(a machine without the sound card: no sound)';
        this.message(`${TITLE}Click, tap or press a key to start${where}.${silent}\n` +
                     'Space pauses, the arrows \u2190 \u2192 go by scenes, ? shows every key.');
    }

    // The click or key of the start screen: the sound may start now.
    async start() {
        this.state = 'starting';
        this.message(null);
        if (this.options.card) {
            if (this.sound && this.sound.state !== 'closed') {
                this.sound.output.flush();
                this.sound.run();
            } else {
                const opened = await Sound.open({ scriptProcessor: this.options.scriptProcessor, volume: this.volume });
                this.sound = opened.sound ?? null;
                if (!this.sound) this.notice(opened.reason);
            }
            if (this.sound) this.player.startSound(this.sound.rate);
        }
        this.bar.setSound(this.sound !== null);
        this.play();
    }

    play() {
        this.clock.restart(this.player.now, true);
        this.state = 'playing';
        this.bar.root.hidden = false;
        this.bar.place();
        this.schedule();
    }

    // One loop at most, however often it is asked for.
    schedule() {
        if (!this.loopId) this.loopId = requestAnimationFrame(this.loop);
    }

    held() { return this.holds.key || this.holds.script || this.holds.hidden || this.holds.scrub; }
    watching() { return this.state === 'playing' || this.state === 'ending'; }

    // The machine time being heard (or, in silence, reached by the clock) now.
    audibleTime() { return this.clock.heard(this.sound); }

    // The sound output has stopped for good: the page's clock goes on from the moment heard.
    goSilent(reason) {
        const heard = this.audibleTime();
        this.sound.close();
        this.sound = null;
        this.clock.restart(heard, !this.held());
        this.bar.setSound(false);
        this.notice(reason);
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
        this.loopId = 0;
        if (!this.watching() || this.held()) return;  // played on by whoever releases it
        if (this.sound && !this.sound.watch()) this.goSilent('The sound output stopped: the demo plays on in silence.');
        let run = 'running';
        if (this.state === 'playing') {
            if (this.sound) {
                // Keep LEAD_SECONDS of sound queued; at most a second's worth per refresh,
                // so that a slow machine falls behind instead of never returning.
                const output = this.sound.output;
                const wanted = LEAD_SECONDS * output.rate;
                for (let steps = 0; run === 'running' && output.queued() < wanted && steps < 200; ++steps) {
                    run = this.runTo(this.player.now + STEP_CLOCKS);
                    output.push(this.player.takeSound());
                }
            } else {
                run = this.runTo(this.audibleTime());
                this.player.takeSound();  // kept only while a sound output played it
            }
            if (run === 'ended') this.state = 'ending';
        }
        if (this.state === 'ending' && (!this.sound || this.sound.output.queued() <= 0)) {
            this.screen.show(Infinity);  // the sound has played out: the last frames are due
            this.finish();
            return;
        }
        this.screen.show(this.audibleTime());
        this.schedule();
    }

    finish() {
        this.state = 'ended';
        this.sound?.hold();
        this.bar.hide();
        this.bar.root.hidden = true;
        this.message(`${TITLE}The demo has ended.\nClick, tap or press a key to play it again;\n` +
                     '\u2190, PgUp or Home goes back into it.');
    }

    // ---- Holding and playing on.

    hold(kind) {
        const was = this.held();
        this.holds[kind] = true;
        if (was) return;
        this.clock.stop();
        this.sound?.hold();
    }

    release(kind) {
        this.holds[kind] = false;
        if (this.held() || !this.watching()) return;
        this.clock.run();
        this.sound?.run();
        this.schedule();
    }

    // Picture and sound stop together (the audio context is suspended, so the output is
    // silent) and go on together from the frame shown.
    togglePause() {
        if (!this.watching()) return;
        if (this.holds.key) this.playOn();
        else this.pause();
    }

    pause() {
        this.pausedAt = performance.now();
        this.pausedRate = this.screen.rate();
        this.hold('key');
        document.body.classList.add('watching');
        clearInterval(this.pauseTicker);
        this.pauseTicker = setInterval(() => this.showWatching(this.screen.shown), 100);
        this.showMoment();
        this.bar.setPaused(true);
        this.bar.poke();
        this.showWatching(this.screen.shown);
    }

    playOn() {
        clearInterval(this.pauseTicker);
        document.body.classList.remove('watching');
        history.replaceState(null, '', this.address);
        this.release('key');
        this.bar.setPaused(false);
        this.showWatching(this.screen.shown);
    }

    // While paused the address names the moment shown, to be kept or shared.
    showMoment() {
        const shown = this.screen.shown;
        if (this.holds.key && shown) history.replaceState(null, '', momentAddress(location, momentText(shown.frame, this.rate)));
    }

    copyLink() {
        const shown = this.screen.shown;
        if (!shown) return;
        const text = momentText(shown.frame, this.rate);
        const link = momentAddress(location, text);
        const copied = navigator.clipboard?.writeText(link) ?? Promise.reject(new Error('no clipboard'));
        copied.then(() => this.notice(`A link to ${text} is copied.`),
                    () => this.notice(`The link to this moment: ${link}`, 'notice', 3 * NOTICE_MS));
    }

    // ---- Seeking.

    // A seek: `move` sends the player to its frame; the frames and the sound queued from
    // before are dropped, the frame is shown at once, and time starts again from it. A run
    // that had ended plays again from there.
    jump(move) {
        if (!move()) return false;
        this.pendingSeek = null;
        this.clearNotice('pending');
        this.screen.showNow(this.player);
        this.player.takeSound();
        this.sound?.output.flush();
        this.clock.restart(this.player.now, !this.held());
        if (this.state === 'ending' || this.state === 'ended') {
            this.state = 'playing';
            this.message(null);
            this.bar.root.hidden = false;
            if (!this.held()) this.sound?.run();
        }
        this.bar.poke();
        this.showMoment();
        this.schedule();
        return true;
    }

    // A seek the map may not reach yet: it is kept, said, and made once the map is there.
    seek(move) {
        if (this.jump(move)) return;
        if (this.player.lastFrame !== null) return;  // mapped: there is nowhere to go
        this.pendingSeek = move;
        this.notice('The run is still being mapped: the seek follows in a moment.', 'pending', 30000);
    }

    seekScene(scene) {
        if (!this.watching()) return;
        this.seek(() => {
            const start = this.player.sceneStart(scene);
            return start !== null && this.player.seekTo(start);
        });
    }

    scrub(frame) {
        if (!this.watching()) return;
        this.hold('scrub');
        this.jump(() => this.player.seekTo(frame));
    }

    scrubEnd(frame, scene) {
        if (this.watching()) {
            if (frame !== null) this.jump(() => this.player.seekTo(frame));
            else if (scene !== null) this.seekScene(scene);
        }
        this.release('scrub');
    }

    // A double-tap: `seconds` on (or back) from the frame shown.
    jumpBy(seconds) {
        this.watchKey(seconds > 0 ? 'forward10s' : 'back10s', false);
        this.hint(seconds > 0 ? '10 s \u00BB' : '\u00AB 10 s', seconds > 0 ? 'right' : 'left');
    }

    hint(text, side) {
        const box = document.getElementById('hint');
        box.textContent = text;
        box.className = side;
        box.hidden = false;
        clearTimeout(this.hintTimer);
        this.hintTimer = setTimeout(() => { box.hidden = true; }, 600);
    }

    // Maps the run ahead in short slices between the page's other work; a seek waiting
    // for it is tried again after each.
    scout(player) {
        const slice = () => {
            if (this.player !== player) return;  // a new run has begun
            const started = performance.now();
            let more = true;
            while (more && performance.now() - started < SCOUT_SLICE_MS) more = player.scout(4);
            if (this.pendingSeek && this.watching()) this.jump(this.pendingSeek);
            if (more) {
                setTimeout(slice, 0);
                return;
            }
            this.updateMap();
            if (this.pendingSeek) {
                this.pendingSeek = null;  // the whole run is mapped and it goes nowhere
                this.clearNotice('pending');
            }
        };
        setTimeout(slice, 0);
    }

    updateMap() {
        const starts = [null];
        for (let scene = 1; scene <= this.core.sceneCount; ++scene) starts.push(this.player.sceneStart(scene));
        this.bar.setMap(starts, this.player.lastFrame, this.rate);
    }

    // ---- Keys, taps and clicks.

    listen() {
        const keys = new KeyInput(this);
        addEventListener('keydown', (event) => keys.down(event));
        addEventListener('keyup', (event) => keys.up(event));
        addEventListener('blur', () => keys.releaseAll());
        document.addEventListener('visibilitychange', () => {
            if (document.hidden) this.background();
            else this.foreground();
        });
        this.help.onClose = () => { if (this.watching()) this.bar.poke(); };
    }

    // In a background tab the demo and its sound stand still, and go on when it is seen.
    background() {
        this.hold('hidden');
        if (this.watching()) this.notice('Paused while the tab is in the background.', 'background', 1e9);
    }
    foreground() {
        this.clearNotice('background');
        this.release('hidden');
        if (this.watching() && !this.held()) this.notice('Playing on from where it paused.');
    }

    // A click or a key where the page, not the demo, is waiting for one; a click or a tap
    // answers the demo's own key wait too (a phone has no key to press), as Enter.
    gesture() {
        if (this.state === 'start-screen') this.start();
        else if (this.state === 'ended') this.prepare();
        else if (this.state === 'key-wait') {
            this.answerKeyWait(SCAN_CODES.Enter);
            this.player.key(SCAN_CODES.Enter | RELEASE);
        }
    }

    // The key the missing card's message waits for: the run goes on in silence.
    answerKeyWait(code) {
        this.player.key(code);
        this.state = 'starting';
        this.bar.setSound(false);
        this.play();
    }

    // A tap on the picture: shows the bar; true when it showed already.
    tap() {
        if (!this.watching()) {
            this.gesture();
            return false;
        }
        const shown = !this.bar.hidden;
        this.bar.poke();
        return shown;
    }

    click() {
        if (!this.watching()) {
            this.gesture();
            return;
        }
        this.togglePause();
        this.bar.poke();
    }

    // ---- Watching: pause, step, seek, the overlay.

    watchKey(name, repeat) {
        const shown = this.screen.shown;
        switch (name) {
        case 'pause': if (!repeat) this.togglePause(); return;
        case 'overlay':
            if (repeat) return;
            this.overlay.toggle();
            this.showWatching(this.screen.shown);
            return;
        case 'tracker': case 'anatomy': case 'voices':
            if (repeat || !this.player) return;
            this.study.toggle(name, this.player);
            this.showWatching(this.screen.shown);
            return;
        case 'stepForward':
            if (this.holds.key && shown) this.jump(() => this.player.seek(Seek[name], shown));
            return;
        case 'stepBack':
            if (!shown) return;
            // From the end of the run a step back pauses there, to step on from.
            if (this.state === 'ended' && !this.holds.key) this.pause();
            if (this.holds.key) this.jump(() => this.player.seek(Seek[name], shown));
            return;
        default:
            if (shown && (!repeat || name === 'forward10s' || name === 'back10s'))
                this.seek(() => this.player.seek(Seek[name], shown));
        }
    }

    // The overlay and the bar, for the frame shown.
    showWatching(shown) {
        if (shown) this.bar.update({ frame: shown.frame, scene: shown.scene, caption: this.player.sceneCaption(shown.scene) });
        this.study.draw(this.player, shown);
        if (!shown) return this.overlay.update(null);
        const pausedFor = this.holds.key ? (performance.now() - this.pausedAt) / 1000 : null;
        this.overlay.update(shown, this.player.sceneCaption(shown.scene), this.holds.key ? this.pausedRate : this.screen.rate(),
                            pausedFor);
    }

    // What a test or a curious reader can ask of the page (window.gloamwick.status()).
    status() {
        const shown = this.screen.shown;
        const sound = this.sound;
        return {
            state: this.state,
            paused: this.held(),
            pausedByKey: this.holds.key,
            overlay: !this.overlay.box.hidden,
            study: this.study.views,
            bar: !this.bar.root.hidden && !this.bar.hidden,
            help: this.help.shown,
            timeline: this.player?.lastFrame != null ? 'mapped' : 'mapping',
            seekPending: this.pendingSeek !== null,
            audio: sound ? sound.state : 'none',
            output: sound ? sound.kind : 'none',
            sampleRate: sound ? sound.rate : 0,
            played: sound ? sound.output.played() : 0,
            peak: sound ? sound.output.peak : 0,
            level: sound ? sound.output.level : 0,
            volume: { level: this.volume.level, muted: this.volume.muted, gain: sound ? sound.gain.gain.value : null },
            // Picture and sound, in PIT clocks: the time of the frame on screen, the time
            // heard when the screen was last brought up to date, the next frame's time, and
            // the machine's own time (ahead of what is heard by the sound kept queued).
            frameTime: shown ? shown.time : -1,
            shownBy: this.screen.shownBy ?? -1,
            nextFrameTime: this.screen.queue.length > 0 ? this.screen.queue[0].time : -1,
            heard: this.watching() ? this.audibleTime() : -1,
            machineTime: this.player ? this.player.now : -1,
            frame: shown ? shown.frame : -1,
            ticks: shown ? shown.ticks : -1,
            scene: shown ? shown.scene : 0,
            time: this.bar.timeText.textContent,
            picture: { left: this.screen.canvas.style.left, top: this.screen.canvas.style.top,
                       width: this.screen.canvas.style.width, height: this.screen.canvas.style.height },
        };
    }
}

// The WebAssembly, fetched with its progress on the loading line.
async function fetchCore(say) {
    const response = await fetch(new URL('gloamwick.wasm', import.meta.url));
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
    const total = Number(response.headers.get('Content-Length')) || 0;
    if (!response.body || total === 0) return loadCore(await response.arrayBuffer());
    const bytes = new Uint8Array(total);
    const reader = response.body.getReader();
    let got = 0;
    for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (got + value.length > total) throw new Error('the file is longer than the server said');
        bytes.set(value, got);
        got += value.length;
        say(`${TITLE}loading the demo, ${Math.floor((100 * got) / total)} % of ${Math.round(total / 1024)} KB\u2026`);
    }
    return loadCore(bytes.subarray(0, got));
}

async function main() {
    const box = document.getElementById('message');
    const say = (html) => {
        box.firstElementChild.innerHTML = html;
        box.hidden = false;
    };
    const fail = (text) => {
        box.firstElementChild.textContent = text;
        box.hidden = false;
    };
    if (typeof WebAssembly !== 'object') return fail('This browser cannot run WebAssembly, which Gloamwick needs.');
    // Told before the download, not as a compile error after it.
    if (!coreRunsOn(WebAssembly)) {
        return fail('This browser\'s WebAssembly lacks SIMD, bulk memory or reference types, which Gloamwick ' +
                    'needs: Chrome or Edge 96, Firefox 89, Safari 16.4 or any later version has them.');
    }
    let core;
    try {
        core = await fetchCore(say);
    } catch (error) {
        return fail(`Gloamwick's WebAssembly could not be loaded (${error.message}).`);
    }
    const options = readOptions(location.search, core);
    if (options.error) return fail(options.error);
    const page = new Page(core, options);
    window.gloamwick = {
        status: () => page.status(),
        pause: () => page.hold('script'),
        resume: () => page.release('script'),
        // The frame hash of the frame last drawn (the one shown, right after a seek or step).
        drawnFrame: () => ({ frame: page.player.frame, hash: page.player.screenHash() }),
        sceneStart: (scene) => page.player.sceneStart(scene),
        // To a scene's first frame, as a click on its part of the timeline goes.
        seekScene: (scene) => page.seekScene(scene),
        // The study views' panel as last drawn: { width, height, data } of RGBA, or null.
        studyPixels: () => page.study.pixels(),
        version,
    };
    // The page works offline once seen, and can be installed (sw.js).
    if ('serviceWorker' in navigator && location.protocol !== 'file:') navigator.serviceWorker.register('sw.js').catch(() => {});
    await page.prepare();
}

main();
