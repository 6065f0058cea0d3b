// The page's sound output on the audio thread: plays the stereo chunks the page posts, in
// order, and tells the page how many frames it has played, which is the clock the whole
// demo runs by. When it runs dry it plays silence and counts nothing, so the demo waits.

const REPORT_FRAMES = 1024;  // about 21 ms at 48 kHz between reports to the page

class GloamwickOutput extends AudioWorkletProcessor {
    constructor() {
        super();
        this.chunks = [];  // [left, right] Float32Arrays
        this.chunk = null;
        this.offset = 0;
        this.played = 0;
        this.unreported = 0;
        this.peak = 0;
        this.generation = 0;
        this.port.onmessage = (event) => {
            const message = event.data;
            if (message.type === 'sound') this.chunks.push([message.left, message.right]);
            else if (message.type === 'flush') {
                // The page counts again from 0 (after a seek); reports name the flush
                // they follow, so that one already on its way is told apart.
                this.chunks = [];
                this.chunk = null;
                this.played = 0;
                this.unreported = 0;
                this.peak = 0;
                this.generation = message.generation;
            }
        };
    }

    process(inputs, outputs) {
        const [left, right] = outputs[0];
        let written = 0;
        while (written < left.length) {
            if (!this.chunk) {
                if (this.chunks.length === 0) break;
                this.chunk = this.chunks.shift();
                this.offset = 0;
            }
            const [from_left, from_right] = this.chunk;
            const count = Math.min(left.length - written, from_left.length - this.offset);
            left.set(from_left.subarray(this.offset, this.offset + count), written);
            if (right) right.set(from_right.subarray(this.offset, this.offset + count), written);
            for (let i = written; i < written + count; ++i) this.peak = Math.max(this.peak, Math.abs(left[i]));
            written += count;
            this.offset += count;
            if (this.offset === from_left.length) this.chunk = null;
        }
        left.fill(0, written);
        if (right) right.fill(0, written);
        this.played += written;
        this.unreported += left.length;
        if (this.unreported >= REPORT_FRAMES) {
            this.port.postMessage({ played: this.played, at: currentTime, peak: this.peak, generation: this.generation });
            this.unreported = 0;
            this.peak = 0;
        }
        return true;
    }
}

registerProcessor('gloamwick-output', GloamwickOutput);
