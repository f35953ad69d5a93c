// tools/web_serve.js on real loopback ports, one check per run:
//   node server.js CASE WORKDIR   (CASE: faults, ports, caching, memory)
// Each case makes its site in WORKDIR, starts its own server on a free port
// and ends it by its PID. Run by tests/web/server.sh.
'use strict';
const childProcess = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');
const zlib = require('zlib');

const serverScript = path.join(__dirname, '../../tools/web_serve.js');
const [check, work] = process.argv.slice(2);

function fail(why) {
    console.error(`FAIL: web_e2e_server_${check}: ${why}`);
    process.exit(1);
}

function expect(what, wanted, got) {
    if (JSON.stringify(wanted) !== JSON.stringify(got))
        fail(`${what}: expected ${JSON.stringify(wanted)}, got ${JSON.stringify(got)}`);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const servers = [];
process.on('exit', () => servers.forEach((s) => s.exitCode === null && s.kill('SIGKILL')));

// Starts the server on site, any free port; resolves to {child, port}.
function serve(site) {
    const child = childProcess.spawn(process.execPath, [serverScript, site, '0'],
                                     {stdio: ['ignore', 'pipe', 'inherit']});
    servers.push(child);
    return new Promise((resolve, reject) => {
        let text = '';
        child.stdout.on('data', (data) => {
            text += data;
            const line = text.match(/^http:\/\/127\.0\.0\.1:(\d+)\/\n/m);
            if (line) resolve({child, port: Number(line[1])});
        });
        child.on('exit', () => reject(new Error('the server ended: ' + text)));
    });
}

async function stop(server) {
    const ended = new Promise((resolve) => server.child.on('exit', resolve));
    process.kill(server.child.pid, 'SIGTERM');
    await ended;
}

// One request with the path sent as written; resolves to {status, headers,
// body (a Buffer)}, or rejects after ms.
function get(port, target, headers = {}, method = 'GET', ms = 5000) {
    return new Promise((resolve, reject) => {
        const request = http.request(
            {host: '127.0.0.1', port, path: target, method, headers, agent: false}, (response) => {
                const chunks = [];
                response.on('data', (c) => chunks.push(c));
                response.on('end', () => resolve({
                                      status: response.statusCode,
                                      headers: response.headers,
                                      body: Buffer.concat(chunks),
                                  }));
            });
        request.setTimeout(ms, () => request.destroy(new Error(`${method} ${target}: no answer in ${ms} ms`)));
        request.on('error', reject);
        request.end();
    });
}

async function stillServes(server, after) {
    if (server.child.exitCode !== null) fail(`the server ended after ${after}`);
    const r = await get(server.port, '/').catch((e) => fail(`after ${after}: ${e.message}`));
    expect(`GET / after ${after}`, 200, r.status);
}

// The site beside things it must not serve: a file and a folder outside it,
// links out and in, a FIFO, a loop, a hidden file.
function makeFaultSite() {
    const site = path.join(work, 'site');
    fs.mkdirSync(path.join(site, 'sub'), {recursive: true});
    fs.writeFileSync(path.join(site, 'index.html'), 'the page\n');
    fs.writeFileSync(path.join(site, '.hidden'), 'hidden\n');
    fs.writeFileSync(path.join(work, 'outside.txt'), 'outside\n');
    fs.symlinkSync('../outside.txt', path.join(site, 'out_file'));
    fs.symlinkSync('..', path.join(site, 'out_dir'));
    fs.symlinkSync('/etc/passwd', path.join(site, 'passwd'));
    fs.symlinkSync('loop', path.join(site, 'loop'));
    fs.symlinkSync('index.html', path.join(site, 'in_link'));
    childProcess.execFileSync('mkfifo', [path.join(site, 'fifo')]);
    return site;
}

const checks = {
    async faults() {
        const server = await serve(makeFaultSite());
        // [path sent as is, status]; each followed by a request that must be served.
        const cases = [
            ['/%00', 400], ['/index.html%00', 400], ['/a%00b/', 400], ['/%00/index.html', 400],
            ['/%zz', 400], ['/../outside.txt', 400], ['/%2e%2e/outside.txt', 400],
            ['/sub/..%2F..%2Foutside.txt', 400], ['/%2F..%2Foutside.txt', 400],
            ['/out_file', 404], ['/out_dir/outside.txt', 404], ['/out_dir/', 404],
            ['/passwd', 404], ['/loop', 404], ['/fifo', 404], ['/sub', 404], ['/sub/', 404],
            ['/missing', 404], ['/.hidden', 404], ['//index.html', 404], ['/in_link', 200],
            ['/index.html?x=%00', 200], ['/', 200],
        ];
        for (const [target, status] of cases) {
            const r = await get(server.port, target).catch((e) => fail(e.message));
            expect(`GET ${target}`, status, r.status);
            if (status === 200) expect(`GET ${target}'s body`, 'the page\n', r.body.toString());
            await stillServes(server, target);
        }
        const post = await get(server.port, '/', {}, 'POST');
        expect('POST /', [405, 'GET, HEAD'], [post.status, post.headers.allow]);
        // More FIFO requests at once than Node has pool threads: none may wait.
        const fifos = await Promise.all(Array.from({length: 16}, () => get(server.port, '/fifo', {}, 'GET', 3000)))
                          .catch((e) => fail(`the FIFO: ${e.message}`));
        expect('16 GET /fifo at once', Array(16).fill(404), fifos.map((r) => r.status));
        await stillServes(server, '16 GET /fifo');
        // A request Node cannot parse closes its own connection only.
        const raw = await new Promise((resolve) => {
            const socket = net.connect(server.port, '127.0.0.1', () => socket.end('GET /\0 HTTP/1.1\r\n\r\n'));
            let text = '';
            socket.on('data', (d) => text += d);
            socket.on('close', () => resolve(text));
        });
        expect('a malformed request line', 'HTTP/1.1 400', raw.slice(0, 12));
        await stillServes(server, 'a malformed request');
        await stop(server);
    },

    async ports() {
        const site = makeFaultSite();
        const run = (port, dir = site) => childProcess.spawnSync(process.execPath, [serverScript, dir, port],
                                                               {encoding: 'utf8', timeout: 10000});
        for (const port of ['abc', '-1', '70000', '65536', '1e3', '0x1f90', '', ' 80', '+80', '80.0', '8o'])
        for (const r of [run(port), run(port, '--check-port')]) {
            expect(`port ${JSON.stringify(port)}: status, stdout, stderr lines`,
                       [2, '', [`web_serve: not a port (0 to 65535): ${JSON.stringify(port)}`]],
                   [r.status, r.stdout, r.stderr.trim().split('\n')]);
        }
        const good = run('8000', '--check-port');
        expect('--check-port 8000: status, stdout, stderr', [0, '', ''], [good.status, good.stdout, good.stderr]);
        // A port that is taken and a folder that is not there: one line, 1.
        const taken = http.createServer();
        await new Promise((resolve) => taken.listen(0, '127.0.0.1', resolve));
        const busy = run(String(taken.address().port));
        taken.close();
        expect('a taken port: status, stdout, lines', [1, '', 1],
               [busy.status, busy.stdout, busy.stderr.trim().split('\n').length]);
        const none = childProcess.spawnSync(process.execPath, [serverScript, path.join(work, 'none'), '0'],
                                            {encoding: 'utf8', timeout: 10000});
        expect('no folder: status, stdout, lines', [1, '', 1],
               [none.status, none.stdout, none.stderr.trim().split('\n').length]);
    },

    async caching() {
        const site = path.join(work, 'site');
        fs.mkdirSync(site);
        const wasm = crypto.randomBytes(1 << 16);
        const js = Buffer.from('console.log("the page");\n'.repeat(200));
        fs.writeFileSync(path.join(site, 'demo_web.wasm'), wasm);
        fs.writeFileSync(path.join(site, 'demo_web.wasm.br'), zlib.brotliCompressSync(wasm));
        fs.writeFileSync(path.join(site, 'demo_web.wasm.gz'), zlib.gzipSync(wasm));
        fs.writeFileSync(path.join(site, 'demo_web.js'), js);
        fs.writeFileSync(path.join(site, 'demo_web.js.gz'), zlib.gzipSync(js));
        fs.writeFileSync(path.join(site, 'test.xm'), 'no variants');
        fs.writeFileSync(path.join(site, 'orphan.js.gz'), zlib.gzipSync(js));  // no orphan.js
        // A variant older than its file, as an earlier build leaves it.
        fs.writeFileSync(path.join(site, 'stale.js.gz'), zlib.gzipSync(Buffer.from('old\n')));
        fs.utimesSync(path.join(site, 'stale.js.gz'), 1e9, 1e9);
        fs.writeFileSync(path.join(site, 'stale.js'), js);
        const server = await serve(site);
        const decode = {br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync, undefined: (b) => b};

        // [file, Accept-Encoding, the encoding sent]
        const cases = [
            ['demo_web.wasm', undefined, undefined], ['demo_web.wasm', 'gzip', 'gzip'],
            ['demo_web.wasm', 'gzip, deflate, br, zstd', 'br'], ['demo_web.wasm', 'br;q=0, gzip', 'gzip'],
            ['demo_web.wasm', 'gzip;q=0', undefined], ['demo_web.wasm', 'identity', undefined],
            ['demo_web.wasm', '*', 'br'], ['demo_web.wasm', '*, br;q=0', 'gzip'],
            ['demo_web.wasm', 'BR;Q=1', 'br'], ['demo_web.js', 'gzip, deflate, br', 'gzip'],
            ['test.xm', 'gzip, br', undefined], ['stale.js', 'gzip, br', undefined],
        ];
        const types = {'demo_web.wasm': 'application/wasm', 'demo_web.js': 'text/javascript; charset=utf-8',
                       'test.xm': 'application/octet-stream', 'stale.js': 'text/javascript; charset=utf-8'};
        const tags = new Set();
        for (const [file, accept, coding] of cases) {
            const what = `${file} with Accept-Encoding ${accept}`;
            const headers = accept === undefined ? {} : {'accept-encoding': accept};
            const r = await get(server.port, '/' + file, headers);
            const original = fs.readFileSync(path.join(site, file));
            expect(`${what}: status, encoding, type, Vary, Cache-Control`,
                   [200, coding, types[file], 'Accept-Encoding', 'no-cache'],
                   [r.status, r.headers['content-encoding'], r.headers['content-type'], r.headers.vary,
                    r.headers['cache-control']]);
            if (!decode[coding](r.body).equals(original)) fail(`${what}: the body decodes to other bytes`);
            expect(`${what}: Content-Length`, String(r.body.length), r.headers['content-length']);
            const {etag} = r.headers;
            const modified = r.headers['last-modified'];
            if (!/^"[^"]+"$/.test(etag || '')) fail(`${what}: no strong ETag: ${etag}`);
            const sent = path.join(site, file + {br: '.br', gzip: '.gz', undefined: ''}[coding]);
            const mtime = Math.floor(fs.statSync(sent).mtimeMs / 1000) * 1000;
            expect(`${what}: Last-Modified`, new Date(mtime).toUTCString(), modified);
            tags.add(`${file} ${coding} ${etag}`);

            const head = await get(server.port, '/' + file, headers, 'HEAD');
            expect(`HEAD ${what}: status, body, ETag, length`, [200, 0, etag, r.headers['content-length']],
                   [head.status, head.body.length, head.headers.etag, head.headers['content-length']]);
            // [request headers, status]: the browser's copy current or not.
            const earlier = new Date(Date.parse(modified) - 1000).toUTCString();
            const revalidations = [
                [{'if-none-match': etag}, 304], [{'if-none-match': `"other", ${etag}`}, 304],
                [{'if-none-match': `W/${etag}`}, 304], [{'if-none-match': '*'}, 304],
                [{'if-none-match': '"other"'}, 200], [{'if-modified-since': modified}, 304],
                [{'if-modified-since': earlier}, 200], [{'if-modified-since': 'yesterday'}, 200],
                [{'if-none-match': '"other"', 'if-modified-since': modified}, 200],
            ];
            for (const [conditions, status] of revalidations) {
                const again = await get(server.port, '/' + file, {...headers, ...conditions});
                expect(`${what}, ${JSON.stringify(conditions)}: status`, status, again.status);
                if (status === 304)
                    expect(`${what}, 304: body, ETag, Vary, Cache-Control`, [0, etag, 'Accept-Encoding', 'no-cache'],
                           [again.body.length, again.headers.etag, again.headers.vary, again.headers['cache-control']]);
            }
        }
        // Each representation its own tag; a changed file a new one.
        const distinct = new Set([...tags].map((t) => t.split(' ').slice(0, 2).join(' ')));
        expect('distinct ETags per file and encoding', distinct.size, new Set([...tags].map((t) => t.split(' ')[2])).size);
        const before = await get(server.port, '/test.xm');
        fs.writeFileSync(path.join(site, 'test.xm'), 'changed!!!!');  // the same size
        const after = await get(server.port, '/test.xm', {'if-none-match': before.headers.etag});
        expect('a changed file with the old ETag: status, body', [200, 'changed!!!!'], [after.status, after.body.toString()]);
        if (after.headers.etag === before.headers.etag) fail('a changed file kept its ETag');
        const orphan = await get(server.port, '/orphan.js', {'accept-encoding': 'gzip'});
        expect('a variant without its original', 404, orphan.status);
        await stop(server);
    },

    // 500 downloads at once of a 4 MiB file, each client holding its
    // response until all have started: the server's peak memory must stay
    // far below 500 copies of the file (2 GB).
    async memory() {
        const site = path.join(work, 'site');
        fs.mkdirSync(site);
        const size = 4 << 20;
        fs.writeFileSync(path.join(site, 'demo_web.wasm'), crypto.randomBytes(size));
        fs.writeFileSync(path.join(site, 'index.html'), 'the page\n');
        const server = await serve(site);
        const status = () => fs.readFileSync(`/proc/${server.child.pid}/status`, 'utf8');
        const kb = (field) => Number(status().match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'))[1]);
        await get(server.port, '/demo_web.wasm');  // warmed up
        const before = kb('VmRSS');
        const count = 500;
        const started = [];
        let release;
        const all = new Promise((resolve) => release = resolve);
        const downloads = Array.from({length: count}, () => new Promise((resolve, reject) => {
            const request = http.get({host: '127.0.0.1', port: server.port, path: '/demo_web.wasm', agent: false},
                                     (response) => {
                                         response.pause();
                                         let got = 0;
                                         response.on('data', (c) => got += c.length);
                                         response.on('end', () => resolve(got));
                                         started.push(response);
                                         if (started.length === count) release();
                                         all.then(() => response.resume());
                                     });
            request.setTimeout(60000, () => request.destroy(new Error('no answer in 60 s')));
            request.on('error', reject);
        }));
        await Promise.race([all, sleep(60000)]);
        expect('downloads under way at once', count, started.length);
        await sleep(500);  // every response stalled, the server's buffers full
        const sizes = await Promise.all(downloads).catch((e) => fail(e.message));
        if (sizes.some((n) => n !== size)) fail('a download was cut short');
        const peak = kb('VmHWM');
        const grown = Math.round((peak - before) / 1024);
        console.log(`web_serve: ${count} downloads of ${size >> 20} MiB at once: RSS ${Math.round(before / 1024)} MB before, peak ${Math.round(peak / 1024)} MB (+${grown} MB)`);
        if (grown > 150) fail(`the server grew by ${grown} MB for ${count} downloads`);
        await stillServes(server, `${count} downloads`);
        await stop(server);
    },
};

if (!checks[check]) fail(`no such case: ${check}`);
checks[check]().then(() => process.exit(0), (e) => fail(e.stack));
