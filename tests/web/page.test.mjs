// The page in real headless Chromium, served on 127.0.0.1 as scripts/serve-web serves it:
// no sound before the click, the worklet's sound after it, the picture at 4:3 equal to the
// native frame, ESC and play again, the machine without the card, the ScriptProcessor
// fallback and the pause in a background tab.
import assert from 'node:assert/strict';
import path from 'node:path';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import puppeteer from 'puppeteer-core';

import { launchChromium, decodePng, nativeCapture, readHashes, repoRoot, scaleNearest, serveSite } from './helpers.mjs';

let server, browser;
before(async () => {
    server = await serveSite();
    browser = await launchChromium(puppeteer);
});
after(async () => {
    await browser?.close();
    server?.close();
});

// A new tab of `width` x `height` CSS pixels at devicePixelRatio 2, at the page's address
// with `query`, once the page is ready for the click.
async function openPage(query, { width = 900, height = 600 } = {}) {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    await page.setViewport({ width, height, deviceScaleFactor: 2 });
    await page.goto(server.url + query);
    await page.waitForFunction(() => window.gloamwick && window.gloamwick.status().state !== 'loading', { timeout: 30000 });
    page.errors = errors;
    return page;
}

const status = (page) => page.evaluate(() => window.gloamwick.status());
const waitFor = (page, predicate, argument) =>
    page.waitForFunction(predicate, { timeout: 20000, polling: 50 }, argument);

// Reads the page's state without a user gesture: the driver's own evaluate counts as one.
async function statusWithoutGesture(page) {
    const session = await page.createCDPSession();
    const { result } = await session.send('Runtime.evaluate', {
        expression: 'JSON.stringify(window.gloamwick.status())', userGesture: false, returnByValue: true });
    await session.detach();
    return JSON.parse(result.value);
}

