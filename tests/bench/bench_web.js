// Runs the WebAssembly builds of bench_web in the system's Chromium, one
// browser each, and prints their lines as "VARIANT PART MS".
//   node bench_web.js DIR VARIANT...   (DIR/VARIANT/index.html)
'use strict';
const childProcess = require('child_process');
const path = require('path');
const puppeteer = require(process.env.WEB_TEST_MODULES + '/puppeteer-core');

async function run(dir, variant) {
    const server = childProcess.spawn(
        process.execPath, [path.join(__dirname, '../../tools/web_serve.js'), path.join(dir, variant), '0'],
        {stdio: ['ignore', 'pipe', 'inherit']});
    const url = await new Promise((resolve) => server.stdout.once('data', (d) => resolve(String(d).trim())));
    const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
                                            args: ['--no-sandbox'], protocolTimeout: 120000});
    const page = await browser.newPage();
    const lines = [];
    const done = new Promise((resolve) => page.on('console', (m) => {
        const line = m.text();
        if (line.startsWith('bench_web ')) lines.push(line.replace(/^bench_web/, variant));
        if (line.startsWith('bench_web put')) resolve();
    }));
    await page.goto(url);
    await done;
    await browser.close();
    server.kill();
    console.log(lines.join('\n'));
}

(async () => {
    const [dir, ...variants] = process.argv.slice(2);
    for (const v of variants) await run(dir, v);
})().catch((e) => {
    console.error(e);
    process.exit(1);
});
