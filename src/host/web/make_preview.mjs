// Makes the page's link preview (its og:image): one frame of the demo, drawn by the site's
// own WebAssembly core, doubled to 640 x 400 with every pixel a 2 x 2 square, as an RGB PNG.
// Usage: node make_preview.mjs SITE_DIR FRAME OUT.png
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { deflateSync } from 'node:zlib';

const [site, frameText, out] = process.argv.slice(2);
if (!site || !/^\d+$/.test(frameText ?? '') || !out) {
    console.error('make_preview: usage: node make_preview.mjs SITE_DIR FRAME OUT.png');
    process.exit(2);
}
const { loadCore, SCREEN_WIDTH, SCREEN_HEIGHT } = await import(pathToFileURL(path.join(site, 'gloamwick-core.mjs')).href);
const core = await loadCore(readFileSync(path.join(site, 'gloamwick.wasm')));
const player = await core.player({ frame: Number(frameText) });
if (player.frame !== Number(frameText)) {
    console.error(`make_preview: the run has no frame ${frameText}`);
    process.exit(1);
}
const rgba = player.screenRgba();

const SCALE = 2;
const width = SCREEN_WIDTH * SCALE, height = SCREEN_HEIGHT * SCALE;
const rows = Buffer.alloc(height * (1 + 3 * width));  // each row: filter 0, then RGB
for (let y = 0; y < height; ++y) {
    const row = y * (1 + 3 * width);
    for (let x = 0; x < width; ++x) {
        const from = 4 * (Math.floor(y / SCALE) * SCREEN_WIDTH + Math.floor(x / SCALE));
        rows[row + 1 + 3 * x] = rgba[from];
        rows[row + 2 + 3 * x] = rgba[from + 1];
        rows[row + 3 + 3 * x] = rgba[from + 2];
    }
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
}
function chunk(type, body) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, tail]);
}
const header = Buffer.alloc(13);
header.writeUInt32BE(width, 0);
header.writeUInt32BE(height, 4);
header.set([8, 2, 0, 0, 0], 8);  // 8-bit RGB, deflate, no filter choice, not interlaced
writeFileSync(out, Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
                                  chunk('IHDR', header), chunk('IDAT', deflateSync(rows, { level: 9 })),
                                  chunk('IEND', Buffer.alloc(0))]));
player.destroy();
