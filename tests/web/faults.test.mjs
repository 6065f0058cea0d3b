// Faults the page once had, each in headless Chromium as a person met it: notices that
// stayed, a start screen left unclean, seeks lost or refused, a black page, keys that
// restarted or stopped working, options taken silently, a page without sound, a black
// canvas at high speeds, and fast pauses that froze it.
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';

import puppeteer from 'puppeteer-core';

import { launchChromium, openSitePage, pageStatus as status, readHashes, repoRoot, serveSite, siteDir, sleep,
         waitForPage as waitFor } from './helpers.mjs';

const golden = readHashes(path.join(repoRoot, 'tests/golden/tick.hashes'));

let server, browser;
before(async () => {
    server = await serveSite();
    browser = await launchChromium(puppeteer);
});
after(async () => {
    await browser?.close();
    server?.close();
});

const open = (query, options) => openSitePage(browser, server.url + query, options);
const messageText = (page) => page.$eval('#message', (box) => (box.hidden ? '' : box.innerText));

async function drawnIsStraight(page) {
    const drawn = await page.evaluate(() => window.gloamwick.drawnFrame());
    assert.equal(drawn.hash, golden[drawn.frame].split(' ')[2], `frame ${drawn.frame} is not the straight run's`);
    return drawn.frame;
}

describe('notices and screens', () => {
    test('paused, then a tab in the background and back: the background notice goes', async () => {
        const page = await open('?scene=5');
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().frame > 1000);
        await page.keyboard.press('Space');
        const other = await browser.newPage();
        await other.bringToFront();
        await waitFor(page, () => document.hidden);
        assert.match(await messageText(page), /background/);
        await page.bringToFront();
        await waitFor(page, () => !document.hidden);
        await sleep(300);
        assert.equal(await messageText(page), '', 'the notice of the background stays over the picture');
        assert.equal((await status(page)).pausedByKey, true, 'the pause of Space holds');
        await other.close();
        await page.close();
    });

    test('the start screen after a run shows nothing of it: no overlay, no scene of it marked', async () => {
        const page = await open('?scene=2');
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().scene === 3);
        await page.keyboard.press('Tab');
        await waitFor(page, () => window.gloamwick.status().overlay);
        await page.keyboard.press('Escape');
        await waitFor(page, () => window.gloamwick.status().state === 'ended');
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().state === 'start-screen');
        const clean = await page.evaluate(() => ({
            overlay: !document.getElementById('overlay').hidden,
            marked: [...document.querySelectorAll('.current')].map((element) => element.dataset.scene).filter((scene) => scene !== '2'),
            visibleControls: [...document.querySelectorAll('#bar, #timeline')].filter((element) => element.offsetParent !== null &&
                getComputedStyle(element).opacity !== '0').length,
        }));
        assert.deepEqual(clean, { overlay: false, marked: [], visibleControls: 0 });
        await page.close();
    });

    // Space, which plays, is one of the keys that play it again.
    for (const key of ['KeyG', 'Space']) {
        test(`ESC on the ended screen does not start the demo again; ${key} does`, async () => {
            const page = await open('?scene=3');
            await page.mouse.click(450, 300);
            await waitFor(page, () => window.gloamwick.status().frame > 600);
            await page.keyboard.press('Escape');
            await waitFor(page, () => window.gloamwick.status().state === 'ended');
            await page.keyboard.press('Escape');
            await sleep(400);
            assert.equal((await status(page)).state, 'ended');
            await page.keyboard.press(key);
            await waitFor(page, () => window.gloamwick.status().state === 'start-screen', undefined, 5000);
            await page.close();
        });
    }

    test('a loading line from the first paint, while the WebAssembly comes', async () => {
        const context = await browser.createBrowserContext();  // no service worker answers for the server
        const page = await context.newPage();
        await page.setRequestInterception(true);
        let held = null;
        page.on('request', (request) => {
            if (request.url().endsWith('.wasm')) held = request;
            else request.continue();
        });
        await page.goto(server.url, { waitUntil: 'domcontentloaded' });
        await page.waitForFunction(() => document.readyState !== 'loading');
        for (let waited = 0; !held && waited < 10000; waited += 20) await sleep(20);
        assert.ok(held, 'the page asked for no WebAssembly');
        assert.match(await messageText(page), /GLOAMWICK[\s\S]*loading/);
        await held.continue();
        await page.waitForFunction(() => window.gloamwick && window.gloamwick.status().state === 'start-screen', { timeout: 30000 });
        await context.close();
    });

    test('opened from a file, the page says it needs a web server', async () => {
        const page = await browser.newPage();
        await page.goto(pathToFileURL(path.join(siteDir, 'index.html')).href);
        await sleep(300);
        assert.match(await messageText(page), /opened from a file[\s\S]*web server/);
        await page.close();
    });

    test('a browser whose WebAssembly has no SIMD is told so, and the core is not fetched', async () => {
        const context = await browser.createBrowserContext();  // no service worker answers for the server
        const page = await context.newPage();
        // As such a browser validates: any module with an instruction of the SIMD prefix fails.
        await page.evaluateOnNewDocument(() => {
            const validate = WebAssembly.validate.bind(WebAssembly);
            WebAssembly.validate = (bytes) => !new Uint8Array(bytes.buffer ?? bytes).includes(0xfd) && validate(bytes);
        });
        let fetched = false;
        page.on('request', (request) => { if (request.url().endsWith('.wasm')) fetched = true; });
        await page.goto(server.url);
        await page.waitForFunction(() => /SIMD/.test(document.getElementById('message').innerText), { timeout: 10000 });
        assert.match(await messageText(page), /WebAssembly lacks SIMD[\s\S]*Chrome or Edge 96, Firefox 89, Safari 16\.4/);
        await sleep(300);
        assert.equal(fetched, false, 'the page fetched the core it cannot run');
        assert.equal(await page.evaluate(() => window.gloamwick), undefined);
        await context.close();
    });
});

