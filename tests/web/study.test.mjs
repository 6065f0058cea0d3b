// The study views on the page are the native ones: the core compiled to WebAssembly draws
// the same panel, pixel for pixel, as the capture's --study beside the same frame, under
// node and in headless Chromium, where T, A and V open them beside the picture.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import puppeteer from 'puppeteer-core';

import { decodePng, keepShot, launchChromium, loadSiteCore, nativeCapture, openSitePage, pageStatus, serveSite,
         sleep, waitForPage } from './helpers.mjs';

const PICTURE_WIDTH = 1600;  // the capture's study frame: the picture, then the panel

// The panel beside the picture in the native capture's study frame of `frame`.
function nativePanel(frame, views) {
    return nativeCapture(
        (dir) => ['--png', dir, '--study', views, '--from', `${frame}f`, '--to', `${frame + 1}f`],
        (dir) => decodePng(readFileSync(path.join(dir, `frame_${String(frame).padStart(5, '0')}.png`))));
}

// The first pixel at which the page's panel differs from the native one, or null.
function firstDifference(panel, native) {
    assert.equal(native.width, PICTURE_WIDTH + panel.width);
    for (let y = 0; y < panel.height; ++y)
        for (let x = 0; x < panel.width; ++x)
            for (let c = 0; c < 3; ++c)
                if (panel.data[4 * (y * panel.width + x) + c] !== native.rgba[4 * (y * native.width + PICTURE_WIDTH + x) + c])
                    return `${x},${y}`;
    return null;
}

describe('the study views in the WebAssembly core', () => {
    test('a frame\'s panel is the native capture\'s, pixel for pixel', async () => {
        const player = await (await loadSiteCore()).player({ frame: 9600 });
        player.startStudy();
        while (player.frame < 9625) player.advance(player.now + 20000);
        assert.equal(player.frame, 9625);
        const panel = player.studyPanel(7, player.frameTime);
        const copy = { width: panel.width, height: panel.height, data: panel.rgba.slice() };
        assert.equal(firstDifference(copy, nativePanel(9625, 'tracker,anatomy,voices')), null);
        const voices = player.studyPanel(4, player.frameTime);
        assert.equal(voices.height, 364);
        player.destroy();
    });
});

let server, browser;
before(async () => {
    server = await serveSite();
    browser = await launchChromium(puppeteer, ['--autoplay-policy=no-user-gesture-required']);
});
after(async () => {
    await browser?.close();
    server?.close();
});

describe('the study views on the page', () => {
    test('T, A and V open them beside the picture, drawn as the native views of the frame shown', async () => {
        const page = await openSitePage(browser, `${server.url}?t=9600f`,
                                        { viewport: { width: 2200, height: 1100, deviceScaleFactor: 1 } });
        await page.mouse.click(400, 500);
        await waitForPage(page, () => window.gloamwick.status().state === 'playing');
        for (const key of ['KeyT', 'KeyA', 'KeyV']) await page.keyboard.press(key);
        assert.equal((await pageStatus(page)).study, 7);
        await sleep(1500);
        await page.evaluate(() => window.gloamwick.pause());
        await sleep(300);
        const status = await pageStatus(page);
        const panel = await page.evaluate(() => {
            const p = window.gloamwick.studyPixels();
            return { width: p.width, height: p.height, data: Array.from(p.data) };
        });
        assert.equal(panel.width, 816);
        assert.equal(panel.height, 262 + 6 + 444 + 6 + 364);
        // The picture moved left to stand beside the views.
        const picture = await page.$eval('#screen', (canvas) => canvas.getBoundingClientRect().right);
        const views = await page.$eval('#study', (canvas) => canvas.getBoundingClientRect().left);
        assert.ok(picture <= views, `the picture (to ${picture}) and the views (from ${views}) overlap`);
        await keepShot(page, 'study-page');
        assert.equal(firstDifference(panel, nativePanel(status.frame, 'tracker,anatomy,voices')), null,
                     `frame ${status.frame}`);
        // The bar's buttons close them again.
        await page.mouse.move(400, 900);
        await sleep(300);
        for (const name of ['tracker', 'anatomy', 'voices']) await page.click(`#bar button.study-${name}`);
        assert.equal((await pageStatus(page)).study, 0);
        assert.equal(await page.$eval('#study', (canvas) => canvas.hidden), true);
        assert.deepEqual(page.errors, []);
        await page.close();
    });
});
