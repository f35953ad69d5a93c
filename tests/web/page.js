// The web page in the system's Chromium, driven through puppeteer-core:
// one check per run, one browser per check, the site (a folder) served on
// 127.0.0.1 by tools/web_serve.js, or a URL where it is served. Run by tests/web/run.sh, which compares the pictures.
//   node page.js SITE pinned READING WIDTH HEIGHT SHOT.png
//   node page.js SITE escape
//   node page.js SITE full_run
//   node page.js SITE music NATIVE.raw SECONDS
//   node page.js SITE start_failure WHAT LINE
//   node page.js SITE window SHOT_DIR SCALE  (headed: needs DISPLAY)
//   node page.js SITE layout WIDTH HEIGHT DPR SHOT.png  (prints the layout)
//   node page.js SITE first_screen SHOT.png
//   node page.js SITE touch SHOT.png
//   node page.js SITE load_failure
//   node page.js SITE own_module HOW MODULE NATIVE.raw SECONDS  (HOW: pick, drop)
//   node page.js SITE hidden  (headed: needs DISPLAY)
//   node page.js SITE transfer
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

// A check that cannot be made here: "SKIP: NAME: WHY", status 77.
function skip(why) {
    console.log(`SKIP: ${process.env.E2E_NAME || process.env.WEB_CHECK}: ${why}`);
    process.exit(77);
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
                    audio.lastPost = performance.now();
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

// A browser with the page loaded and waiting for the user (or in state
// `until`); errors on the page fail the check.
async function open(site, {width = 800, height = 700, headless = true, before = null, dpr = 1,
                           touch = false, until = 'ready', args = [], onPage = null} = {}) {
    const url = site.startsWith('http://') ? site : await serve(site);
    const browser = await puppeteer.launch({
        executablePath: process.env.WEB_CHROMIUM || '/usr/bin/chromium',
        headless,
        args: ['--no-sandbox', '--force-color-profile=srgb', `--window-size=${width},${height}`,
               ...args],
        defaultViewport: headless ?
            {width, height, deviceScaleFactor: dpr, isMobile: touch, hasTouch: touch} : null,
        protocolTimeout: 60000,
    });
    process.on('exit', () => browser.process() && browser.process().kill('SIGKILL'));
    const page = (await browser.pages())[0] || (await browser.newPage());
    page.on('pageerror', (error) => fail('error on the page: ' + error.message));
    await page.evaluateOnNewDocument(instrument);
    if (before) await page.evaluateOnNewDocument(before);
    if (onPage) await onPage(page);
    await page.goto(url);
    await page.waitForFunction((s) => document.body.dataset.state == s, {timeout: 30000}, until)
        .catch(async () => fail(`the page is "${await state(page)}", not "${until}"; it says "${
            await prompt(page)}"`));
    return {browser, page};
}

const lines = (page) =>
    page.evaluate(() => document.getElementById('text').textContent.split('\n').slice(0, -1));
const prompt = (page) => page.evaluate(() => document.getElementById('prompt').textContent);
const state = (page) => page.evaluate(() => document.body.dataset.state);

async function waitForLine(page, line, timeout = 30000) {
    try {
        await page.waitForFunction(
            (l) => document.getElementById('text').textContent.split('\n').includes(l), {timeout},
            line);
    } catch (e) {
        fail(`no line "${line}" in ${timeout} ms; the text: ${JSON.stringify(await lines(page))}`);
    }
}

async function waitForEnd(page, timeout = 60000) {
    // Polled by a timer: a hidden page runs no animation frames.
    await page.waitForFunction(() => document.body.dataset.state == 'ended', {timeout, polling: 100})
        .catch(async () => fail(`no end in ${timeout} ms; the text: ${JSON.stringify(await lines(page))}`));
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

// Where the canvas is: its box in CSS pixels, in device pixels, the kit's
// scale (xK or fit), the viewport and devicePixelRatio.
const placed = (page) => page.evaluate(() => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect(), dpr = window.devicePixelRatio;
    return {scale: c.dataset.scale, dpr, viewport: [innerWidth, innerHeight],
            css: {x: r.x, y: r.y, width: r.width, height: r.height},
            device: [r.x * dpr, r.y * dpr, r.width * dpr, r.height * dpr]};
});

// The place against what is wanted: xK, every frame pixel K x K device pixels
// from a whole device pixel on; fit, the frame's shape, all of it in view.
function checkPlace(got, want) {
    expect('the scale', want, got.scale);
    const [x, y, w, h] = got.device;
    // Layout keeps 64ths of a CSS pixel: at 3 device pixels per CSS pixel
    // 640 device pixels read 639.98; the screenshot's comparison tells what
    // was painted.
    const whole = (v) => Math.abs(v - Math.round(v)) <= got.dpr / 64;
    if (want != 'fit') {
        const k = Number(want.slice(1));
        if (!whole(x) || !whole(y)) fail(`the picture starts at device pixel ${x}, ${y}`);
        if (!whole(w) || !whole(h) || Math.round(w) != 640 * k || Math.round(h) != 480 * k)
            fail(`the picture is ${w}x${h} device pixels, not ${640 * k}x${480 * k}`);
    } else if (Math.abs(w * 3 - h * 4) > 4) {
        fail(`the picture is ${w}x${h} device pixels, not 4:3`);
    }
    const [vw, vh] = got.viewport, c = got.css;
    if (c.x < 0 || c.y < 0 || c.x + c.width > vw + 0.01 || c.y + c.height > vh + 0.01)
        fail(`the picture ${JSON.stringify(c)} is not all in the ${vw}x${vh} view`);
}

// Drops file on the page as a file manager would.
async function drop(page, file) {
    const bytes = fs.readFileSync(file).toString('base64');
    await page.evaluate((name, b64) => {
        const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([data], name));
        document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }, path.basename(file), bytes);
}