describe('options from the address', () => {
    for (const [query, sentence] of [
        ['?sene=19', /option the page does not know, "sene"/],
        ['?scene=5&scene=6', /gives \?scene twice/],
        ['?nocard=maybe', /\?nocard takes no value, or 1 or 0/],
        ['?t=1:5', /\?t= takes a moment as m:ss or seconds \(such as 1:23, 83 or 83\.5\) or a frame as 4150f; '1:5' needs two digits of seconds after the colon\./],
        ['?t=9:00', /\?t=9:00 lies past the end of the demo, which ends at 4:34/],
        ['?scene=3&t=5', /both \?scene= and \?t=/],
    ]) {
        test(`${query} is refused in one sentence, and nothing runs`, async () => {
            const page = await browser.newPage();
            await page.goto(server.url + query);
            await page.waitForFunction(() => /[.]$/.test(document.getElementById('message').innerText.trim()) &&
                                             !/loading|getting ready/.test(document.getElementById('message').innerText),
                                       { timeout: 30000 });
            const text = await messageText(page);
            assert.match(text, sentence);
            assert.equal(text.trim().split(/(?<=[.;])\s+(?=[A-Z?])/).length, 1, `more than one sentence: ${text}`);
            const state = await page.evaluate(() => window.gloamwick?.status().state);
            assert.ok(state === undefined || state === 'error', `the page went on (${state})`);
            await page.close();
        });
    }

    test('?nocard=0 is a machine with the card, ?nocard=1 one without', async () => {
        const page = await open('?nocard=0');
        assert.equal((await status(page)).state, 'start-screen');
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().output === 'AudioWorklet');
        await page.close();
        const without = await open('?nocard=1');
        assert.equal((await status(without)).state, 'key-wait');
        await without.close();
    });

    test('without the card, a tap answers the message\'s "Press a key!" where there are no keys', async () => {
        const page = await open('?nocard', { viewport: { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true } });
        assert.equal((await status(page)).state, 'key-wait');
        await page.touchscreen.tap(195, 422);
        await waitFor(page, () => window.gloamwick.status().state === 'playing' && window.gloamwick.status().frame > 20);
        await page.close();
    });
});

describe('sound that is not there', () => {
    for (const [what, takeAway] of [
        ['no AudioContext at all', () => { delete window.AudioContext; delete window.webkitAudioContext; }],
        ['an AudioContext whose constructor throws', () => {
            window.AudioContext = class { constructor() { throw new Error('no audio device'); } };
        }],
    ]) {
        test(`${what}: the demo plays in silence and says so`, async () => {
            const page = await open('?scene=5', { before: (page) => page.evaluateOnNewDocument(takeAway) });
            await page.mouse.click(450, 300);
            await waitFor(page, () => window.gloamwick.status().state === 'playing', undefined, 10000);
            assert.match(await messageText(page), /plays in silence/);
            await waitFor(page, () => window.gloamwick.status().frame > 950, undefined, 10000);
            const playing = await status(page);
            assert.equal(playing.audio, 'none');
            await waitFor(page, (frame) => window.gloamwick.status().frame > frame + 20, playing.frame);
            await page.close();
        });
    }
});

