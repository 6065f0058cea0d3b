// The page's keys as they come: the page's own (page-keys.mjs: watching, help,
// fullscreen) where its state takes them, the rest to the emulated keyboard as scan codes,
// each release after its press. On the start and ended screens a key starts a run (ESC
// and the browser's shortcuts do not); on the ended screen the keys that go back take the
// run back into it, and the other watching keys but Space do nothing.

import { SCAN_CODES, RELEASE, keyFor } from './page-keys.mjs';

// Keys that take an ended run back into it (from its last frame shown).
const BACK_INTO_THE_RUN = ['back10s', 'previousScene', 'fromStart', 'stepBack'];

export function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen?.().catch(() => {});
}

export class KeyInput {
    // `page`: its state, help, player and holds, and gesture(), watching(), watchKey(),
    // togglePause(), answerKeyWait().
    constructor(page) {
        this.page = page;
        this.keysDown = new Set();  // scan codes pressed on the emulated keyboard
    }

    down(event) {
        const page = this.page;
        const modified = event.ctrlKey || event.metaKey || event.altKey;
        if (event.code === 'F11' || (event.code === 'Enter' && event.altKey)) {
            event.preventDefault();
            toggleFullscreen();
            return;
        }
        const entry = keyFor(event);
        if (page.state === 'loading' || page.state === 'error') return;
        if (page.help.shown && (event.code === 'Escape' || entry?.action === 'help')) {
            event.preventDefault();
            page.help.hide();
            return;
        }
        if (entry?.action === 'help' && !modified) {
            event.preventDefault();
            if (!event.repeat) page.help.toggle();
            return;
        }
        const code = SCAN_CODES[event.code];
        if (page.state === 'start-screen' || page.state === 'ended') {
            // Space, the key that plays, plays it again as any other key does; the other
            // watching keys (Right or PgDn pressed once more at the end) do nothing there.
            if (page.state === 'ended' && entry?.watch && entry.action !== 'pause' && !modified) {
                event.preventDefault();
                if (BACK_INTO_THE_RUN.includes(entry.action) && !event.repeat) page.watchKey(entry.action, false);
                return;
            }
            // The browser's own shortcuts (Ctrl+R, F5, ...) keep working on these screens,
            // and ESC, which ends the demo, does not start it.
            const shortcut = modified || /^F\d+$/.test(event.code);
            if (code !== undefined && code !== SCAN_CODES.Escape && !shortcut && !event.repeat) {
                event.preventDefault();
                page.gesture();
            }
            return;
        }
        if (entry?.watch && page.watching() && !modified) {
            event.preventDefault();
            page.watchKey(entry.action, event.repeat);
            return;
        }
        if (code === undefined || event.ctrlKey || event.metaKey) return;
        event.preventDefault();
        if (event.repeat) return;
        if (page.state === 'key-wait') {
            this.keysDown.add(code);
            page.answerKeyWait(code);
            return;
        }
        // A key while the sound opens is the demo's as soon as it runs.
        if (page.state !== 'playing' && page.state !== 'starting') return;
        if (page.holds.key && code === SCAN_CODES.Escape) page.togglePause();  // ESC ends it at once
        this.keysDown.add(code);
        page.player.key(code);
    }

    up(event) {
        const page = this.page;
        const code = SCAN_CODES[event.code];
        if (code === undefined || !this.keysDown.has(code)) return;
        this.keysDown.delete(code);
        if (page.player && page.watching()) page.player.key(code | RELEASE);
    }

    // A key held when the page loses the keyboard is let go.
    releaseAll() {
        const page = this.page;
        for (const code of this.keysDown) if (page.state === 'playing') page.player.key(code | RELEASE);
        this.keysDown.clear();
    }
}
