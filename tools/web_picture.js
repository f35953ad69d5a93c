// The README's picture of the web page: the page served from SITE, started
// by a click in headless Chromium with its clock standing at 0.5 s past the
// open (the still of docs/cube.png), the whole page into OUT.png.
//   node tools/web_picture.js SITE OUT.png   (NODE_PATH holds puppeteer-core)
'use strict';
const childProcess = require('child_process');
const path = require('path');
const puppeteer = require('puppeteer-core');

async function main() {
    const [site, shot] = process.argv.slice(2);
    const server = childProcess.spawn(process.execPath, [path.join(__dirname, 'web_serve.js'), site, '0'],
                                      {stdio: ['ignore', 'pipe', 'inherit']});
    const url = await new Promise((resolve) => server.stdout.once('data', (d) => resolve(String(d).trim())));
    const browser = await puppeteer.launch({
        executablePath: '/usr/bin/chromium',
        headless: true,
        args: ['--no-sandbox', '--force-color-profile=srgb'],
        defaultViewport: {width: 800, height: 640, deviceScaleFactor: 1},
    });
    const page = await browser.newPage();
    // A clock standing still at a whole second, then at half a second past it.
    await page.evaluateOnNewDocument(() => {
        window.pictureClock = 1700000000000;
        performance.now = () => window.pictureClock - performance.timeOrigin;
    });
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.state == 'ready');
    await page.mouse.click(5, 5);
    await page.waitForFunction(() => document.getElementById('text').textContent.includes('Set up'));
    await page.evaluate(() => { window.pictureClock += 500; });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.screenshot({path: shot});
    await browser.close();
    server.kill();
}

main().catch((e) => {
    console.error(e);
    process.exit(1);
});
