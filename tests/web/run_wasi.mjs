// Runs a WebAssembly program built for WASI as a command (a test program of the wasm32
// build) under node, with the arguments after its path, and exits with its status:
//     node --no-warnings --experimental-wasi-unstable-preview1 run_wasi.mjs PROGRAM.wasm [ARGUMENTS]
// (the flag for Debian 12's node 18, which has WASI only with it; later ones take it and
// need it not).
import { readFileSync } from 'node:fs';
import { WASI } from 'node:wasi';

const [program, ...args] = process.argv.slice(2);
if (!program) {
    console.error('run_wasi: usage: node run_wasi.mjs PROGRAM.wasm [ARGUMENTS]');
    process.exit(2);
}
const wasi = new WASI({ version: 'preview1', args: [program, ...args], env: {}, returnOnExit: true });
const module = await WebAssembly.compile(readFileSync(program));
const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport });
process.exitCode = wasi.start(instance);
