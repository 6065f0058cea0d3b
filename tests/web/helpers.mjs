// What the browser page's tests share: where the site, the goldens and the native capture
// tool are, a reader of PNG files (screenshots and the capture's frames), the native
// screen scaled as the page shows it, and the site served on 127.0.0.1.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const siteDir = process.env.GLOAMWICK_SITE ?? path.join(repoRoot, 'build-web/site');
export const captureTool = process.env.GLOAMWICK_CAPTURE ??
    path.join(repoRoot, 'build-test/src/host/capture/gloamwick-capture');
export const chromium = process.env.GLOAMWICK_CHROMIUM ?? '/usr/bin/chromium';

export async function loadSiteCore() {
    const { loadCore } = await import(path.join(siteDir, 'gloamwick-core.mjs'));
    return loadCore(readFileSync(path.join(siteDir, 'gloamwick.wasm')));
}

// The lines of a hashes file, `FRAME TICKS HASH`.
export function readHashes(file) {
    return readFileSync(file, 'utf8').trimEnd().split('\n');
}

// Runs the native capture tool in a temporary folder; `outputs(dir)` gives its arguments,
// `read(dir)` what the test wants from the files.
export function nativeCapture(outputs, read) {
    const dir = mkdtempSync(path.join(tmpdir(), 'gloamwick-web-test-'));
    try {
        execFileSync(captureTool, outputs(dir), { stdio: ['ignore', 'ignore', 'inherit'] });
        return read(dir);
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

// The interleaved 16-bit samples of a 16-bit PCM WAV file with the 44-byte header.
export function wavSamples(file) {
    const bytes = readFileSync(file);
    return new Int16Array(bytes.buffer.slice(bytes.byteOffset + 44, bytes.byteOffset + bytes.length));
}

// ---- PNG: 8-bit greyscale, RGB, indexed or RGBA, not interlaced; decoded to RGBA.

export function decodePng(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let width = 0, height = 0, colourType = 0, palette = null;
    const data = [];
    for (let at = 8; at < bytes.length;) {
        const length = view.getUint32(at);
        const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
        const body = bytes.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            width = view.getUint32(at + 8);
            height = view.getUint32(at + 12);
            const [depth, colour, , , interlace] = body.subarray(8, 13);
            if (depth !== 8 || interlace !== 0) throw new Error(`PNG of depth ${depth}, interlace ${interlace}`);
            colourType = colour;
        } else if (type === 'PLTE') palette = body;
        else if (type === 'IDAT') data.push(body);
        at += 12 + length;
    }
    const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[colourType];
    const raw = inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const rows = new Uint8Array(height * stride);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const out = rows.subarray(y * stride, (y + 1) * stride);
        const above = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : new Uint8Array(stride);
        for (let i = 0; i < stride; ++i) {
            const a = i >= channels ? out[i - channels] : 0, b = above[i], c = i >= channels ? above[i - channels] : 0;
            let predictor = 0;
            if (filter === 1) predictor = a;
            else if (filter === 2) predictor = b;
            else if (filter === 3) predictor = (a + b) >> 1;
            else if (filter === 4) {
                const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out[i] = (line[i] + predictor) & 0xFF;
        }
    }
    const rgba = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; ++i) {
        const pixel = rows.subarray(i * channels, (i + 1) * channels);
        let rgb;
        if (colourType === 3) rgb = palette.subarray(3 * pixel[0], 3 * pixel[0] + 3);
        else if (channels >= 3) rgb = pixel;
        else rgb = [pixel[0], pixel[0], pixel[0]];
        rgba.set([rgb[0], rgb[1], rgb[2], channels === 4 ? pixel[3] : channels === 2 ? pixel[1] : 255], 4 * i);
    }
    return { width, height, rgba };
}

// The 320 x 200 image shown in a picture of width x height device pixels with nearest
// neighbours: device pixel (x, y) shows screen pixel (x * 320 / width, y * 200 / height).
export function scaleNearest(image, width, height) {
    const out = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; ++y) {
        const sy = Math.floor((y * image.height) / height);
        for (let x = 0; x < width; ++x) {
            const sx = Math.floor((x * image.width) / width);
            out.set(image.rgba.subarray(4 * (sy * image.width + sx), 4 * (sy * image.width + sx) + 4), 4 * (y * width + x));
        }
    }
    return { width, height, rgba: out };
}

// ---- The site on 127.0.0.1, served as scripts/serve-web serves it.

export async function serveSite() {
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', siteDir],
                         { stdio: ['ignore', 'pipe', 'pipe'] });
    const url = await new Promise((resolve, reject) => {
        let said = '';
        server.stdout.on('data', (chunk) => {
            said += chunk;
            const port = /port (\d+)/.exec(said);
            if (port) resolve(`http://127.0.0.1:${port[1]}/`);
        });
        server.on('exit', (code) => reject(new Error(`the web server stopped (${code}): ${said}`)));
        setTimeout(() => reject(new Error('the web server did not start within 10 s')), 10000);
    });
    return { url, close: () => server.kill() };
}

// ---- Chromium, headless, started as the machine's notes advise: no background
// connections (this machine's network is closed), a profile of its own, and no sandbox
// only where it cannot start with one (as root).

export async function launchChromium(puppeteer, extraArgs = []) {
    const args = ['--headless=new', '--mute-audio', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync', ...extraArgs];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    return puppeteer.launch({ executablePath: chromium, headless: true, args });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const pageStatus = (page) => page.evaluate(() => window.gloamwick.status());
export const waitForPage = (page, predicate, argument, timeout = 30000) =>
    page.waitForFunction(predicate, { timeout, polling: 50 }, argument);

// A new tab in `context` (a browser or one of its contexts) at `url`, once the page is
// ready for the click. `viewport` as puppeteer takes it; `before(page)` runs before the
// page loads (to take away or wrap what the browser offers).
export async function openSitePage(context, url, { viewport = { width: 900, height: 600, deviceScaleFactor: 1 },
                                                   before = null, ready = true } = {}) {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    page.errors = errors;
    await page.setViewport(viewport);
    if (before) await before(page);
    await page.goto(url);
    if (ready) {
        await page.waitForFunction(() => window.gloamwick && window.gloamwick.status().state !== 'loading',
                                   { timeout: 30000 });
    }
    return page;
}

// The centre of the element `selector` on the page, in CSS pixels.
export async function centreOf(page, selector) {
    return page.$eval(selector, (element) => {
        const rect = element.getBoundingClientRect();
        return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
    });
}

// Saves a screenshot for the notes when GLOAMWICK_SHOTS names a folder.
export async function keepShot(page, name) {
    if (!process.env.GLOAMWICK_SHOTS) return;
    await page.screenshot({ path: path.join(process.env.GLOAMWICK_SHOTS, `${name}.png`) });
}
