// The web page in the system's Chromium, driven through puppeteer-core:
// one check per run, one browser per check, the site (a folder) served on
// 127.0.0.1 by tools/web_serve.js, or a URL where it is served. Run by tests/web/run.sh, which compares the pictures.
//   node page.js SITE pinned READING WIDTH HEIGHT SHOT.png
//   node page.js SITE escape
//   node page.js SITE full_run
//   node page.js SITE music NATIVE.raw SECONDS
//   node page.js SITE start_failure WHAT LINE
//   node page.js SITE window SHOT_DIR SCALE  (headed: needs DISPLAY)
// The page's clock is the test's: pinned at a reading or sped up, by
// replacing performance.now before the page's scripts run. What the sound
// layer hands WebAudio is read where it crosses to the audio worklet.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const puppeteer = require(process.env.WEB_TEST_MODULES + '/puppeteer-core');

const banner = 'Kelvra, by Brasko <brasko@kelvra.example.org>';
const epoch = 1700000000;  // the pinned clock's whole second at the open
const rate = 44100;

function fail(why) {
    console.error(`FAIL: ${process.env.WEB_CHECK}: ${why}`);
    process.exit(1);
}

function expect(what, wanted, got) {
    if (JSON.stringify(wanted) !== JSON.stringify(got))
        fail(`${what}: expected ${JSON.stringify(wanted)}, got ${JSON.stringify(got)}`);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Serves site on a free loopback port; resolves to the URL the server prints.
function serve(site) {
    const server = childProcess.spawn(
        process.execPath, [path.join(__dirname, '../../tools/web_serve.js'), site, '0'],
        {stdio: ['ignore', 'pipe', 'inherit']});
    process.on('exit', () => server.kill());
    return new Promise((resolve, reject) => {
        let text = '';
        server.stdout.on('data', (data) => {
            text += data;
            const line = text.match(/^(http:\/\/127\.0\.0\.1:\d+\/)\n/m);
            if (line) resolve(line[1]);
        });
        server.on('exit', () => reject(new Error('the server ended: ' + text)));
    });
}

// Runs in the page before its own scripts: the test's clock and the
// observers of the canvas and of the audio worklet's port.
function instrument() {
    // testClock(SECONDS, SPEED): from now on the clock reads SECONDS (since
    // 1970), advancing SPEED times as fast as real time (0: pinned).
    // timeOrigin reads 0, so that the page's clock is the test's value itself,
    // with no rounding in a sum.
    const realNow = performance.now.bind(performance);
    let base = performance.timeOrigin + realNow(), at = realNow(), speed = 1;
    Object.defineProperty(performance, 'timeOrigin', {value: 0});
    window.testClock = (seconds, s) => {
        base = seconds * 1000;
        at = realNow();
        speed = s;
    };
    performance.now = () => base + (realNow() - at) * speed - performance.timeOrigin;

    window.testDraws = 0;
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function(...args) {
        window.testDraws++;
        return put.apply(this, args);
    };

    // Blocks handed to the worklet, and the worklet's requests for more: a
    // request that arrives when every block handed over has been played is
    // an underrun (the worklet had nothing left to play).
    const audio = {keep: 0, blocks: [], posted: 0, played: 0, underruns: 0, node: null};
    window.testAudio = audio;
    const Node = window.AudioWorkletNode;
    if (!Node) return;
    window.AudioWorkletNode = class extends Node {
        constructor(...args) {
            super(...args);
            audio.node = this;
            const port = this.port;
            const post = port.postMessage.bind(port);
            port.postMessage = (message, transfer) => {
                if (message instanceof Int16Array) {
                    audio.posted++;
                    if (audio.blocks.length < audio.keep) audio.blocks.push(Array.from(message));
                }
                return post(message, transfer);
            };
            port.addEventListener('message', () => {
                audio.played++;
                if (audio.posted <= audio.played) audio.underruns++;
            });
        }
    };
}

// A browser with the page loaded and waiting for the user; errors on the
// page fail the check.
async function open(site, {width = 800, height = 700, headless = true, before = null} = {}) {
    const url = site.startsWith('http://') ? site : await serve(site);
    const browser = await puppeteer.launch({
        executablePath: process.env.WEB_CHROMIUM || '/usr/bin/chromium',
        headless,
        args: ['--no-sandbox', '--force-color-profile=srgb', `--window-size=${width},${height}`],
        defaultViewport: headless ? {width, height, deviceScaleFactor: 1} : null,
        protocolTimeout: 60000,
    });
    process.on('exit', () => browser.process() && browser.process().kill('SIGKILL'));
    const page = (await browser.pages())[0] || (await browser.newPage());
    page.on('pageerror', (error) => fail('error on the page: ' + error.message));
    await page.evaluateOnNewDocument(instrument);
    if (before) await page.evaluateOnNewDocument(before);
    await page.goto(url);
    await page.waitForFunction(
        () => document.getElementById('prompt').textContent == 'Click or press a key to start',
        {timeout: 30000});
    return {browser, page};
}

const lines = (page) =>
    page.evaluate(() => document.getElementById('text').textContent.split('\n').slice(0, -1));
const prompt = (page) => page.evaluate(() => document.getElementById('prompt').textContent);

async function waitForLine(page, line, timeout = 30000) {
    try {
        await page.waitForFunction(
            (l) => document.getElementById('text').textContent.split('\n').includes(l), {timeout},
            line);
    } catch (e) {
        fail(`no line "${line}" in ${timeout} ms; the text: ${JSON.stringify(await lines(page))}`);
    }
}

async function waitForEnd(page) {
    await page.waitForFunction(
        () => document.getElementById('prompt').textContent == 'Reload the page to start again',
        {timeout: 60000});
}

// n animation frames of the page.
const frames = (page, n) => page.evaluate(
    (n) => new Promise((resolve) => {
        const step = () => (--n <= 0 ? resolve() : requestAnimationFrame(step));
        requestAnimationFrame(step);
    }),
    n);

async function canvasBox(page) {
    return page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return {x: r.x, y: r.y, width: r.width, height: r.height};
    });
}

