// The page's WebAssembly core under node, against the goldens and the native capture tool:
// the same frames at tick speed and at 70 fps, the same sound sample for sample, the run
// up to a scene, ESC, and the machine without the card; and what the whole-run bench writes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { before, describe, test } from 'node:test';

import { loadSiteCore, nativeCapture, readHashes, repoRoot, siteDir, wavSamples } from './helpers.mjs';

const PIT_HZ = 1193182;
const Step = { timeReached: 0, frameDrawn: 1, ended: 2, keyWait: 3 };
const SOUND_RATE = 48000;
const SOUND_SECONDS = 30;
const PAGE_STEP = Math.round(PIT_HZ / 200);  // the page moves the machine 5 ms at a time
const golden = (name) => readHashes(path.join(repoRoot, 'tests/golden', name));

let core;
before(async () => { core = await loadSiteCore(); });

// Runs a player to its end (or to `until` returning true), calling `onFrame` at each frame;
// `step` is how far virtual time moves per call (Infinity: to the next frame at once).
function run(player, { step = Infinity, onFrame = () => {}, until = () => false } = {}) {
    for (;;) {
        const result = player.advance(step === Infinity ? 2 ** 52 : player.now + step);
        if (result === Step.ended) return 'ended';
        if (result === Step.keyWait) return 'key-wait';
        if (result === Step.frameDrawn) onFrame(player);
        if (until(player)) return 'stopped';
    }
}

const hashLine = (player) => `${player.frame} ${player.frameTicks} ${player.screenHash()}`;

describe('a whole run in WebAssembly', () => {
    test('at tick speed, moved as the page moves it, gives tick.hashes and the native sound', async () => {
        const player = await core.player({ card: true });
        player.startSound(SOUND_RATE);
        const lines = [];
        const sound = [];
        let soundFrames = 0;
        assert.equal(run(player, {
            step: PAGE_STEP,
            onFrame: (p) => {
                lines.push(hashLine(p));
                if (soundFrames < SOUND_RATE * SOUND_SECONDS) {
                    const chunk = p.takeSound();
                    sound.push(chunk);
                    soundFrames += chunk.length / 2;
                }
            },
        }), 'ended');
        player.destroy();
        assert.deepEqual(lines, golden('tick.hashes'));

        const native = nativeCapture((dir) => ['--wav', path.join(dir, 'sound.wav'), '--frames', String(50 * (SOUND_SECONDS + 2))],
                                     (dir) => wavSamples(path.join(dir, 'sound.wav')));
        const samples = 2 * SOUND_RATE * SOUND_SECONDS;
        const web = new Int16Array(samples);
        let at = 0;
        for (const chunk of sound) {
            web.set(chunk.subarray(0, Math.min(chunk.length, samples - at)), at);
            at += Math.min(chunk.length, samples - at);
            if (at === samples) break;
        }
        assert.equal(at, samples, 'the run made 30 s of sound');
        assert.ok(native.length >= samples, 'the native capture made 30 s of sound');
        const first = web.findIndex((value, i) => value !== native[i]);
        assert.equal(first, -1, `the sound differs from the native --wav first at sample ${first}`);
        assert.ok(web.some((value) => Math.abs(value) > 1000), 'the sound is not silence');
    });

    test('at 70 fps gives fps70.hashes', async () => {
        const player = await core.player({ card: true, framesPerSecond: 70 });
        const lines = [];
        assert.equal(run(player, { onFrame: (p) => lines.push(hashLine(p)) }), 'ended');
        player.destroy();
        assert.deepEqual(lines, golden('fps70.hashes'));
    });
});

describe('the whole-run bench (bench/web/whole_run.mjs)', () => {
    // What it times must be what the capture's --hashes writes.
    for (const [speed, file] of [['tick', 'tick.hashes'], ['70', 'fps70.hashes']]) {
        test(`at ${speed} writes the capture's lines`, () => {
            const out = execFileSync('node', [path.join(repoRoot, 'bench/web/whole_run.mjs'), siteDir, '--speed', speed,
                                              '--frames', '300', '--hashes', '-'], { encoding: 'utf8' });
            assert.deepEqual(out.trimEnd().split('\n'), golden(file).slice(0, 300));
        });
    }
});

describe('starting at a scene', () => {
    const tick = golden('tick.hashes');
    for (const scene of [2, 17, 43]) {
        test(`scene ${scene}: the first frame shown is the run's frame of that scene, and the run goes on from it`, async () => {
            const player = await core.player({ card: true, scene });
            assert.equal(player.scene, scene);
            const lines = [hashLine(player)];
            run(player, { onFrame: (p) => lines.push(hashLine(p)), until: () => lines.length === 100 });
            player.destroy();
            assert.deepEqual(lines, tick.slice(Number(lines[0].split(' ')[0])).slice(0, lines.length));
        });
    }
});

