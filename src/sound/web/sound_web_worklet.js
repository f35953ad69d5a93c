// The web sound layer's player, on WebAudio's rendering thread: plays the
// blocks of 16-bit stereo samples (interleaved Int16Arrays) posted to its
// port, in order, and posts a request for one more each time it has played
// one. Silence while none is queued; "stop" drops the queue; "end" ends the
// player for good (silence, no more requests).
class KelvraSound extends AudioWorkletProcessor {
    constructor() {
        super();
        this.queue = [];
        this.at = 0;  // the next sample of queue[0]
        this.ended = false;
        this.port.onmessage = (event) => {
            if (event.data === 'end') {
                this.ended = true;
                this.queue = [];
            } else if (event.data === 'stop') {
                this.queue = [];
                this.at = 0;
            } else {
                this.queue.push(event.data);
            }
        };
    }

    process(inputs, outputs) {
        if (this.ended) return false;  // the node may go: it plays silence
        const left = outputs[0][0];
        const right = outputs[0][1];
        for (let i = 0; i < left.length; i++) {
            if (this.queue.length === 0) {
                left[i] = right[i] = 0;
                continue;
            }
            const block = this.queue[0];
            left[i] = block[this.at] / 32768;
            right[i] = block[this.at + 1] / 32768;
            this.at += 2;
            if (this.at === block.length) {
                this.queue.shift();
                this.at = 0;
                this.port.postMessage(1);
            }
        }
        return true;  // keeps playing, silence included
    }
}

registerProcessor('kelvra-sound', KelvraSound);