const checks = {
    // The canvas at a pinned reading, shown at the page's scale: the bash
    // side compares the screenshot with cube_frame's frame.
    async pinned(site, reading, width, height, shot) {
        const {browser, page} = await open(site, {width: +width, height: +height});
        await page.evaluate((e) => window.testClock(e, 0), epoch);
        await page.mouse.click(5, 5);
        await waitForLine(page, 'Set up, starting demo');
        // Half a microsecond more: the page's clock takes whole microseconds
        // of a double's milliseconds, which must not round down to the one before.
        await page.evaluate((t) => window.testClock(t, 0), epoch + Number(reading) + 5e-7);
        await frames(page, 4);
        const box = await canvasBox(page);
        await page.screenshot({path: shot, clip: box});
        console.log(`scale ${box.width / 640} at ${width}x${height}`);
        await browser.close();
    },

    // Escape: the kit's ending, the loop stops, the last frame stays.
    async escape(site) {
        const {browser, page} = await open(site);
        await page.keyboard.press('Space');
        await waitForLine(page, 'Set up, starting demo');
        await frames(page, 10);
        await page.keyboard.press('Escape');
        await waitForEnd(page);
        expect('the text', [banner, 'Set up, starting demo', 'ptc_cleanup_callback()'],
               await lines(page));
        const draws = await page.evaluate(() => window.testDraws);
        if (draws < 10) fail(`only ${draws} frames drawn before Escape`);
        await sleep(500);
        await frames(page, 10);
        expect('frames drawn after the end', draws, await page.evaluate(() => window.testDraws));
        const lit = await page.evaluate(() => {
            const c = document.getElementById('screen');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let n = 0;
            for (let i = 0; i < d.length; i += 4) n += d[i] + d[i + 1] + d[i + 2] > 0;
            return n;
        });
        if (lit < 1000) fail(`the last frame is gone (${lit} lit pixels)`);
        console.log(`${draws} frames, then Escape; the last frame stays (${lit} lit pixels)`);
        await browser.close();
    },

    // The whole run with the clock ten times as fast: the four lines, 40 to
    // 41 s. A shown frame waits for the page's next animation frame, so the
    // run ends up to a frame (here about 0.17 s of the clock) past its 41st
    // second: the clock stands at half a second past the open until the
    // start is taken.
    async full_run(site) {
        const {browser, page} = await open(site);
        await page.evaluate((e) => window.testClock(e, 0), epoch + 0.5);
        await page.mouse.click(5, 5);
        await waitForLine(page, 'Set up, starting demo');
        await page.evaluate((e) => window.testClock(e, 10), epoch + 0.5);
        await waitForEnd(page);
        const text = await lines(page);
        expect('the first three lines', [banner, 'Set up, starting demo', 'Foo'], text.slice(0, 3));
        expect('line count', 4, text.length);
        const m = text[3].match(/^(\d+) frames in (\d+\.\d\d) seconds \((\d+\.\d\d) fps\)$/);
        if (!m) fail(`not a statistics line: ${text[3]}`);
        const seconds = Number(m[2]);
        if (seconds < 40 || seconds > 41) fail(`${seconds} seconds, not 40 to 41`);
        if (Number(m[1]) < 10) fail(`only ${m[1]} frames`);
        const draws = await page.evaluate(() => window.testDraws);
        expect('frames counted against frames drawn', draws, Number(m[1]));
        console.log(text[3]);
        await browser.close();
    },

    // The samples handed to WebAudio against the native layer's, and no
    // underrun while they play. SDL's device plays silence until the song
    // starts, so both are compared from their first sound on.
    async music(site, raw, seconds) {
        const want = Math.round(Number(seconds) * rate);  // stereo frames
        const file = fs.readFileSync(raw);
        const native = new Int16Array(file.buffer, file.byteOffset, file.length >> 1);
        const {browser, page} = await open(site);
        const blocks = Math.ceil(want / 1024) + 8;  // room for leading silence
        await page.evaluate((n) => { window.testAudio.keep = n; }, blocks);
        await page.mouse.click(5, 5);
        await waitForLine(page, 'Set up, starting demo');
        await page.waitForFunction((n) => window.testAudio.blocks.length >= n,
                                   {timeout: 60000 + 2000 * Number(seconds)}, blocks);
        const state = await page.evaluate(() => window.testAudio.node.context.state);
        expect('the audio context', 'running', state);
        const web = [].concat(...(await page.evaluate(() => window.testAudio.blocks)));
        const sound = (samples) => {
            const i = samples.findIndex((v) => v != 0);
            return i < 0 ? samples.length : i & ~1;
        };
        const n0 = sound(native), w0 = sound(web);
        if (native.length - n0 < 2 * want) fail(`the native output has only ${native.length - n0} samples of sound`);
        if (web.length - w0 < 2 * want) fail(`the page handed over only ${web.length - w0} samples of sound`);
        let differ = 0, worst = 0, first = -1;
        for (let i = 0; i < 2 * want; i++) {
            const d = Math.abs(web[w0 + i] - native[n0 + i]);
            if (d) {
                differ++;
                worst = Math.max(worst, d);
                if (first < 0) first = i;
            }
        }
        // Play on for as long again, counting underruns over the whole run so far.
        await sleep(1000 * Number(seconds));
        const audio = await page.evaluate(
            () => ({posted: window.testAudio.posted, played: window.testAudio.played,
                    underruns: window.testAudio.underruns}));
        console.log(`${want} frames (${seconds} s) from the first sound (native frame ${n0 / 2}, ` +
                    `web frame ${w0 / 2}): ${differ} of ${2 * want} samples differ (largest ` +
                    `difference ${worst}); ${audio.played} blocks played, ${audio.posted} handed ` +
                    `over, ${audio.underruns} underruns`);
        if (differ) fail(`the samples differ from the native layer's from sample ${first}`);
        expect('underruns', 0, audio.underruns);
        expect('the page hands over from its first frame on', 0, w0);
        await browser.close();
    },

    // A start-up failure: its one line after the banner, nothing drawn, no
    // error on the page. WHAT is "no_module" (run.sh serves a site without
    // test.xm), "refused_module" (one whose test.xm is no module) or
    // "no_webaudio" (the page without AudioContext).
    async start_failure(site, what, line) {
        const {browser, page} = await open(site, {
            before: what == 'no_webaudio' ? () => { delete window.AudioContext; } : null,
        });
        await page.mouse.click(5, 5);
        await waitForEnd(page);
        expect(`${what}: the text`, [banner, line], await lines(page));
        expect(`${what}: frames drawn`, 0, await page.evaluate(() => window.testDraws));
        expect(`${what}: the canvas shown`, 'hidden',
               await page.evaluate(() => getComputedStyle(document.getElementById('screen')).visibility));
        console.log(`${what}: "${line}"`);
        await browser.close();
    },

    // A real window (headed, on the X display, under a window manager): the
    // page before the start, mid-run, fullscreen by F and by a double-click
    // (the canvas then at the largest whole scale the screen holds), and
    // after Escape. The screenshots stay in dir.
    async window(site, dir, screenScale) {
        fs.mkdirSync(dir, {recursive: true});
        const {browser, page} = await open(site, {width: 1000, height: 800, headless: false});
        const scale = async () => (await canvasBox(page)).width / 640;
        const shot = (name) => page.screenshot({path: path.join(dir, `web-${name}.png`)});
        await shot('start');
        await page.mouse.click(300, 300);
        await waitForLine(page, 'Set up, starting demo');
        await sleep(1500);
        await shot('running');
        expect('the scale in the window', 1, await scale());
        const toggles = [
            ['F', () => page.keyboard.press('f')],
            ['double-click', async () => {
                const box = await canvasBox(page);
                await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, {clickCount: 2});
            }],
        ];
        for (const [how, toggle] of toggles) {
            await toggle();
            await page.waitForFunction(() => document.fullscreenElement != null, {timeout: 10000});
            await page.waitForFunction(
                (k) => document.getElementById('screen').getBoundingClientRect().width == 640 * k,
                {timeout: 10000}, Number(screenScale))
                .catch(async () => {
                    await shot('fullscreen-failed');
                    const size = await page.evaluate(() => [innerWidth, innerHeight, screen.width, screen.height]);
                    fail(`${how}: fullscreen at scale ${await scale()}, not ${screenScale} (window and screen ${size})`);
                });
            await sleep(500);
            await shot(`fullscreen-${how == 'F' ? 'f' : 'dblclick'}`);
            await toggle();
            await page.waitForFunction(() => document.fullscreenElement == null, {timeout: 10000});
            await page.waitForFunction(
                () => document.getElementById('screen').getBoundingClientRect().width == 640,
                {timeout: 10000}).catch(async () => fail(`${how}: back at scale ${await scale()}`));
        }
        await page.keyboard.press('Escape');
        await waitForEnd(page);
        await shot('ended');
        expect('prompt', 'Reload the page to start again', await prompt(page));
        console.log(`fullscreen by F and double-click at scale ${screenScale}; screenshots in ${dir}`);
        await browser.close();
    },
};

async function main() {
    const [site, check, ...args] = process.argv.slice(2);
    process.env.WEB_CHECK = check;
    if (!checks[check]) fail('no such check');
    await checks[check](site, ...args);
    process.exit(0);
}

main().catch((error) => fail(error.stack || String(error)));
