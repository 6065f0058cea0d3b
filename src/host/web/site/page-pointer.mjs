// The picture under a finger or a mouse, as phone and desktop video players have it: a
// tap shows the control bar and, while the bar shows, pauses or plays on; a double-tap on
// the left or right third goes 10 s back or on (each further tap 10 s more); a mouse
// click pauses or plays on and a double-click switches fullscreen. A pointer move shows
// the bar.

const TAP_MS = 300;        // a second tap within this long is a double-tap
const TAP_PX = 12;         // a tap moves less than this
const TAP_HOLD_MS = 600;   // a press held longer is no tap

export class PictureGestures {
    // `actions`: tap() (a first tap or a click, answered at once), tapped() (the same
    // tap, once no second one has followed), click(), seek(seconds), fullscreen(),
    // moved(); `ignore(event)` is true for presses the picture should leave alone.
    constructor(actions, ignore) {
        this.actions = actions;
        this.ignore = ignore;
        this.press = null;
        this.lastTap = null;   // { at, side, x, y }
        this.tapTimer = 0;
        addEventListener('pointerdown', (event) => this.down(event));
        addEventListener('pointerup', (event) => this.up(event));
        addEventListener('pointermove', (event) => {
            if (event.pointerType === 'mouse' && (event.movementX || event.movementY)) actions.moved();
        });
        addEventListener('dblclick', (event) => {
            if (this.lastPointer === 'mouse' && !ignore(event)) actions.fullscreen();
        });
    }

    down(event) {
        this.lastPointer = event.pointerType;
        if (event.button !== 0 || this.ignore(event)) {
            this.press = null;
            return;
        }
        this.press = { id: event.pointerId, x: event.clientX, y: event.clientY, at: performance.now() };
    }

    up(event) {
        const press = this.press;
        this.press = null;
        if (!press || press.id !== event.pointerId || this.ignore(event)) return;
        if (Math.hypot(event.clientX - press.x, event.clientY - press.y) > TAP_PX) return;
        if (performance.now() - press.at > TAP_HOLD_MS) return;
        if (event.pointerType === 'mouse') {
            this.actions.click();
            return;
        }
        const third = innerWidth / 3;
        const side = event.clientX < third ? -1 : event.clientX >= 2 * third ? 1 : 0;
        const now = performance.now();
        const last = this.lastTap;
        if (last && now - last.at < TAP_MS && side !== 0 && side === last.side &&
            Math.hypot(event.clientX - last.x, event.clientY - last.y) < 4 * TAP_PX) {
            // A double-tap (or a further tap of one): the first tap's pause is not wanted.
            clearTimeout(this.tapTimer);
            this.tapTimer = 0;
            this.lastTap = { at: now, side, x: event.clientX, y: event.clientY, seeking: true };
            this.actions.seek(10 * side);
            return;
        }
        this.lastTap = { at: now, side, x: event.clientX, y: event.clientY, seeking: false };
        clearTimeout(this.tapTimer);
        const barWasShown = this.actions.tap();
        if (!barWasShown) return;
        this.tapTimer = setTimeout(() => {
            this.tapTimer = 0;
            this.actions.tapped();
        }, TAP_MS);
    }
}