describe('the page in Chromium', () => {
    test('sound only after the click; then the AudioWorklet plays the music', async () => {
        const page = await openPage('?scene=5');
        await new Promise((resolve) => setTimeout(resolve, 500));
        const before = await statusWithoutGesture(page);
        assert.equal(before.state, 'start-screen');
        assert.equal(before.audio, 'none', 'no AudioContext exists before the click');
        assert.match(await page.$eval('#message', (box) => box.innerText), /Click, tap or press a key to start/);

        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().audio === 'running');
        await waitFor(page, () => window.gloamwick.status().peak > 0.02);
        const playing = await status(page);
        assert.equal(playing.output, 'AudioWorklet');
        assert.equal(playing.state, 'playing');
        await waitFor(page, (frame) => window.gloamwick.status().frame > frame + 25, playing.frame);
        // Picture and sound together: whenever the screen is brought up to date it shows the
        // latest frame whose moment has been heard, while the machine runs ahead only by the
        // sound it keeps queued (a tenth of a second, plus the output's latency).
        for (let i = 0; i < 20; ++i) {
            const now = await status(page);
            assert.ok(now.shownBy <= now.heard, `the screen went ahead to ${now.shownBy}, but ${now.heard} is heard`);
            assert.ok(now.frameTime <= now.shownBy, `frame at ${now.frameTime} shown when ${now.shownBy} was heard`);
            assert.ok(now.nextFrameTime === -1 || now.shownBy < now.nextFrameTime,
                      `a frame at ${now.nextFrameTime} was due when ${now.shownBy} was heard`);
            const ahead = (now.machineTime - now.heard) / 1193182;
            assert.ok(ahead >= 0 && ahead < 0.3, `the machine is ${ahead.toFixed(3)} s ahead of the sound`);
            await new Promise((resolve) => setTimeout(resolve, 37));
        }
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    test('the picture is the native frame at 4:3, every pixel, with black bars beside it', async () => {
        const page = await openPage('?scene=12');
        await page.keyboard.press('Space');  // a key starts it as well as a click
        await waitFor(page, () => window.gloamwick.status().frame > 0 && window.gloamwick.status().played > 20000);
        await page.evaluate(() => window.gloamwick.pause());
        const held = await status(page);
        assert.deepEqual(held.picture, { left: '50px', top: '0px', width: '800px', height: '600px' });
        const shot = decodePng(await page.screenshot({ type: 'png' }));
        assert.equal(shot.width, 1800);
        assert.equal(shot.height, 1200);

        const native = nativeCapture((dir) => ['--png', dir, '--range', `${held.frame}:${held.frame}`, '--frames', String(held.frame + 1)],
                                     (dir) => decodePng(readFileSync(path.join(dir, `frame_${String(held.frame).padStart(5, '0')}.png`))));
        const expected = scaleNearest(native, 1600, 1200);
        let differing = 0, barLit = 0;
        for (let y = 0; y < 1200; ++y) {
            for (let x = 0; x < 1800; ++x) {
                const at = 4 * (y * 1800 + x);
                const shown = shot.rgba.subarray(at, at + 3);
                if (x < 100 || x >= 1700) {
                    if (shown[0] | shown[1] | shown[2]) ++barLit;
                    continue;
                }
                const want = expected.rgba.subarray(4 * (y * 1600 + x - 100), 4 * (y * 1600 + x - 100) + 3);
                if (shown[0] !== want[0] || shown[1] !== want[1] || shown[2] !== want[2]) ++differing;
            }
        }
        assert.equal(barLit, 0, 'the bars beside the picture are black');
        assert.equal(differing, 0, `${differing} pixels differ from native frame ${held.frame}`);
        assert.ok(new Set(native.rgba).size > 8, 'the frame compared is not a blank screen');
        await page.close();
    });

    test('the picture is the largest 4:3 with whole device rows per screen row, centred', async () => {
        const page = await openPage('?nocard');
        // window (CSS pixels), devicePixelRatio -> picture in CSS pixels: left, top, width, height
        const cases = [
            [[900, 600], 2, [50, 0, 800, 600], 'rows of 6 device pixels: exactly 5 x 6 per pixel'],
            [[1024, 768], 1, [112, 84, 800, 600], 'rows of 3, limited by the height'],
            [[1920, 1080], 1, [293, 40, 1333, 1000], 'a wide screen: rows of 5, bars left and right'],
            [[1024, 768], 2, [45, 34, 933.5, 700], 'rows of 7 device pixels at ratio 2'],
            [[800, 1200], 1, [0, 300, 800, 600], 'a tall window: limited by the width'],
            [[300, 200], 1, [16, 0, 267, 200], 'rows of one pixel'],
            [[200, 150], 1, [0, 0, 200, 150], 'smaller than the screen: the largest 4:3 that fits'],
        ];
        for (const [[width, height], ratio, expected, why] of cases) {
            await page.setViewport({ width, height, deviceScaleFactor: ratio });
            await waitFor(page, ([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
            // The resize event comes with the next rendering of the page.
            await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
            const { picture } = await status(page);
            assert.deepEqual([picture.left, picture.top, picture.width, picture.height].map(parseFloat), expected,
                             `${width} x ${height} at ${ratio}: ${why}`);
        }
        await page.close();
    });

    test('ESC ends the demo, and the page offers to play it again', async () => {
        const page = await openPage('?scene=3');
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().state === 'playing' && window.gloamwick.status().frame > 586);
        await page.keyboard.press('Escape');
        await waitFor(page, () => window.gloamwick.status().state === 'ended');
        assert.match(await page.$eval('#message', (box) => box.innerText), /ended[\s\S]*play it again/);
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().state === 'start-screen');
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().state === 'playing' && window.gloamwick.status().frame > 5);
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    test('?nocard shows the message, and a key goes on in silence', async () => {
        const page = await openPage('?nocard');
        const waiting = await status(page);
        assert.equal(waiting.state, 'key-wait');
        const row = await page.evaluate(() => {
            const canvas = document.getElementById('screen');
            const pixels = canvas.getContext('2d').getImageData(0, 16, 320, 8).data;
            let lit = 0;
            for (let i = 0; i < pixels.length; i += 4) if (pixels[i] === 0xAA) ++lit;
            return lit;
        });
        assert.ok(row > 200, `the message row of the canvas has ${row} lit pixels`);
        await page.keyboard.press('KeyG');
        await waitFor(page, () => window.gloamwick.status().frame > 50);
        const playing = await status(page);
        assert.equal(playing.state, 'playing');
        assert.equal(playing.audio, 'none');
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    test('the ScriptProcessor fallback sounds too, here at ?speed=70', async () => {
        const page = await openPage('?scene=5&audio=scriptprocessor&speed=70');
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().peak > 0.02);
        const playing = await status(page);
        assert.equal(playing.output, 'ScriptProcessor');
        await waitFor(page, (frame) => window.gloamwick.status().frame > frame + 25, playing.frame);
        // The frame shown is one of the 70 fps run: its number and its ticks as there.
        const shown = await status(page);
        const line = readHashes(path.join(repoRoot, 'tests/golden/fps70.hashes'))[shown.frame];
        assert.equal(line.split(' ').slice(0, 2).join(' '), `${shown.frame} ${shown.ticks}`);
        await page.close();
    });

    for (const [query, sentence] of [
        ['?scene=44', /\?scene= takes a scene number from 1 to 43, not "44"/],
        ['?speed=fast', /\?speed= takes tick or a number of frames a second from 1 to 10000, not "fast"/],
    ]) {
        test(`a bad option (${query}) is named in one sentence and nothing runs`, async () => {
            const page = await browser.newPage();
            await page.goto(server.url + query);
            await page.waitForFunction(() => !document.getElementById('message').hidden);
            assert.match(await page.$eval('#message', (box) => box.innerText), sentence);
            assert.equal(await page.evaluate(() => window.gloamwick), undefined);
            await page.close();
        });
    }

    test('a tab in the background pauses the demo and its sound, and resumes where it was', async () => {
        const page = await openPage('?scene=5');
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().state === 'playing' && window.gloamwick.status().frame > 922);
        const other = await browser.newPage();
        await other.bringToFront();
        await waitFor(page, () => document.hidden && window.gloamwick.status().audio === 'suspended');
        const paused = await status(page);
        assert.equal(paused.paused, true);
        assert.match(await page.$eval('#message', (box) => box.innerText), /Paused/);
        await new Promise((resolve) => setTimeout(resolve, 1000));
        assert.equal((await status(page)).frame, paused.frame, 'no frame is drawn while hidden');
        await page.bringToFront();
        await waitFor(page, () => window.gloamwick.status().audio === 'running');
        const resumed = await status(page);
        assert.ok(resumed.frame - paused.frame < 10, 'the demo goes on from where it paused');
        await waitFor(page, (frame) => window.gloamwick.status().frame > frame + 10, paused.frame);
        await other.close();
        await page.close();
    });
});
