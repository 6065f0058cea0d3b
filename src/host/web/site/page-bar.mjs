// The control bar over the bottom of the picture: play and pause, the time as m:ss / m:ss,
// the scene's number and caption, the timeline of the scenes (a press goes to the scene's
// first frame, a drag scrubs and its release goes to the moment under the finger), the
// copy of a link to the moment, mute and volume, help and fullscreen. It shows on a pointer
// move or a tap, and hides after a few seconds of play; while paused it stays.
//
// The bar is the page's own: nothing of it is drawn into the demo's screen.

const HIDE_MS = 3000;           // the bar goes this long after the last touch or move
const DRAG_PX = 6;              // a press that moves further than this is a drag
export const TIMELINE_HEIGHT = 44;  // CSS pixels: a finger's target

const ICONS = {
    play: 'M8 5v14l11-7z',
    pause: 'M6 5h4v14H6zM14 5h4v14h-4z',
    volume: 'M4 9v6h4l5 4V5L8 9zM16 8.5a5 5 0 0 1 0 7M18.5 6a8.5 8.5 0 0 1 0 12',
    muted: 'M4 9v6h4l5 4V5L8 9zM16 9l5 6M21 9l-5 6',
    link: 'M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1',
    help: 'M9.5 9a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .9-1 1.6V14M12 17.5v.5',
    fullscreen: 'M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5',
};

function icon(name) {
    const filled = name === 'play' || name === 'pause';
    return `<svg viewBox="0 0 24 24" aria-hidden="true"><path d="${ICONS[name]}" ` +
           (filled ? 'fill="currentColor"' : 'fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"') +
           '/></svg>';
}