describe('seeking', () => {
    test('a seek asked for before the run is mapped lands once it is', async () => {
        // At 10,000 frames a second the run is 2.7 million frames, which the page maps in
        // slices while it plays (at `tick` the whole run is mapped before the start screen),
        // and scene 30 starts 1.6 million frames in.
        const page = await open('?speed=10000');
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().state === 'playing' && window.gloamwick.status().frame > 0);
        await page.keyboard.press('Space');
        await page.evaluate(() => window.gloamwick.seekScene(30));
        const asked = await status(page);
        assert.equal(asked.timeline, 'mapping', 'the map was ready too soon for this test');
        assert.equal(asked.seekPending, true);
        await waitFor(page, () => window.gloamwick.status().scene === 30, undefined, 90000);
        const start = await page.evaluate(() => window.gloamwick.sceneStart(30));
        assert.equal((await status(page)).frame, start);
        assert.equal((await page.evaluate(() => window.gloamwick.drawnFrame())).frame, start);
        await page.close();
    });

    test('at `tick` the whole run is mapped before the start screen: a seek right after the start lands at once', async () => {
        const page = await open('');
        await waitFor(page, () => window.gloamwick.status().state === 'start-screen');
        assert.equal((await status(page)).timeline, 'mapped');
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().state === 'playing' && window.gloamwick.status().frame > 0);
        await page.keyboard.press('Space');
        await page.mouse.move(400, 400);
        const box = await page.$eval('#bar .segment[data-scene="41"]', (button) => {
            const rect = button.getBoundingClientRect();
            return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
        });
        await page.mouse.click(box.x, box.y);
        const start = await page.evaluate(() => window.gloamwick.sceneStart(41));
        const landed = await status(page);
        assert.equal(landed.seekPending, false);
        assert.equal(landed.frame, start);
        assert.equal(await drawnIsStraight(page), start);
        // A step back from the finale's start is the straight run's frame too: its picture
        // is scene 39's last, drawn afresh by the seek.
        await page.keyboard.press('Comma');
        assert.equal(await drawnIsStraight(page), start - 1);
        await page.close();
    });

    test('after PgDn reaches the end, PgUp, Home, Left, , and . still work', async () => {
        const page = await open('?scene=40');
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().state === 'playing' && window.gloamwick.status().frame > 0);
        await waitFor(page, () => window.gloamwick.status().timeline === 'mapped', undefined, 60000);
        const last = golden.length - 1;
        const toTheEnd = async () => {
            for (let presses = 0; presses < 8 && (await status(page)).state !== 'ended'; ++presses) {
                await page.keyboard.press('PageDown');
                await sleep(50);
            }
            await waitFor(page, () => window.gloamwick.status().state === 'ended');
            assert.equal((await status(page)).frame, last);
        };
        const scene43 = await page.evaluate(() => window.gloamwick.sceneStart(43));
        for (const [keys, frame, why] of [
            [['PageUp'], last - 500, '10 s back from the last frame'],
            [['ArrowLeft'], scene43, 'the start of the last scene'],
            [['Comma', 'Comma', 'Period'], last - 1, 'steps back and on, paused'],
            [['Home'], 0, 'the start'],
        ]) {
            await toTheEnd();
            for (const key of keys) await page.keyboard.press(key);
            const now = await status(page);
            assert.equal(now.state, 'playing', `${keys.join(' ')} after the end: ${why}`);
            assert.ok(now.frame >= frame && now.frame < frame + 25, `${keys.join(' ')}: frame ${now.frame}, not ${frame} (${why})`);
            if (keys.includes('Comma')) {
                assert.equal(now.frame, frame);
                assert.equal(await drawnIsStraight(page), frame);
                await page.keyboard.press('Space');
            }
        }
        await page.close();
    });
});

