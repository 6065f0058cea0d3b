// The study views on the page: the song as a tracker shows it, the frame's anatomy and the
// card's voices as scopes, drawn by the demo's WebAssembly core (the same code as the
// player's window and the capture's --study) into RGBA, and shown in a canvas of their
// own at the window's right, beside the picture where there is room and over it where
// there is not; never in the demo's screen. T, A and V and the bar's three buttons show
// and hide them. Each view is drawn for the frame shown, as it stood when its sound was
// heard: the page shows a frame once its moment is heard.

export const STUDY_VIEWS = Object.freeze({ tracker: 1, anatomy: 2, voices: 4 });

const BUTTONS = [
    { name: 'tracker', letter: 'T', label: 'The song as a tracker shows it (T)' },
    { name: 'anatomy', letter: 'A', label: 'The frame\u2019s anatomy: buffers, DAC, script line, counts (A)' },
    { name: 'voices', letter: 'V', label: 'The card\u2019s voices as scopes (V)' },
];

const STYLE = `
  #study { position: absolute; top: 0; right: 0; z-index: 1; image-rendering: pixelated; image-rendering: crisp-edges; }
  #study[hidden] { display: none; }
  #bar button.study { font: bold 15px/24px ui-monospace, "DejaVu Sans Mono", monospace; }
  #bar button.study[aria-pressed="true"] { color: #e8a050; background: rgba(232, 160, 80, 0.16); }
`;

export class StudyPanel {
    constructor() {
        const style = document.createElement('style');
        style.textContent = STYLE;
        document.head.append(style);
        this.canvas = document.createElement('canvas');
        this.canvas.id = 'study';
        this.canvas.hidden = true;
        document.body.append(this.canvas);
        this.context = this.canvas.getContext('2d', { alpha: false });
        this.views = 0;
        this.started = null;   // the player the session watches the run for
        this.drawn = null;     // { frame, views } last drawn
        this.buttons = [];
        this.onChange = null;  // the views opened or closed: the page lays out again
        addEventListener('resize', () => this.layout());
    }

    get open() { return this.views !== 0; }
    handles(name) { return name in STUDY_VIEWS; }

    // The bar's buttons, after its own, before help and fullscreen.
    attach(bar, toggle) {
        const before = bar.root.querySelector('.help-button');
        for (const { name, letter, label } of BUTTONS) {
            const button = document.createElement('button');
            button.type = 'button';
            button.className = `study study-${name}`;
            button.textContent = letter;
            button.title = label;
            button.setAttribute('aria-label', label);
            button.setAttribute('aria-pressed', 'false');
            button.addEventListener('click', (event) => {
                event.currentTarget.blur();  // the page's keys stay the page's
                toggle(name);
                bar.poke();
            });
            before.before(button);
            this.buttons.push(button);
        }
    }

    // Shows or hides view `name`; the session watches the run from the first view opened.
    toggle(name, player) {
        if (this.started !== player) {
            player.startStudy();
            this.started = player;
        }
        this.views ^= STUDY_VIEWS[name];
        for (const button of this.buttons)
            button.setAttribute('aria-pressed', String((this.views & STUDY_VIEWS[button.className.split('-')[1]]) !== 0));
        this.canvas.hidden = !this.open;
        this.drawn = null;
        this.onChange?.();
    }

    // A new run: every view closed.
    reset() {
        this.views = 0;
        this.started = null;
        this.drawn = null;
        this.canvas.hidden = true;
        for (const button of this.buttons) button.setAttribute('aria-pressed', 'false');
        this.onChange?.();
    }

    // The open views for the frame shown ({ frame, time }), once for each frame.
    draw(player, shown) {
        if (!this.open || !shown || !player) return;
        if (this.drawn && this.drawn.frame === shown.frame && this.drawn.views === this.views) return;
        const panel = player.studyPanel(this.views, shown.time);
        if (this.canvas.width !== panel.width || this.canvas.height !== panel.height) {
            this.canvas.width = panel.width;
            this.canvas.height = panel.height;
            this.image = null;
            this.layout();
        }
        this.image ??= new ImageData(panel.width, panel.height);
        this.image.data.set(panel.rgba);
        this.context.putImageData(this.image, 0, 0);
        this.drawn = { frame: shown.frame, views: this.views };
    }

    // Device pixel for pixel where the window is tall enough, smaller where it is not.
    // The width in CSS pixels it takes, for the picture to stand beside it.
    layout() {
        if (!this.open) return 0;
        const ratio = devicePixelRatio || 1;
        const scale = Math.min(1, (innerHeight * ratio) / this.canvas.height, (innerWidth * ratio) / this.canvas.width);
        this.canvas.style.width = `${(this.canvas.width * scale) / ratio}px`;
        this.canvas.style.height = `${(this.canvas.height * scale) / ratio}px`;
        return (this.canvas.width * scale) / ratio;
    }

    // Where the views leave room beside the picture (`rect`, CSS pixels, as the screen laid
    // it out), the picture moves left to make it; the rect it then has.
    beside(screen, rect) {
        const width = this.layout();
        if (!this.open || innerWidth - rect.width < width) return rect;
        const ratio = devicePixelRatio || 1;
        const x = Math.floor(((innerWidth - width - rect.width) / 2) * ratio) / ratio;
        screen.canvas.style.left = `${x}px`;
        screen.rect = { ...rect, x };
        return screen.rect;
    }

    // The panel's pixels as drawn last, for a test (window.gloamwick.studyPixels()).
    pixels() {
        if (!this.open) return null;
        const data = this.context.getImageData(0, 0, this.canvas.width, this.canvas.height).data;
        return { width: this.canvas.width, height: this.canvas.height, data };
    }
}
