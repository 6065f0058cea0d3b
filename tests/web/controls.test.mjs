// The page's controls in headless Chromium: on a phone (touch, 390 x 844) a tap shows the
// bar, its play button pauses and plays on, a double-tap seeks 10 s and a drag on the
// timeline lands on the scene under the finger; `?t=` starts at exactly the native frame
// of that moment, and the address names the moment while paused; `?` shows the help; and
// a page seen once plays again with the server gone. Nothing of the bar, the help or the
// overlay reaches the demo's screen.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import puppeteer from 'puppeteer-core';

import { centreOf, decodePng, keepShot, launchChromium, nativeCapture, openSitePage, pageStatus as status,
         readHashes, repoRoot, serveSite, siteDir, sleep, waitForPage as waitFor } from './helpers.mjs';

const { KEYS, GESTURES } = await import(path.join(siteDir, 'page-keys.mjs'));
const golden = readHashes(path.join(repoRoot, 'tests/golden/tick.hashes'));
const PHONE = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const DESKTOP = { width: 1280, height: 800, deviceScaleFactor: 1 };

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

// The frame last drawn is the straight run's, by the golden hashes.
async function drawnIsStraight(page) {
    const drawn = await page.evaluate(() => window.gloamwick.drawnFrame());
    assert.equal(drawn.hash, golden[drawn.frame].split(' ')[2], `frame ${drawn.frame} is not the straight run's`);
    return drawn.frame;
}

// The canvas, the demo's screen as the page holds it, as RGBA bytes.
const canvasPixels = (page) => page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, 320, 200).data);
});

// Two taps sent at once, so that a slow machine cannot part them into two single taps.
async function doubleTap(page, x, y) {
    const session = await page.createCDPSession();
    const point = [{ x, y, id: 1 }];
    await Promise.all([
        session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point }),
        session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
        session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point }),
        session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
    ]);
    await session.detach();
}

