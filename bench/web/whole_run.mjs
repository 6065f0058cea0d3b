// A whole run of the demo through the page's WebAssembly core under node, every frame
// hashed, as the capture tool's --hashes makes it natively: to time the core against the
// native build with the same work and the same output, e.g.
//     /usr/bin/time -v taskset -c 3 node bench/web/whole_run.mjs build-web/site --hashes web.hashes
//     /usr/bin/time -v taskset -c 3 build/src/host/capture/gloamwick-capture --hashes native.hashes
//     cmp web.hashes native.hashes
// Usage: node whole_run.mjs SITE_DIR [--speed tick|N] [--frames N] [--hashes FILE]
// (FILE - is standard output; without --hashes the hashes are made and dropped; --frames
// stops after N frames, as the capture's does).
import { closeSync, openSync, readFileSync, writeSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

function usage(problem) {
    console.error(`whole_run: ${problem}\nusage: node whole_run.mjs SITE_DIR [--speed tick|N] [--frames N] [--hashes FILE]`);
    process.exit(2);
}

const args = process.argv.slice(2);
let site = null, hashesFile = null, framesPerSecond = 0, frameLimit = Infinity;
for (let i = 0; i < args.length; ++i) {
    const arg = args[i];
    if (arg === '--hashes' && i + 1 < args.length) hashesFile = args[++i];
    else if (arg === '--speed' && i + 1 < args.length) {
        const speed = args[++i];
        if (speed === 'tick') framesPerSecond = 0;
        else if (/^[1-9]\d{0,3}$/.test(speed)) framesPerSecond = Number(speed);
        else usage(`--speed takes tick or a number of frames a second, not '${speed}'`);
    } else if (arg === '--frames' && i + 1 < args.length) {
        const frames = args[++i];
        if (!/^[1-9]\d*$/.test(frames)) usage(`--frames takes a number of frames, not '${frames}'`);
        frameLimit = Number(frames);
    } else if (site === null && !arg.startsWith('--')) site = arg;
    else usage(`'${arg}' is not understood`);
}
if (site === null) usage('the site folder is missing');

function fail(problem) {
    console.error(`whole_run: ${problem}`);
    process.exit(1);
}

let loadCore, Step, wasm;
try {
    ({ loadCore, Step } = await import(pathToFileURL(path.join(site, 'gloamwick-core.mjs')).href));
    wasm = readFileSync(path.join(site, 'gloamwick.wasm'));
} catch (error) {
    fail(`${site} holds no site with the core (${error.message})`);
}
let out = null;
try {
    if (hashesFile !== null) out = hashesFile === '-' ? 1 : openSync(hashesFile, 'w');
} catch (error) {
    fail(`${hashesFile} cannot be written (${error.message})`);
}
const core = await loadCore(wasm);
const player = await core.player({ card: true, framesPerSecond });

// The lines go out in blocks, as the capture writes them.
let pending = '';
const flush = () => {
    if (out !== null && pending) writeSync(out, pending);
    pending = '';
};
for (let frames = 0; frames < frameLimit;) {
    const step = player.advance(2 ** 52);
    if (step === Step.frameDrawn) {
        const line = `${player.frame} ${player.frameTicks} ${player.screenHash()}\n`;
        if (out !== null) pending += line;
        ++frames;
        if (pending.length > 65536) flush();
    } else if (step !== Step.timeReached) {
        break;  // the end (a machine with the card never waits for a key)
    }
}
flush();
if (out !== null && out !== 1) closeSync(out);
player.destroy();
