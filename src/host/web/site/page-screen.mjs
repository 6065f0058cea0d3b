// The picture: the canvas at 4:3, every screen row the same whole number of device pixels,
// and the frames drawn ahead of the sound, each shown once its moment is heard.

import { PIT_HZ, SCREEN_WIDTH, SCREEN_HEIGHT } from './gloamwick-core.mjs';

// Frames closer together than this could not both be seen (a display refreshes at most
// some 240 times a second): of those, only the latest is kept. So the queue holds frames
// for as long as the sound runs ahead, whatever the machine speed.
const FRAME_SLOT = Math.round(PIT_HZ / 250);
const MAX_QUEUED_FRAMES = 96;    // 0.38 s of slots: more than the sound is ever ahead

// The picture's place in device pixels for a window of width x height device pixels.
export function pictureRect(width, height) {
    const rows = Math.min(Math.floor(height / SCREEN_HEIGHT), Math.floor((3 * width) / (4 * SCREEN_HEIGHT)));
    let pictureHeight = rows * SCREEN_HEIGHT;
    if (rows === 0) pictureHeight = Math.min(height, Math.floor((3 * width) / 4));  // a tiny window
    const pictureWidth = Math.min(width, Math.round((4 * pictureHeight) / 3));
    return { x: Math.floor((width - pictureWidth) / 2), y: Math.floor((height - pictureHeight) / 2),
             width: pictureWidth, height: pictureHeight };
}

export class Screen {
    constructor(canvas) {
        this.canvas = canvas;
        this.context = canvas.getContext('2d', { alpha: false });
        this.pool = [];
        this.queue = [];   // { time, frame, ticks, scene, study, image }, oldest first
        this.shown = null;
        this.shownAt = [];   // when frames were shown, the last second's worth
        this.onLayout = null;
        this.onShow = null;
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
        this.rect = { x: rect.x / ratio, y: rect.y / ratio, width: rect.width / ratio, height: rect.height / ratio };
        this.onLayout?.(this.rect);
        // A change of zoom or of screen changes the ratio without a resize on some browsers.
        if (ratio !== this.watchedRatio) {
            this.watchedRatio = ratio;
            matchMedia(`(resolution: ${ratio}dppx)`).addEventListener('change', () => this.layout(), { once: true });
        }
    }
    // Keeps the frame the player has just drawn until its time comes. A frame in the same
    // slot as the last one kept takes its place; a full queue (a slow display) lets its
    // oldest frame go.
    take(player) {
        const time = player.frameTime;
        const last = this.queue[this.queue.length - 1];
        let entry;
        if (last && Math.floor(last.time / FRAME_SLOT) === Math.floor(time / FRAME_SLOT)) {
            entry = this.queue.pop();
        } else {
            if (this.queue.length === MAX_QUEUED_FRAMES) this.pool.push(this.queue.shift().image);
            entry = { image: this.pool.pop() ?? new ImageData(SCREEN_WIDTH, SCREEN_HEIGHT) };
        }
        entry.image.data.set(player.screenRgba());
        Object.assign(entry, { time, frame: player.frame, ticks: player.frameTicks, scene: player.scene,
                               study: player.study });
        this.queue.push(entry);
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
    // Frames shown in the last second.
    rate() {
        const now = performance.now();
        while (this.shownAt.length > 0 && now - this.shownAt[0] > 1000) this.shownAt.shift();
        return this.shownAt.length;
    }
}