describe('on a phone', () => {
    test('a tap shows the bar; its play button pauses (the picture stands) and plays on; a double-tap seeks 10 s', async () => {
        const page = await open('?scene=12', { viewport: PHONE });
        await page.touchscreen.tap(195, 422);
        await waitFor(page, () => window.gloamwick.status().state === 'playing' && window.gloamwick.status().frame > 0);
        assert.equal((await status(page)).bar, false, 'the tap that starts the demo does not bring up the bar');
        await page.touchscreen.tap(195, 422);
        await waitFor(page, () => window.gloamwick.status().bar);
        assert.equal((await status(page)).paused, false, 'the tap that shows the bar does not pause');
        assert.match((await status(page)).time, /^0:[23]\d \/ 4:34$/, 'the time shown, and the run\'s length before it is mapped');
        await sleep(300);  // the bar fades in
        await keepShot(page, 'web-phone-bar');

        const play = await centreOf(page, '#bar .play');
        await page.touchscreen.tap(play.x, play.y);
        await waitFor(page, () => window.gloamwick.status().pausedByKey && window.gloamwick.status().audio === 'suspended');
        const first = await page.screenshot({ type: 'png' });
        await sleep(1000);
        const second = await page.screenshot({ type: 'png' });
        assert.ok(first.equals(second), 'two screenshots a second apart differ while paused');
        assert.ok(new Set(decodePng(first).rgba).size > 8, 'the paused picture is not a blank screen');
        const paused = await status(page);
        assert.equal(paused.bar, true, 'the bar stays while paused');
        assert.equal(await page.$eval('#bar .play', (button) => button.getAttribute('aria-label')), 'Play');

        await page.touchscreen.tap(play.x, play.y);
        await waitFor(page, (frame) => window.gloamwick.status().frame > frame + 10, paused.frame);
        // After a few seconds of play the bar goes by itself.
        await waitFor(page, () => !window.gloamwick.status().bar, undefined, 8000);

        // A double-tap on the right third: 10 s on from the frame shown.
        await waitFor(page, () => window.gloamwick.status().timeline === 'mapped', undefined, 60000);
        const from = (await status(page)).frame;
        await doubleTap(page, 330, 422);
        await waitFor(page, (frame) => window.gloamwick.status().frame >= frame + 500, from);
        assert.ok((await status(page)).frame < from + 560, 'one double-tap is 10 s, not more');
        assert.equal((await status(page)).pausedByKey, false, 'the double-tap does not pause');
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    test('a drag on the timeline scrubs and lands on the scene under the finger, exactly', async () => {
        const page = await open('?scene=3', { viewport: PHONE });
        await page.touchscreen.tap(195, 422);
        await waitFor(page, () => window.gloamwick.status().state === 'playing');
        await waitFor(page, () => window.gloamwick.status().timeline === 'mapped', undefined, 60000);
        await page.touchscreen.tap(195, 422);
        await waitFor(page, () => window.gloamwick.status().bar);
        const timeline = await page.$eval('#bar .timeline', (element) => {
            const rect = element.getBoundingClientRect();
            return { top: rect.top, height: rect.height };
        });
        assert.ok(timeline.height >= 44, `the timeline is ${timeline.height} CSS pixels tall, under a finger's 44`);
        for (const scene of [30, 8]) {
            const segment = await page.$eval(`#bar .segment[data-scene="${scene}"]`, (element) => {
                const rect = element.getBoundingClientRect();
                return { left: rect.left, width: rect.width };
            });
            const y = timeline.top + timeline.height / 2;
            const x = segment.left + segment.width / 2;
            await page.touchscreen.touchStart(60, y);
            for (let step = 1; step <= 8; ++step) await page.touchscreen.touchMove(60 + ((x - 60) * step) / 8, y);
            await page.touchscreen.touchEnd();
            await waitFor(page, (n) => window.gloamwick.status().scene === n, scene);
            const landed = await status(page);
            const start = await page.evaluate((n) => window.gloamwick.sceneStart(n), scene);
            const end = await page.evaluate((n) => window.gloamwick.sceneStart(n + 1), scene);
            assert.ok(landed.frame > start && landed.frame < end, `frame ${landed.frame} is not inside scene ${scene}`);
            if (segment.width >= 40) {
                assert.ok(landed.frame >= start + 0.4 * (end - start) && landed.frame <= start + 0.6 * (end - start),
                          `frame ${landed.frame} is not near the middle of scene ${scene} (${start} to ${end})`);
            }
            assert.equal(landed.paused, false, 'the drag ends in play');
            await page.keyboard.press('Space');
            await page.keyboard.press('Comma');
            await page.keyboard.press('Period');
            await drawnIsStraight(page);
            await page.keyboard.press('Space');
        }
        assert.deepEqual(page.errors, []);
        await page.close();
    });
});

describe('a moment to share', () => {
    test('?t=1:23 starts at the native frame of 1:23; paused, the address names the moment shown', async () => {
        const frame = 4150;  // 83 s of the demo's 50 Hz time
        const page = await open('?t=1:23', { viewport: DESKTOP });
        assert.equal((await status(page)).frame, frame);
        assert.equal(await drawnIsStraight(page), frame);
        const native = nativeCapture((dir) => ['--png', dir, '--range', `${frame}:${frame}`, '--frames', String(frame + 1)],
                                     (dir) => decodePng(readFileSync(path.join(dir, `frame_${String(frame).padStart(5, '0')}.png`))));
        assert.deepEqual(await canvasPixels(page), Array.from(native.rgba), 'the canvas is not the native frame');
        assert.match(await page.$eval('#message', (box) => box.innerText), /start at 1:23/);

        await page.mouse.click(640, 400);
        await waitFor(page, () => window.gloamwick.status().state === 'playing' && window.gloamwick.status().frame > 4160);
        await page.keyboard.press('Space');
        await page.keyboard.press('Tab');    // the overlay,
        await page.keyboard.type('?');       // the help,
        await page.mouse.move(600, 700);     // and the bar, all over the picture
        await page.mouse.move(620, 700);
        const shown = await status(page);
        assert.equal(shown.overlay && shown.help && shown.bar, true);
        await sleep(300);
        await keepShot(page, 'web-desktop-paused-help');
        // None of it is in the demo's screen: the canvas is the native frame shown.
        const nativeShown = nativeCapture((dir) => ['--png', dir, '--range', `${shown.frame}:${shown.frame}`, '--frames', String(shown.frame + 1)],
                                          (dir) => decodePng(readFileSync(path.join(dir, `frame_${String(shown.frame).padStart(5, '0')}.png`))));
        assert.deepEqual(await canvasPixels(page), Array.from(nativeShown.rgba));

        const address = await page.evaluate(() => location.href);
        const moment = new URL(address).searchParams.get('t');
        assert.match(moment, /^1:2\d(\.\d{1,3})?$/, `the address ${address} names no moment`);
        const again = await open(`?t=${moment}`, { viewport: DESKTOP });
        assert.equal((await status(again)).frame, shown.frame, `?t=${moment} is not the frame that was shown`);
        await again.close();
        await page.keyboard.press('Escape');  // the help goes; the demo plays on
        await page.keyboard.press('Space');
        await waitFor(page, () => !window.gloamwick.status().pausedByKey);
        assert.equal(new URL(await page.evaluate(() => location.href)).searchParams.get('t'), '1:23', 'playing, the address is the one opened');
        assert.equal((await status(page)).state, 'playing');
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    test('83 seconds, 1:23 and frame 4150f are one moment; at ?speed=70 a second is 70 frames', async () => {
        for (const [query, frame] of [['?t=83', 4150], ['?t=1:23.02', 4151], ['?t=4150f', 4150], ['?t=10&speed=70', 700],
                                      // a moment passed on through a site that adds its own parameters
                                      ['?t=1:23&utm_source=share&fbclid=IwAR0x', 4150]]) {
            const page = await open(query);
            assert.equal((await status(page)).frame, frame, query);
            await page.close();
        }
    });
});

describe('the bar\'s link and volume', () => {
    test('the link names the moment shown; mute and volume are kept for the next visit', async () => {
        const context = await browser.createBrowserContext();
        await context.overridePermissions(server.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
        const page = await openSitePage(context, `${server.url}?t=2:00`, { viewport: DESKTOP });
        await page.mouse.click(640, 400);
        await waitFor(page, () => window.gloamwick.status().audio === 'running');
        await page.keyboard.press('Space');
        await page.mouse.move(600, 700);
        await page.mouse.move(620, 700);
        const shown = await status(page);
        const link = await centreOf(page, '#bar .link');
        await page.mouse.click(link.x, link.y);
        await waitFor(page, () => /A link to 2:0\d/.test(document.getElementById('message').innerText));
        const copied = await page.evaluate(() => navigator.clipboard.readText());
        const again = await openSitePage(context, copied, { viewport: DESKTOP });
        assert.equal((await status(again)).frame, shown.frame, `${copied} is not the frame shown`);
        await again.close();

        // Volume at a quarter, then muted: the gain follows, and a new visit has both.
        await page.$eval('#bar .volume', (slider) => {
            slider.value = '0.25';
            slider.dispatchEvent(new Event('input'));
        });
        assert.deepEqual((await status(page)).volume, { level: 0.25, muted: false, gain: 0.0625 });
        const mute = await centreOf(page, '#bar .mute');
        await page.mouse.click(mute.x, mute.y);
        assert.deepEqual((await status(page)).volume, { level: 0.25, muted: true, gain: 0 });
        const visit = await openSitePage(context, `${server.url}?scene=3`, { viewport: DESKTOP });
        await visit.mouse.click(640, 400);
        await waitFor(visit, () => window.gloamwick.status().audio === 'running');
        assert.deepEqual((await status(visit)).volume, { level: 0.25, muted: true, gain: 0 });
        assert.equal(await visit.$eval('#bar .volume', (slider) => slider.value), '0.25');
        await context.close();
    });
});

describe('the help', () => {
    test('? and the help button show every key of the handler\'s table, as text of the page', async () => {
        const page = await open('?scene=4', { viewport: DESKTOP });
        const start = await page.$eval('#message', (box) => box.innerText);
        assert.ok(start.split('\n').some((line) => /Space.*\u2190.*\u2192.*\?/.test(line)),
                  `no line of the start screen names Space, the arrows and ?: ${start}`);
        await page.keyboard.type('?');
        await waitFor(page, () => window.gloamwick.status().help);
        const text = await page.$eval('#help', (box) => box.innerText);
        for (const entry of [...KEYS, ...GESTURES]) {
            assert.ok(text.includes(entry.names) && text.includes(entry.does), `the help leaves out ${entry.names}`);
        }
        assert.match(text, /Gloamwick \d+\.\d+\.\d+/, 'the about line gives the version');
        assert.equal(await page.$eval('#help', (box) => box.getAttribute('role')), 'dialog');
        await page.keyboard.type('?');
        await waitFor(page, () => !window.gloamwick.status().help);

        await page.mouse.click(640, 400);
        await waitFor(page, () => window.gloamwick.status().state === 'playing');
        await page.mouse.move(600, 700);
        await page.mouse.move(620, 700);
        const help = await centreOf(page, '#bar .help-button');
        await page.mouse.click(help.x, help.y);
        await waitFor(page, () => window.gloamwick.status().help);
        await page.keyboard.press('Escape');
        await waitFor(page, () => !window.gloamwick.status().help);
        await sleep(300);
        assert.equal((await status(page)).state, 'playing', 'the ESC that closes the help does not end the demo');
        assert.deepEqual(page.errors, []);
        await page.close();
    });
});

describe('offline and sharing', () => {
    test('the service worker keeps every file of the site; the preview and the icons are there', () => {
        const sw = readFileSync(path.join(siteDir, 'sw.js'), 'utf8');
        const files = JSON.parse(/^const SITE = \{ files: (\[[^\]]*\])/m.exec(sw)[1]);
        assert.deepEqual([...files].sort(), readdirSync(siteDir).sort());
        const html = readFileSync(path.join(siteDir, 'index.html'), 'utf8');
        const manifest = JSON.parse(readFileSync(path.join(siteDir, 'manifest.webmanifest'), 'utf8'));
        const preview = decodePng(readFileSync(path.join(siteDir, /og:image" content="([^"]+)"/.exec(html)[1])));
        assert.deepEqual([preview.width, preview.height], [640, 400]);
        assert.ok(new Set(preview.rgba).size > 16, 'the preview is a picture of the demo, not a blank');
        for (const icon of [...manifest.icons.map((entry) => entry), { src: /rel="icon"[^>]*href="([^"]+)"/.exec(html)[1], sizes: '32x32' }]) {
            const image = decodePng(readFileSync(path.join(siteDir, icon.src)));
            assert.equal(`${image.width}x${image.height}`, icon.sizes, icon.src);
        }
        assert.match(html, /<meta name="description" content="[^"]{40,}">/);
    });

    test('Chromium finds the page installable as an app', async () => {
        const page = await open('');
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
        const session = await page.createCDPSession();
        const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, []);
        const { errors } = await session.send('Page.getAppManifest');
        assert.deepEqual(errors, []);
        await session.detach();
        await page.close();
    });

    test('a page seen once plays again when the server is gone', async () => {
        const ownServer = await serveSite();
        const context = await browser.createBrowserContext();
        const page = await openSitePage(context, `${ownServer.url}?scene=6`, { viewport: DESKTOP });
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
        ownServer.close();
        await sleep(200);
        await page.reload();
        await page.waitForFunction(() => window.gloamwick && window.gloamwick.status().state === 'start-screen', { timeout: 30000 });
        await page.mouse.click(640, 400);
        await waitFor(page, () => window.gloamwick.status().state === 'playing' && window.gloamwick.status().frame > 1040);
        const shown = await status(page);
        assert.equal(shown.output, 'AudioWorklet', 'the sound worklet is kept too');
        await page.mouse.move(600, 700);
        await page.mouse.move(620, 700);
        await sleep(300);
        await keepShot(page, 'web-offline');
        const fetched = await page.evaluate(async () => (await fetch('manifest.webmanifest')).json());
        assert.equal(fetched.name, 'Gloamwick');
        await context.close();
    });
});