// m:ss of a frame at `rate` frames a second of the demo's time.
export function formatTime(frame, rate) {
    const seconds = Math.floor(frame / rate);
    return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

export class ControlBar {
    // `runSeconds` the run's length; `actions`: play(), seekScene(scene), scrub(frame) while a drag goes on, scrubEnd(frame
    // or null, scene) when it ends, copyLink(), help(), fullscreen(); `volume` a Volume.
    constructor(root, sceneCount, runSeconds, volume, actions) {
        this.root = root;
        this.sceneCount = sceneCount;
        this.runSeconds = runSeconds;   // the run's length, before the map tells its last frame
        this.volume = volume;
        this.actions = actions;
        this.starts = [];        // each scene's first frame, by scene (null while unknown)
        this.last = null;        // the run's last frame, once mapped
        this.rate = 50;
        this.paused = false;
        this.hovered = false;
        this.drag = null;
        this.current = { frame: 0, scene: 0 };
        this.build();
        this.hidden = true;
        root.classList.add('hidden');
    }

    build() {
        const root = this.root;
        root.innerHTML = `
<div class="preview" hidden></div>
<div class="timeline" role="slider" aria-label="Timeline of the scenes" aria-valuemin="0" tabindex="-1">
  <div class="track"></div><div class="progress"></div><div class="head"></div>
</div>
<div class="row">
  <button type="button" class="play" aria-label="Pause" title="Pause (Space)">${icon('pause')}</button>
  <span class="time" aria-live="off"></span>
  <span class="scene"></span>
  <span class="gap"></span>
  <button type="button" class="link" aria-label="Copy a link to this moment" title="Copy a link to this moment">${icon('link')}</button>
  <button type="button" class="mute" aria-label="Mute" title="Mute">${icon('volume')}</button>
  <input type="range" class="volume" min="0" max="1" step="0.05" aria-label="Volume" title="Volume">
  <button type="button" class="help-button" aria-label="Help: the keys" title="Help (?)">${icon('help')}</button>
  <button type="button" class="fullscreen-button" aria-label="Fullscreen" title="Fullscreen (F11)">${icon('fullscreen')}</button>
</div>`;
        const $ = (selector) => root.querySelector(selector);
        this.timeline = $('.timeline');
        this.track = $('.track');
        this.progress = $('.progress');
        this.head = $('.head');
        this.preview = $('.preview');
        this.playButton = $('.play');
        this.timeText = $('.time');
        this.sceneText = $('.scene');
        this.muteButton = $('.mute');
        this.volumeSlider = $('.volume');
        for (let scene = 1; scene <= this.sceneCount; ++scene) {
            const segment = document.createElement('div');
            segment.className = 'segment';
            segment.dataset.scene = String(scene);
            this.track.append(segment);
        }
        const button = (selector, action) => $(selector).addEventListener('click', (event) => {
            event.currentTarget.blur();  // the page's keys stay the page's, not the button's
            action();
            this.poke();
        });
        button('.play', () => this.actions.play());
        button('.link', () => this.actions.copyLink());
        button('.help-button', () => this.actions.help());
        button('.fullscreen-button', () => this.actions.fullscreen());
        button('.mute', () => this.volume.set(this.volume.level, !this.volume.muted));
        this.volumeSlider.addEventListener('input', () => this.volume.set(Number(this.volumeSlider.value), false));
        this.volumeSlider.addEventListener('change', () => this.volumeSlider.blur());
        this.showVolume();

        root.addEventListener('pointerenter', (event) => { if (event.pointerType === 'mouse') this.hovered = true; this.poke(); });
        root.addEventListener('pointerleave', () => { this.hovered = false; this.poke(); });
        this.timeline.addEventListener('pointerdown', (event) => this.press(event));
        this.timeline.addEventListener('pointermove', (event) => this.move(event));
        this.timeline.addEventListener('pointerup', (event) => this.release(event));
        this.timeline.addEventListener('pointercancel', () => this.cancelDrag());
    }

    showVolume() {
        const { level, muted } = this.volume;
        this.volumeSlider.value = String(level);
        this.muteButton.innerHTML = icon(muted || level === 0 ? 'muted' : 'volume');
        this.muteButton.setAttribute('aria-label', muted ? 'Sound on' : 'Mute');
        this.muteButton.title = muted ? 'Sound on' : 'Mute';
        this.muteButton.setAttribute('aria-pressed', muted ? 'true' : 'false');
    }
    // Without the card there is no sound to set.
    setSound(present) {
        this.muteButton.disabled = !present;
        this.volumeSlider.disabled = !present;
    }

    // Over the bottom of the picture (`rect` in CSS pixels); where the window leaves a band
    // below the picture with room for it (a phone held upright), in that band, across the
    // window, hiding nothing.
    place(rect = this.rect) {
        if (!rect) return;
        this.rect = rect;
        const style = this.root.style;
        const band = innerHeight - (rect.y + rect.height);
        const below = band >= (this.root.offsetHeight || 100) + 8;
        const left = below ? 0 : rect.x, width = below ? innerWidth : rect.width;
        style.left = `${left}px`;
        style.width = `${width}px`;
        style.top = below ? `${rect.y + rect.height + 4}px` : '';
        style.bottom = below ? '' : `${band}px`;
        this.root.classList.toggle('below', below);
        this.root.classList.toggle('narrow', width < 480);
    }

    // What the timeline knows: the scenes' first frames (null while unknown) and the run's
    // last frame (null until mapped); the scenes are as wide as they are long once it is.
    setMap(starts, last, rate) {
        this.starts = starts;
        this.last = last;
        this.rate = rate;
        let scene = 1;
        for (const segment of this.track.children) {
            const length = this.sceneLength(scene);
            segment.style.flexGrow = length === null ? '1' : String(length);
            segment.title = `Scene ${scene}`;
            ++scene;
        }
        this.timeline.setAttribute('aria-valuemax', last === null ? '0' : String(last));
        this.timeline.dataset.mapped = last === null ? 'no' : 'yes';
        this.update(this.current);
    }
    sceneLength(scene) {
        const start = this.starts[scene];
        const end = scene < this.sceneCount ? this.starts[scene + 1] : (this.last === null ? null : this.last + 1);
        return start == null || end == null ? null : end - start;
    }

    // The frame on screen: the time, the scene and the timeline's place.
    update(shown) {
        this.current = shown;
        const total = this.last === null ? formatTime(this.runSeconds, 1) : formatTime(this.last, this.rate);
        this.timeText.textContent = `${formatTime(shown.frame, this.rate)} / ${total}`;
        this.sceneText.textContent = shown.scene ? `${shown.scene} \u00B7 ${shown.caption}` : '';
        this.timeline.setAttribute('aria-valuenow', String(shown.frame));
        this.timeline.setAttribute('aria-valuetext', `${formatTime(shown.frame, this.rate)}, scene ${shown.scene}`);
        const previous = this.track.querySelector('.current');
        const segment = this.track.children[shown.scene - 1];
        if (previous !== segment) {
            previous?.classList.remove('current');
            segment?.classList.add('current');
        }
        const x = this.xOfFrame(shown.frame, shown.scene);
        this.progress.style.width = `${x}px`;
        this.head.style.left = `${x}px`;
    }

    // Where on the timeline (CSS pixels from its left) a frame of `scene` lies.
    xOfFrame(frame, scene) {
        const segment = this.track.children[scene - 1];
        if (!segment) return 0;
        const length = this.sceneLength(scene);
        const within = length ? Math.min(1, Math.max(0, (frame - this.starts[scene]) / length)) : 0;
        return segment.offsetLeft + within * segment.offsetWidth;
    }

    // The scene under `clientX`, and the frame there (null until the scene's length is known).
    at(clientX) {
        const segments = this.track.children;
        const left = this.track.getBoundingClientRect().left;
        const x = clientX - left;
        let scene = 1;
        while (scene < this.sceneCount && x >= segments[scene].offsetLeft) ++scene;
        const segment = segments[scene - 1];
        const length = this.sceneLength(scene);
        if (length === null) return { scene, frame: null };
        const within = Math.min(1, Math.max(0, (x - segment.offsetLeft) / segment.offsetWidth));
        return { scene, frame: Math.min(this.starts[scene] + length - 1, this.starts[scene] + Math.floor(within * length)) };
    }

    press(event) {
        if (event.button !== 0) return;
        event.preventDefault();
        event.stopPropagation();
        this.timeline.setPointerCapture(event.pointerId);
        this.drag = { id: event.pointerId, x: event.clientX, moved: false, pending: null, scheduled: false };
        this.poke();
    }
    move(event) {
        const drag = this.drag;
        if (!drag || drag.id !== event.pointerId) return;
        if (!drag.moved && Math.abs(event.clientX - drag.x) < DRAG_PX) return;
        if (!drag.moved) {
            drag.moved = true;
            this.root.classList.add('dragging');
        }
        const spot = this.at(event.clientX);
        this.showPreview(spot, event.clientX);
        // One seek a refresh at most, to where the finger is by then.
        drag.pending = spot;
        if (!drag.scheduled && spot.frame !== null) {
            drag.scheduled = true;
            requestAnimationFrame(() => {
                drag.scheduled = false;
                if (this.drag === drag && drag.pending?.frame != null) this.actions.scrub(drag.pending.frame);
            });
        }
    }
    release(event) {
        const drag = this.drag;
        if (!drag || drag.id !== event.pointerId) return;
        event.stopPropagation();
        this.drag = null;
        this.root.classList.remove('dragging');
        this.preview.hidden = true;
        const spot = this.at(event.clientX);
        if (drag.moved) this.actions.scrubEnd(spot.frame, spot.scene);
        else this.actions.seekScene(spot.scene);
        this.poke();
    }
    cancelDrag() {
        if (!this.drag) return;
        const moved = this.drag.moved;
        this.drag = null;
        this.root.classList.remove('dragging');
        this.preview.hidden = true;
        if (moved) this.actions.scrubEnd(null, null);
    }
    get dragging() { return this.drag !== null && this.drag.moved; }

    showPreview(spot, clientX) {
        const caption = this.actions.caption(spot.scene);
        this.preview.textContent = `${spot.frame === null ? '' : `${formatTime(spot.frame, this.rate)}  `}` +
                                   `scene ${spot.scene} \u00B7 ${caption}`;
        this.preview.hidden = false;
        const barLeft = this.root.getBoundingClientRect().left;
        const width = this.preview.offsetWidth;
        const left = Math.min(this.root.offsetWidth - width, Math.max(0, clientX - barLeft - width / 2));
        this.preview.style.left = `${left}px`;
    }

    setPaused(paused) {
        this.paused = paused;
        this.playButton.innerHTML = icon(paused ? 'play' : 'pause');
        this.playButton.setAttribute('aria-label', paused ? 'Play' : 'Pause');
        this.playButton.title = paused ? 'Play (Space)' : 'Pause (Space)';
    }

    // Shows the bar, and has it go after a while if the demo plays.
    poke() {
        this.setHidden(false);
        clearTimeout(this.hideTimer);
        this.hideTimer = setTimeout(() => this.hideIfIdle(), HIDE_MS);
    }
    hideIfIdle() {
        if (this.paused || this.hovered || this.drag) return this.poke();
        this.setHidden(true);
    }
    hide() {
        clearTimeout(this.hideTimer);
        this.setHidden(true);
    }
    setHidden(hidden) {
        if (hidden === this.hidden) return;
        this.hidden = hidden;
        this.root.classList.toggle('hidden', hidden);
        document.body.classList.toggle('bar-shown', !hidden);
    }
}
