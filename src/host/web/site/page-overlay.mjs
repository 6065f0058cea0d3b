// The overlay (Tab): where the demo stands, for the frame shown: the scene and what it
// shows, `ticks`, the frame, frames shown a second, the song's order, pattern and row and
// the card's voices; PAUSED and for how long while paused. Text of the page over the
// picture, never in the demo's screen.

export class Overlay {
    constructor(box, sceneCount) {
        this.box = box;
        this.sceneCount = sceneCount;
        this.on = false;
    }

    place(rect) {
        this.box.style.left = `${rect.x + 8}px`;
        this.box.style.top = `${rect.y + 8}px`;
    }

    toggle() { this.on = !this.on; }
    reset() {
        this.on = false;
        this.box.hidden = true;
    }

    // `shown` the frame on screen; `rate` frames shown a second; `pausedFor` seconds paused
    // (null while playing).
    update(shown, caption, rate, pausedFor) {
        if (!this.on || !shown) {
            this.box.hidden = true;
            return;
        }
        const study = shown.study;
        const lines = [`scene ${shown.scene}/${this.sceneCount}  ${caption}`,
                       `ticks ${shown.ticks}  frame ${shown.frame}  ${rate.toFixed(1)} fps`];
        if (study.voices > 0) {
            lines.push(`song order ${study.order}  pattern ${study.pattern}  row ${study.row}`);
            let cells = '';
            for (let v = 0; v < study.voices; ++v) cells += Math.floor(study.running / 2 ** v) % 2 ? '\u25AA' : '\u00B7';
            lines.push(`voices ${study.voices}  ${cells}`);
        } else {
            lines.push('song  none: no sound card, silent');
        }
        if (pausedFor !== null) lines.push(`PAUSED ${pausedFor.toFixed(1)} s   . , step a frame`);
        this.box.textContent = lines.join('\n');
        this.box.hidden = false;
    }
}
