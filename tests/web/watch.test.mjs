// Watching on the page, in real headless Chromium: the timeline under the picture seeks to
// the scene clicked, exactly to the straight run's frame; Space pauses the worklet's sound
// and resumes it; the keys step and seek, and the overlay shows where the demo stands.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import puppeteer from 'puppeteer-core';

import { keepShot, launchChromium, loadSiteCore, readHashes, repoRoot, serveSite, siteDir } from './helpers.mjs';

const { Seek, Step } = await import(path.join(siteDir, 'gloamwick-core.mjs'));

const golden = readHashes(path.join(repoRoot, 'tests/golden/tick.hashes'));

let server, browser;
before(async () => {
    server = await serveSite();
    browser = await launchChromium(puppeteer, ['--autoplay-policy=no-user-gesture-required']);
});
after(async () => {
    await browser?.close();
    server?.close();
});

async function openPage(query) {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    await page.setViewport({ width: 900, height: 600, deviceScaleFactor: 1 });
    await page.goto(server.url + query);
    await page.waitForFunction(() => window.gloamwick && window.gloamwick.status().state !== 'loading', { timeout: 30000 });
    page.errors = errors;
    return page;
}

const status = (page) => page.evaluate(() => window.gloamwick.status());
const waitFor = (page, predicate, argument, timeout = 30000) =>
    page.waitForFunction(predicate, { timeout, polling: 50 }, argument);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The frame last drawn, as the golden hashes of the straight run have it.
async function drawnIsStraight(page) {
    const drawn = await page.evaluate(() => window.gloamwick.drawnFrame());
    const [frame, , hash] = golden[drawn.frame].split(' ');
    assert.equal(Number(frame), drawn.frame);
    assert.equal(drawn.hash, hash, `frame ${drawn.frame} is not the straight run's`);
    return drawn.frame;
}

describe('seeking in the WebAssembly core', () => {
    test('a seek lands on the straight run\'s frame, and the frames after it follow the straight run', async () => {
        const player = await (await loadSiteCore()).player({ scene: 2 });
        while (player.scout(200)) { /* maps the whole run */ }
        assert.equal(player.lastFrame, golden.length - 1);
        const at = (frame) => golden[frame].split(' ');
        for (const target of [player.sceneStart(20), player.sceneStart(41) + 37, 99, 13700, 5]) {
            assert.ok(player.seekTo(target));
            assert.equal(player.frame, target);
            assert.equal(player.screenHash(), at(target)[2], `frame ${target}`);
            for (let k = target + 1; k <= Math.min(target + 40, golden.length - 1); ++k) {
                while (player.advance(player.now + 20000) !== Step.frameDrawn) { /* to the next frame */ }
                assert.equal(`${player.frame} ${player.frameTicks} ${player.screenHash()}`, golden[k]);
            }
        }
        // From the frame shown, as the page asks: the next scene, one frame back.
        const shown = { frame: player.frame, ticks: player.frameTicks, time: player.frameTime, scene: player.scene };
        assert.ok(player.seek(Seek.nextScene, shown));
        assert.equal(player.frame, player.sceneStart(shown.scene + 1));
        player.destroy();
    });
});