describe('pacing', () => {
    // (From the start: the run up to a later scene at 10,000 frames a second is long.)
    for (const [query, wanted] of [['?scene=5&speed=200', 1000], ['?speed=10000', 100]]) {
        test(`at ${query} the picture moves with the sound`, async () => {
            const page = await open(query);
            await page.mouse.click(450, 300);
            await waitFor(page, () => window.gloamwick.status().played > 48000);
            const first = await status(page);
            assert.ok(first.frame > 0, `no frame is shown at ${query}`);
            await waitFor(page, (frame) => window.gloamwick.status().frame > frame, first.frame);
            const lit = await page.evaluate(() => {
                const pixels = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
                let count = 0;
                for (let i = 0; i < pixels.length; i += 4) if (pixels[i] | pixels[i + 1] | pixels[i + 2]) ++count;
                return count;
            });
            assert.ok(lit > wanted, `the canvas is black (${lit} pixels lit)`);
            await page.close();
        });
    }

    // Counts the page's animation-frame callbacks, and keeps every AudioContext made.
    const instrument = () => {
        window.frameCallbacks = 0;
        const request = window.requestAnimationFrame.bind(window);
        window.requestAnimationFrame = (callback) => request((time) => { window.frameCallbacks += 1; callback(time); });
        window.audioContexts = [];
        const Real = window.AudioContext;
        window.AudioContext = class extends Real {
            constructor(options) {
                super(options);
                window.audioContexts.push(this);
            }
        };
    };
    const callbacksInASecond = async (page) => {
        const before = await page.evaluate(() => window.frameCallbacks);
        await sleep(1000);
        return (await page.evaluate(() => window.frameCallbacks)) - before;
    };

    test('51 presses of Space within a tenth of a second: one loop, sound and picture go on, ESC ends', async () => {
        const page = await open('?scene=5', { before: (page) => page.evaluateOnNewDocument(instrument) });
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().audio === 'running' && window.gloamwick.status().frame > 1000);
        const calm = await callbacksInASecond(page);
        const started = Date.now();
        for (let i = 0; i < 51; ++i) await page.keyboard.press('Space');
        const took = Date.now() - started;
        await waitFor(page, () => window.gloamwick.status().pausedByKey && window.gloamwick.status().audio === 'suspended');
        await page.keyboard.press('Space');
        await waitFor(page, () => window.gloamwick.status().audio === 'running');
        const resumed = await status(page);
        await waitFor(page, (played) => window.gloamwick.status().played > played + 48000, resumed.played, 10000);
        await waitFor(page, (frame) => window.gloamwick.status().frame > frame + 25, resumed.frame, 10000);
        const busy = await callbacksInASecond(page);
        assert.ok(busy <= calm + 15, `${busy} animation-frame calls a second after the presses, ${calm} before (presses took ${took} ms)`);
        await page.keyboard.press('Escape');
        await waitFor(page, () => window.gloamwick.status().state === 'ended', undefined, 10000);
        await page.close();
    });

    test('an audio clock that stops while it says "running" is noticed and started again', async () => {
        const page = await open('?scene=5', { before: (page) => page.evaluateOnNewDocument(instrument) });
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().audio === 'running' && window.gloamwick.status().frame > 1000);
        await page.evaluate(async () => {
            const context = window.audioContexts[window.audioContexts.length - 1];
            await context.suspend();
            Object.defineProperty(context, 'state', { get: () => 'running', configurable: true });
        });
        const stalled = await status(page);
        await waitFor(page, (played) => window.gloamwick.status().played > played + 48000, stalled.played, 15000);
        await waitFor(page, (frame) => window.gloamwick.status().frame > frame + 25, stalled.frame, 10000);
        await page.close();
    });

    test('an audio clock that will not start again: the demo plays on by the page\'s clock, and says so', async () => {
        const page = await open('?scene=5', { before: (page) => page.evaluateOnNewDocument(instrument) });
        await page.mouse.click(450, 300);
        await waitFor(page, () => window.gloamwick.status().audio === 'running' && window.gloamwick.status().frame > 1000);
        await page.evaluate(async () => {
            const context = window.audioContexts[window.audioContexts.length - 1];
            await context.suspend();
            context.resume = () => Promise.resolve();  // asked to run, it stays as it is
        });
        await waitFor(page, () => window.gloamwick.status().audio === 'none', undefined, 15000);
        assert.match(await messageText(page), /sound output stopped: the demo plays on in silence/);
        const silent = await status(page);
        await waitFor(page, (frame) => window.gloamwick.status().frame > frame + 25, silent.frame, 10000);
        await page.close();
    });
});