// Drops file on the page and starts the demo. Puppeteer's evaluate counts as
// the user's act, so the page may start at once; otherwise, once the file is
// read, it asks for a start (Enter).
async function dropAndStart(page, file) {
    await drop(page, file);
    await page.waitForFunction(
        (n) => document.body.dataset.state != 'ready' && document.body.dataset.state != 'reading' ||
            document.getElementById('prompt').textContent.startsWith(n + ':'),
        {}, path.basename(file));
    if ((await state(page)) == 'ready') await page.keyboard.press('Enter');
}

// Starts the demo by start(), then compares the samples handed to WebAudio
// with the native layer's in raw (16-bit stereo) over seconds, and counts
// underruns. SDL's device plays silence until the song starts, so both are
// compared from their first sound on.
async function compareMusic(page, raw, seconds, start) {
    const want = Math.round(Number(seconds) * rate);  // stereo frames
    const file = fs.readFileSync(raw);
    const native = new Int16Array(file.buffer, file.byteOffset, file.length >> 1);
    const blocks = Math.ceil(want / 1024) + 8;  // room for leading silence
    await page.evaluate((n) => { window.testAudio.keep = n; }, blocks);
    await start();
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

    // Escape: the kit's ending at the next frame, behind 600 other keys
    // queued; the loop stops, the last frame stays, the music ends (the
    // context closed, no block asked for after it).
    async escape(site) {
        const {browser, page} = await open(site);
        await page.keyboard.press('Space');
        await waitForLine(page, 'Set up, starting demo');
        await frames(page, 10);
        const before = await page.evaluate(() => {
            for (let i = 0; i < 600; i++)
                document.dispatchEvent(new KeyboardEvent('keydown', {key: 'a', bubbles: true}));
            return window.testDraws;
        });
        await page.keyboard.press('Escape');
        await waitForEnd(page);
        expect('the text', [banner, 'Set up, starting demo', 'ptc_cleanup_callback()'],
               await lines(page));
        expect('prompt', 'Stopped. Reload the page to play again.', await prompt(page));
        const draws = await page.evaluate(() => window.testDraws);
        if (draws < 10) fail(`only ${draws} frames drawn before Escape`);
        // The frame drawn when the key came, and at most the one after it.
        if (draws - before > 2) fail(`${draws - before} frames drawn after Escape, behind 600 keys`);
        const asked = await page.evaluate(() => window.testAudio.played);
        await sleep(2000);
        await frames(page, 10);
        expect('frames drawn after the end', draws, await page.evaluate(() => window.testDraws));
        expect('the audio context after the end', 'closed',
               await page.evaluate(() => window.testAudio.node.context.state));
        expect('blocks asked for over 2 s after the end', asked,
               await page.evaluate(() => window.testAudio.played));
        const lit = await page.evaluate(() => {
            const c = document.getElementById('screen');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let n = 0;
            for (let i = 0; i < d.length; i += 4) n += d[i] + d[i + 1] + d[i + 2] > 0;
            return n;
        });
        if (lit < 1000) fail(`the last frame is gone (${lit} lit pixels)`);
        console.log(`${draws} frames, Escape behind 600 keys after ${draws - before}; the context ` +
                    `closed, no block asked for in 2 s; the last frame stays (${lit} lit pixels)`);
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
        expect('prompt', 'The demo is over. Reload the page to play again.', await prompt(page));
        await sleep(200);  // the context's suspend, then its close
        expect('the audio context after the end', 'closed',
               await page.evaluate(() => window.testAudio.node.context.state));
        console.log(text[3]);
        await browser.close();
    },

    // The samples handed to WebAudio against the native layer's, and no
    // underrun while they play.
    async music(site, raw, seconds) {
        const {browser, page} = await open(site);
        await compareMusic(page, raw, seconds, () => page.mouse.click(5, 5));
        await browser.close();
    },

    // A start-up failure: its one line after the banner and the page's words
    // beside it, nothing drawn, no error on the page. WHAT is "no_module"
    // (run.sh serves a site without test.xm), "refused_module" (one whose
    // test.xm is no module), "no_webaudio" (the page without AudioContext)
    // or "refused_drop" (the file DROPPED, no module, dropped on the page).
    async start_failure(site, what, line, words, dropped) {
        const {browser, page} = await open(site, {
            before: what == 'no_webaudio' ? () => { delete window.AudioContext; } : null,
        });
        if (dropped) {
            await dropAndStart(page, dropped);
        } else {
            await page.mouse.click(5, 5);
        }
        await waitForEnd(page);
        expect(`${what}: the text`, [banner, line], await lines(page));
        expect(`${what}: the page's words`, words, await prompt(page));
        if (await page.evaluate(() => window.testAudio.node != null)) {
            await sleep(200);  // the context's suspend, then its close
            expect(`${what}: the audio context`, 'closed',
                   await page.evaluate(() => window.testAudio.node.context.state));
        }
        expect(`${what}: frames drawn`, 0, await page.evaluate(() => window.testDraws));
        expect(`${what}: the canvas shown`, 'hidden',
               await page.evaluate(() => getComputedStyle(document.getElementById('screen')).visibility));
        console.log(`${what}: "${line}", and "${words}"`);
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
        const shot = (name) => page.screenshot({path: path.join(dir, `window-${name}.png`)});
        await shot('start');
        await page.evaluate((e) => window.testClock(e, 0), epoch);
        await page.mouse.click(300, 300);
        await waitForLine(page, 'Set up, starting demo');
        await page.evaluate((e) => window.testClock(e, 1), epoch);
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
            if (how == 'F') {
                // The picture itself at a pinned reading, for run.sh to
                // compare with cube_frame's frame at the scale.
                await page.evaluate((t) => window.testClock(t, 0), epoch + 3.25 + 5e-7);
                await frames(page, 4);
                const box = await canvasBox(page);
                const size = await page.evaluate(() => [innerWidth, innerHeight]);
                console.log(`fullscreen: the view ${size.join('x')}, the picture at ${box.x},${box.y}`);
                await page.screenshot({path: path.join(dir, 'window-fullscreen-3.25.png'), clip: box});
                await page.evaluate((t) => window.testClock(t, 1), epoch + 3.25);
            }
            await toggle();
            await page.waitForFunction(() => document.fullscreenElement == null, {timeout: 10000});
            await page.waitForFunction(
                () => document.getElementById('screen').getBoundingClientRect().width == 640,
                {timeout: 10000}).catch(async () => fail(`${how}: back at scale ${await scale()}`));
        }
        await page.keyboard.press('Escape');
        await waitForEnd(page);
        await shot('ended');
        expect('prompt', 'Stopped. Reload the page to play again.', await prompt(page));
        console.log(`fullscreen by F and double-click at scale ${screenScale}; screenshots in ${dir}`);
        await browser.close();
    },
    // The picture's place at WIDTH x HEIGHT CSS pixels and DPR device pixels
    // per CSS pixel: EXPECT is xK (each frame pixel K x K device pixels, on
    // whole device pixels: run.sh compares SHOT with cube_frame's frame) or
    // fit (the frame scaled to the box, all of it in view). AFTER, as
    // RATIO:SCALE, changes devicePixelRatio to RATIO on the way, where the
    // picture must be at SCALE.
    async layout(site, width, height, dpr, want, shot, after) {
        const {browser, page} = await open(site, {width: +width, height: +height, dpr: +dpr});
        await page.evaluate((e) => window.testClock(e, 0), epoch);
        await page.mouse.click(5, 5);
        await waitForLine(page, 'Set up, starting demo');
        await page.evaluate((t) => window.testClock(t, 0), epoch + 3.25 + 5e-7);
        await frames(page, 4);
        const got = await placed(page);
        console.log(`${width}x${height} at ${dpr}: ${JSON.stringify(got)}`);
        checkPlace(got, want);
        if (after) {
            // devicePixelRatio changed under the page (zoom, another
            // monitor): no resize, yet the picture follows.
            const [ratio, scale] = after.split(':');
            await page.setViewport({width: +width, height: +height, deviceScaleFactor: +ratio});
            await page.waitForFunction((s) => document.getElementById('screen').dataset.scale == s,
                                       {timeout: 5000}, scale)
                .catch(async () => fail(`at ${ratio} the scale stays ${(await placed(page)).scale}`));
            const moved = await placed(page);
            checkPlace(moved, scale);
            console.log(`then at ${ratio}: ${JSON.stringify(moved)}`);
            await page.setViewport({width: +width, height: +height, deviceScaleFactor: +dpr});
            await page.waitForFunction((s) => document.getElementById('screen').dataset.scale == s,
                                       {timeout: 5000}, want);
            await frames(page, 4);
        }
        // The whole view, in device pixels, and where the picture is in it
        // (SHOT.crop, ImageMagick's geometry): a clip in CSS pixels could be
        // rounded out by a pixel.
        await page.screenshot({path: shot});
        const [x, y, w, h] = got.device.map(Math.round);
        fs.writeFileSync(shot + '.crop', `${w}x${h}+${x}+${y}\n`);
        await browser.close();
    },

    // The first screen says what the page is and how to use it; Tab does not
    // start the demo, Enter does.
    async first_screen(site, shot) {
        const {browser, page} = await open(site, {width: 1280, height: 800});
        await page.screenshot({path: shot});
        const intro = await page.evaluate(() => document.getElementById('intro').innerText);
        for (const word of ['Kelvra', 'music', 'sound will play', 'Click', 'tap', 'Enter', 'Space',
                            'F', 'double-click', 'fullscreen', 'Escape', 'stop', 'drop', 'choose a file'])
            if (!intro.includes(word)) fail(`the first screen does not say "${word}": ${JSON.stringify(intro)}`);
        await page.keyboard.press('Tab');
        await page.keyboard.press('Tab');
        await sleep(500);
        expect('the page after Tab', 'ready', await state(page));
        expect('the text after Tab', [], await lines(page));
        await page.keyboard.press('Enter');
        await waitForLine(page, 'Set up, starting demo');
        expect('the first screen while running', 'none',
               await page.evaluate(() => getComputedStyle(document.getElementById('intro')).display));
        await page.keyboard.press('Escape');
        await waitForEnd(page);
        console.log(`the first screen: ${JSON.stringify(intro)}; Tab left it, Enter started`);
        await browser.close();
    },

    // A phone held upright (390x844 at 3): a tap starts, the frame fills the
    // width, whole; the Stop button ends the run.
    async touch(site, shot) {
        const {browser, page} = await open(site, {width: 390, height: 844, dpr: 3, touch: true});
        const intro = await page.evaluate(() => document.getElementById('intro').innerText);
        if (!intro.includes('Stop button')) fail(`no word of the Stop button: ${JSON.stringify(intro)}`);
        await page.touchscreen.tap(195, 300);
        await waitForLine(page, 'Set up, starting demo');
        await frames(page, 4);
        const got = await placed(page);
        checkPlace(got, 'fit');
        const share = got.css.width / got.viewport[0];
        if (share < 0.9) fail(`the picture takes ${share} of the width`);
        await page.screenshot({path: shot});
        const stop = await page.$('#stop');
        if (!stop || !(await stop.boundingBox())) fail('no Stop button while running');
        await stop.tap();
        await waitForEnd(page);
        expect('the text', [banner, 'Set up, starting demo', 'ptc_cleanup_callback()'], await lines(page));
        expect('prompt', 'Stopped. Reload the page to play again.', await prompt(page));
        console.log(`phone: tap started, ${JSON.stringify(got)}, ${Math.round(share * 100)}% of ` +
                    `the width; Stop ended it`);
        await browser.close();
    },

    // A site whose demo_web.wasm is missing, cut short or no WebAssembly:
    // one line, nothing thrown, nothing else in the text.
    async load_failure(site) {
        const {browser, page} = await open(site, {until: 'failed'});
        await sleep(1000);  // room for a late error
        expect('prompt', 'The demo could not be loaded', await prompt(page));
        expect('the text', [], await lines(page));
        expect('the page', 'failed', await state(page));
        console.log('"The demo could not be loaded"');
        await browser.close();
    },

    // A module of the user's, picked with the file button or dropped on the
    // page, plays from the start: the samples handed to WebAudio are the
    // native layer's decoding of that file.
    async own_module(site, how, module, raw, seconds) {
        const {browser, page} = await open(site);
        const name = path.basename(module);
        await compareMusic(page, raw, seconds, async () => {
            if (how == 'pick') {
                const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#choose')]);
                await chooser.accept([module]);
            } else {
                await dropAndStart(page, module);
            }
        });
        expect('prompt', `Playing ${name}`, await prompt(page));
        await browser.close();
    },

    // A tab hidden across the end (headed, on the X display): the run still
    // ends 40 to 41 s after its start by the clock (five times as fast here),
    // its music stopped by then (a frame's slack), all while hidden.
    async hidden(site) {
        const {browser, page} = await open(site, {width: 1000, height: 800, headless: false});
        await page.evaluate((e) => window.testClock(e, 0), epoch + 0.5);
        await page.mouse.click(300, 300);
        await waitForLine(page, 'Set up, starting demo');
        await page.evaluate((e) => window.testClock(e, 5), epoch + 0.5);
        await sleep(300);
        const other = await browser.newPage();
        await other.bringToFront();
        expect('the demo\'s tab hidden', true, await page.evaluate(() => document.hidden));
        await waitForEnd(page, 30000);
        expect('the demo\'s tab hidden at the end', true, await page.evaluate(() => document.hidden));
        const text = await lines(page);
        const m = (text[3] || '').match(/^(\d+) frames in (\d+\.\d\d) seconds/);
        if (!m) fail(`no statistics line: ${JSON.stringify(text)}`);
        const seconds = Number(m[2]);
        if (seconds < 40 || seconds > 41) fail(`${seconds} seconds, not 40 to 41`);
        const audio = await page.evaluate(() => ({
            state: window.testAudio.node.context.state, last: window.testAudio.lastPost / 1000}));
        await sleep(300);
        expect('the audio context at the end', 'closed',
               await page.evaluate(() => window.testAudio.node.context.state));
        // The seed's end is 41 whole seconds past the open's second.
        const end = epoch + 41;
        if (!(audio.last <= end + 0.5))
            fail(`the last block handed over at ${(audio.last - epoch).toFixed(2)} s`);
        console.log(`hidden across the end: ${text[3]}; the last block handed over at ` +
                    `${(audio.last - epoch).toFixed(2)} s of the clock`);
        await browser.close();
    },

    // What a first visit transfers (the page, the program, the worklet,
    // test.xm, compressed where the server sends them so) and a reload: at
    // most 600,000 B, then nothing but 304s.
    async transfer(site) {
        const visits = [], wire = new Map();
        const watch = async (page) => {
            const cdp = await page.target().createCDPSession();
            await cdp.send('Network.enable');
            await cdp.send('Network.setCacheDisabled', {cacheDisabled: false});
            cdp.on('Network.responseReceived', (e) => {
                if (!e.response.url.startsWith('http')) return;
                visits[visits.length - 1].set(e.requestId, {
                    name: new URL(e.response.url).pathname, status: e.response.status, bytes: 0,
                    encoding: e.response.headers['content-encoding'] || e.response.headers['Content-Encoding'] || '',
                    etag: e.response.headers['etag'] || e.response.headers['ETag'] || ''});
            });
            // The status on the wire: a revalidated response is reported
            // with its cached status (200), its raw one is the server's 304.
            cdp.on('Network.responseReceivedExtraInfo', (e) => {
                wire.set(e.requestId, e.statusCode);
            });
            cdp.on('Network.loadingFinished', (e) => {
                const r = visits[visits.length - 1].get(e.requestId);
                if (r) r.bytes = e.encodedDataLength;
                if (r && wire.has(e.requestId)) r.status = wire.get(e.requestId);
            });
        };
        visits.push(new Map());
        const {browser, page} = await open(site, {onPage: watch});
        const visit = async () => {
            await page.mouse.click(5, 5);
            await waitForLine(page, 'Set up, starting demo');
            await frames(page, 10);
            await sleep(500);
            await page.keyboard.press('Escape');
            await waitForEnd(page);
            return [...visits[visits.length - 1].values()];
        };
        const first = await visit();
        // The audio worklet's script is fetched outside the page's network
        // view: its largest form on disk stands for it.
        const worklet = path.join(site, 'sound_web_worklet.js');
        const workletBytes = fs.existsSync(worklet) ? fs.statSync(worklet).size : 0;
        const total = first.reduce((n, r) => n + r.bytes, 0) + workletBytes;
        const show = (rs) => rs.map((r) => `${r.name} ${r.status} ${r.encoding || 'identity'} ${r.bytes} B`).join(', ');
        console.log(`first visit: ${total} B: ${show(first)}, the worklet ${workletBytes} B`);
        if (!first.some((r) => r.name == '/' && r.etag))
            skip('the server sends no ETag (tools/web_serve.js before its caching and compression)');
        for (const name of ['/', '/demo_web.js', '/demo_web.wasm', '/test.xm'])
            if (!first.some((r) => r.name == name && r.status == 200)) fail(`no ${name} on the first visit`);
        if (total > 600000) fail(`${total} B on a first visit, more than 600,000`);
        visits.push(new Map());
        await page.reload();
        await page.waitForFunction(() => document.body.dataset.state == 'ready', {timeout: 30000});
        const again = await visit();
        console.log(`reload: ${show(again)}`);
        const full = again.filter((r) => r.status != 304);
        if (full.length) fail(`not 304 on the reload: ${show(full)}`);
        if (again.length < 4) fail(`only ${again.length} requests on the reload`);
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