describe('watching on the page', () => {
    test('a click on the timeline goes to that scene, exactly to its first frame', async () => {
        const page = await openPage('?scene=3');
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().state === 'playing');
        await waitFor(page, () => window.gloamwick.status().timeline === 'mapped', undefined, 90000);
        for (const scene of [20, 41, 7]) {
            const start = await page.evaluate((n) => window.gloamwick.sceneStart(n), scene);
            await page.mouse.move(400, 400);  // the bar shows while the pointer moves
            const box = await page.$eval(`#bar .segment[data-scene="${scene}"]`, (button) => {
                const rect = button.getBoundingClientRect();
                return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
            });
            await page.mouse.click(box.x, box.y);
            await waitFor(page, (n) => window.gloamwick.status().scene === n, scene);
            const shown = await status(page);
            assert.ok(shown.frame >= start && shown.frame < start + 100, `frame ${shown.frame}, scene ${scene} starts at ${start}`);
            // Paused and one frame back and on again: the frame drawn is the scene's first,
            // or the one after, as the straight run draws them.
            await page.keyboard.press('Space');
            await page.keyboard.press('Comma');
            await page.keyboard.press('Period');
            assert.ok((await drawnIsStraight(page)) >= start);
            await page.keyboard.press('Space');
        }
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    test('Space pauses the worklet\'s sound and the picture, and resumes both', async () => {
        const page = await openPage('?scene=5');
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().output === 'AudioWorklet' && window.gloamwick.status().level > 0.02);
        await waitFor(page, () => window.gloamwick.status().frame > 10);
        await page.keyboard.press('Space');
        await waitFor(page, () => window.gloamwick.status().audio === 'suspended');
        // A report of a block the worklet played just before the suspend may still be on
        // its way: let it arrive before taking the count that must then stand still.
        await sleep(250);
        const paused = await status(page);
        assert.equal(paused.pausedByKey, true);
        await sleep(600);
        const later = await status(page);
        assert.equal(later.played, paused.played, 'the worklet played on while paused');
        assert.equal(later.frame, paused.frame, 'the picture moved while paused');
        // Steps while paused show the straight run's frames.
        await page.keyboard.press('Period');
        assert.equal(await drawnIsStraight(page), paused.frame + 1);
        await page.keyboard.press('Comma');
        await page.keyboard.press('Comma');
        assert.equal(await drawnIsStraight(page), paused.frame - 1);
        assert.equal((await status(page)).frame, paused.frame - 1);
        // Space again: the sound goes on, with the music in it, and so does the picture.
        await page.keyboard.press('Space');
        await waitFor(page, () => window.gloamwick.status().audio === 'running');
        await waitFor(page, (played) => window.gloamwick.status().played > played + 4800, later.played);
        await waitFor(page, () => window.gloamwick.status().level > 0.02);
        await waitFor(page, (frame) => window.gloamwick.status().frame > frame + 10, paused.frame);
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    test('Right, Left, PgDn, Home and Tab', async () => {
        const page = await openPage('?scene=19');
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().state === 'playing' && window.gloamwick.status().frame > 0);
        await waitFor(page, () => window.gloamwick.status().timeline === 'mapped', undefined, 90000);
        await page.keyboard.press('Space');
        await page.mouse.move(400, 500);
        await page.mouse.move(420, 520);
        await new Promise((resolve) => setTimeout(resolve, 300));
        await keepShot(page, 'web-desktop-bar');
        const seekCases = [
            ['ArrowRight', async (s) => window.gloamwick.sceneStart(s.scene + 1)],
            ['ArrowLeft', async (s) => window.gloamwick.sceneStart(s.scene - 1)],  // within the first second
            ['PageDown', async (s) => s.frame + 500],
            ['Home', async () => 0],
        ];
        for (const [key, expected] of seekCases) {
            const before = await status(page);
            const want = await page.evaluate(`(${expected.toString()})(${JSON.stringify(before)})`);
            await page.keyboard.press(key);
            const after = await status(page);
            assert.equal(after.frame, want, `${key} from frame ${before.frame}`);
            assert.equal(await drawnIsStraight(page), want);
        }
        // Tab: the overlay over the picture says where the demo stands; Tab again hides it.
        await page.keyboard.press('Tab');
        const text = await page.$eval('#overlay', (box) => box.textContent);
        assert.match(text, /^scene 1\/43  the logo fades in\nticks 0  frame 0 /);
        assert.match(text, /song order \d+  pattern \d+  row \d+/);
        assert.match(text, /PAUSED/);
        await page.keyboard.press('Tab');
        assert.equal(await page.$eval('#overlay', (box) => box.hidden), true);
        assert.deepEqual(page.errors, []);
        await page.close();
    });
});