describe('keys', () => {
    // ESC down at a moment of virtual time, and up again after `upAfter` clocks (0: at once).
    for (const [upAfter, why] of [[PIT_HZ, 'held a second'], [0, 'let go before the next tick: the release waits a tick']]) {
        test(`ESC ${why} ends the run within a frame`, async () => {
            const player = await core.player({ card: true });
            player.startSound(SOUND_RATE);
            run(player, { until: (p) => p.frame === 500 });
            player.key(0x01);
            if (upAfter === 0) player.key(0x81);
            let frames = 0;
            let releaseAt = player.now + upAfter;
            const result = run(player, {
                step: PAGE_STEP,
                onFrame: () => ++frames,
                until: (p) => {
                    if (upAfter > 0 && p.now >= releaseAt) {
                        p.key(0x81);
                        releaseAt = Infinity;
                    }
                    return frames > 3;
                },
            });
            player.destroy();
            assert.equal(result, 'ended');
            assert.ok(frames <= 2, `${frames} frames were drawn after ESC`);
        });
    }
});

describe('a machine without the card', () => {
    test('shows the message, waits for a key, then plays the native run in silence', async () => {
        const player = await core.player({ card: false });
        assert.equal(player.hasCard, false);
        assert.equal(player.waitingForKey, true);
        assert.equal(player.advance(2 ** 52), Step.keyWait, 'time stands while the message is up');
        // "GUS NOT found..." stands in the third text row (pixel rows 16-23), in colour 7.
        const screen = player.screenRgba();
        let lit = 0;
        for (let i = 16 * 320; i < 24 * 320; ++i) if (screen[4 * i] === 0xAA) ++lit;
        assert.ok(lit > 200, `the message row has ${lit} lit pixels`);

        player.key(0x39);  // Space
        player.key(0xB9);
        const lines = [];
        run(player, { onFrame: (p) => lines.push(hashLine(p)), until: () => lines.length === 300 });
        assert.equal(player.takeSound().length, 0);
        player.destroy();
        const native = nativeCapture((dir) => ['--no-card', '--frames', '300', '--hashes', path.join(dir, 'h')],
                                     (dir) => readHashes(path.join(dir, 'h')));
        assert.deepEqual(lines, native);
    });
});

// The page's ?t= reads moments by the core's own rules, those of the desktop's --at and the
// capture's --from, through the WebAssembly.
describe('moments of the run', () => {
    test('seconds, m:ss, fractions and frames, as the frame shown then at the machine speed', () => {
        for (const [text, fps, frame, why] of [
            ['83', 0, 4150, 'whole seconds, 50 frames a second at tick'],
            ['1:23', 0, 4150, 'm:ss is the same moment as its seconds'],
            ['0', 0, 0, 'the start'],
            ['0:00', 0, 0, 'm:ss at the start'],
            ['4:34', 0, 13700, 'the run\'s length as the page shows it'],
            ['83.5', 0, 4175, 'a tenth'],
            ['1:23.019', 0, 4150, 'within a tick: the frame shown then'],
            ['1:23.02', 0, 4151, 'the next tick\'s frame'],
            ['007', 0, 350, 'leading zeros'],
            ['120:00', 0, 360000, 'minutes past 59'],
            ['4150f', 0, 4150, 'a frame'],
            ['77f', 30, 77, 'a frame is that frame at any speed'],
            ['10', 30, 300, 'N frames a second at N fps'],
            ['0.033', 30, 0, 'frame 1 is due at 1/30 s'],
            ['0.034', 30, 1, 'and shows from then'],
            ['100000000', 0, 5000000000, 'the most seconds'],
        ]) {
            assert.deepEqual(core.moment(text, fps), { frame }, `${text} at ${fps || 'tick'}: ${why}`);
        }
    });

    test('anything else is refused in one sentence that says why', () => {
        const forms = '?t= takes a moment as m:ss or seconds (such as 1:23, 83 or 83.5) or a frame as 4150f; ';
        for (const [text, why] of [
            ['', 'nothing was given'],
            ['1:5', "'1:5' needs two digits of seconds after the colon"],
            ['1:005', "'1:005' needs two digits of seconds after the colon"],
            ['1:60', "'1:60' has more than 59 seconds after the colon"],
            ['83.', "'83.' needs 1 to 3 digits after the point"],
            ['83.1234', "'83.1234' needs 1 to 3 digits after the point"],
            ['83.5.1', "'83.5.1' needs 1 to 3 digits after the point"],
            ['83,5', "'83,5' is none of these"],
            ['.5', "'.5' is none of these"],
            ['-1', "'-1' is none of these"],
            ['+3', "'+3' is none of these"],
            [' 83', "' 83' is none of these"],
            ['1:23:45', "'1:23:45' is none of these"],
            [':23', "':23' is none of these"],
            ['1:', "'1:' is none of these"],
            ['1m23s', "'1m23s' is none of these"],
            ['0x10', "'0x10' is none of these"],
            ['f', "'f' is not a frame number from 0 to 100000000 and f"],
            ['1:23f', "'1:23f' is not a frame number from 0 to 100000000 and f"],
            ['100000001f', "'100000001f' is not a frame number from 0 to 100000000 and f"],
            ['100000001', "'100000001' is beyond 100000000 seconds"],
            ['100000000.5', "'100000000.5' is beyond 100000000 seconds"],
            ['1666667:00', "'1666667:00' is beyond 100000000 seconds"],
            ['99999999999999999999999', "'99999999999999999999999' is beyond 100000000 seconds"],
        ]) {
            assert.deepEqual(core.moment(text, 0), { problem: forms + why }, JSON.stringify(text));
        }
    });
});
