// The help: every key the page answers and what a touch does, as text of the page (so a
// screen reader reads it), made from the same table the key handler uses; and a line
// about the demo with its version.

import { GESTURES, KEYS } from './page-keys.mjs';

export class Help {
    // `box` is the help's element, `version` the build's.
    constructor(box, version) {
        this.box = box;
        this.onClose = null;
        const title = document.createElement('h2');
        title.id = 'help-title';
        title.textContent = 'Watching Gloamwick';
        const keys = this.list('Keys', KEYS);
        const touch = this.list('On a touch screen', GESTURES);
        const about = document.createElement('p');
        about.className = 'about';
        about.textContent = `Gloamwick ${version}: a demo for an MS-DOS PC with VGA and a Gravis UltraSound, ` +
            'played here by its own emulated PC, compiled to WebAssembly. Its pictures, meshes, font, ' +
            'logo and song are made by the project\u2019s own tools; the frames and the sound are those ' +
            'of the PC, exactly.';
        const close = document.createElement('button');
        close.type = 'button';
        close.className = 'close';
        close.textContent = 'close';
        close.addEventListener('click', (event) => {
            event.currentTarget.blur();
            this.hide();
        });
        // Where the screen is touched, what a touch does comes first.
        const touchFirst = matchMedia('(pointer: coarse)').matches;
        box.replaceChildren(title, ...(touchFirst ? [...touch, ...keys] : [...keys, ...touch]), about, close);
        box.setAttribute('role', 'dialog');
        box.setAttribute('aria-labelledby', 'help-title');
        box.hidden = true;
    }

    // A heading and a definition list of `entries` ({ names, does }).
    list(heading, entries) {
        const title = document.createElement('h3');
        title.textContent = heading;
        const list = document.createElement('dl');
        for (const entry of entries) {
            const term = document.createElement('dt');
            term.textContent = entry.names;
            const detail = document.createElement('dd');
            detail.textContent = entry.does;
            list.append(term, detail);
        }
        return [title, list];
    }

    get shown() { return !this.box.hidden; }
    show() {
        this.box.hidden = false;
        this.box.focus({ preventScroll: true });  // read first; Space and the keys stay the page's
    }
    hide() {
        if (this.box.hidden) return;
        this.box.hidden = true;
        this.onClose?.();
    }
    toggle() {
        if (this.shown) this.hide();
        else this.show();
    }
}
