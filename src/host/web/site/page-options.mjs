// The page's options from its address, as the player's command line takes them:
//   ?nocard        a machine without the sound card (?nocard=0: with it, as without the option)
//   ?scene=N       start at scene N; the scenes before it run unseen
//   ?t=TIME        start at that moment (1:23, 83, 83.5 or a frame as 4150f), run to unseen
//   ?speed=tick|N  the machine speed (N frames a second)
//   ?audio=scriptprocessor   the fallback sound output even where AudioWorklet exists
// Anything else, or an option given twice, is refused in one sentence, but for what sites
// that pass a link on add to it for themselves (utm_*, fbclid and the like), which the page
// leaves alone, so that a shared moment still opens at its moment.

const KNOWN = ['nocard', 'scene', 't', 'speed', 'audio'];
const ADDED_BY_SHARING = /^(utm_[a-z_]+|fbclid|gclid|dclid|msclkid|igshid|mc_cid|mc_eid)$/;

// `core` reads moments (?t=) by its own rules, those of the desktop and the capture. Gives
// the options, or { error } with the sentence to show.
export function readOptions(search, core) {
    const query = new URLSearchParams(search);
    const seen = new Set();
    for (const name of query.keys()) {
        if (ADDED_BY_SHARING.test(name)) continue;
        if (!KNOWN.includes(name)) {
            return { error: `The address has an option the page does not know, "${name}"; it takes ` +
                            '?nocard, ?scene=N, ?t=TIME, ?speed=tick|N and ?audio=scriptprocessor.' };
        }
        if (seen.has(name)) return { error: `The address gives ?${name} twice; give it once.` };
        seen.add(name);
    }
    const options = { card: true, scene: 1, frame: 0, framesPerSecond: 0, speedName: 'tick',
                      scriptProcessor: false, moment: null };
    if (query.has('nocard')) {
        const value = query.get('nocard');
        if (!['', '1', '0', 'true', 'false'].includes(value))
            return { error: `?nocard takes no value, or 1 or 0 (0: with the card), not "${value}".` };
        options.card = value === '0' || value === 'false';
    }
    if (query.has('audio')) {
        const value = query.get('audio');
        if (value !== 'scriptprocessor') return { error: `?audio= takes only scriptprocessor, not "${value}".` };
        options.scriptProcessor = true;
    }
    if (query.has('scene')) {
        const scene = query.get('scene');
        if (!/^\d+$/.test(scene) || Number(scene) < 1 || Number(scene) > core.sceneCount)
            return { error: `?scene= takes a scene number from 1 to ${core.sceneCount}, not "${scene}".` };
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
    if (query.has('t')) {
        if (query.has('scene')) return { error: 'The address gives both ?scene= and ?t=, two places to start; give one.' };
        const moment = core.moment(query.get('t'), options.framesPerSecond);
        if (moment.problem) return { error: `${moment.problem}.` };
        options.frame = moment.frame;
        options.moment = query.get('t');
    }
    return options;
}

// The address of the page at `frame` (the moment `text`), its other options kept.
export function momentAddress(location, text) {
    const query = new URLSearchParams(location.search);
    query.delete('scene');
    query.delete('t');
    query.set('t', text);
    const search = query.toString().replace(/%3A/gi, ':').replace(/=(&|$)/g, '$1');
    return `${location.origin}${location.pathname}?${search}${location.hash}`;
}
