// Serves a folder (a static site) on the loopback interface only:
//   node tools/web_serve.js DIR PORT
//   node tools/web_serve.js --check-port PORT   (only says whether it is one)
// PORT is 0 to 65535 in decimal (0: any free port). Prints the site's URL on a
// line of its own once it listens; runs until stopped (Ctrl-C, SIGTERM).
// A wrong command line: one line on stderr, status 2; a folder or port that
// cannot be had: one line, status 1.
// What it answers: GET and HEAD of regular files whose real path (links
// followed) lies inside DIR, streamed from an open descriptor so that memory
// stays bounded however many download at once; everything else is refused
// (400 a path that cannot name a file, 404 nothing to serve, 405 another
// method) and the server goes on. Where the request's Accept-Encoding allows,
// NAME.br or NAME.gz beside NAME (not older than NAME) is sent in its place
// with Content-Encoding.
// Every file carries an ETag and Last-Modified, answered with 304 when the
// browser's copy is current; no-cache makes each reload ask.
// Node's send/serve-static would serve links that lead out of DIR and have
// no precompressed variants of their own, so wrapping them would keep most
// of this code; this uses Node's standard library only.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const stream = require('stream');

const web_serve_types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',  // lets the browser compile while it downloads
    '.png': 'image/png',
    '.xm': 'application/octet-stream',
};

// The precompressed variants, best first: Content-Encoding, file suffix.
const web_serve_encodings = [['br', '.br'], ['gzip', '.gz']];

// Opening without O_NONBLOCK would wait for a FIFO's writer in Node's small
// thread pool, and a few such requests would stall every later one.
const web_serve_open_flags =
    fs.constants.O_RDONLY | fs.constants.O_NONBLOCK | fs.constants.O_NOFOLLOW;

function web_serve_usage_error(message) {
    console.error(`web_serve: ${message}`);
    process.exit(2);
}

// PORT as a number, or null: plain decimal only, so that "1e3", "0x1f90" or
// " 80" (which Number() takes) are not ports.
function web_serve_port(text) {
    if (!/^[0-9]{1,5}$/.test(text)) return null;
    const port = Number(text);
    return port <= 65535 ? port : null;
}

// The URL's path as the folder's path segments; null (400) where it cannot
// name a file here (undecodable, a NUL byte, an encoded slash, a dot
// segment); undefined (404) where it names nothing served (an empty segment,
// a hidden file).
function web_serve_segments(url) {
    if (!url.startsWith('/')) return null;
    const raw = url.replace(/[?#].*$/s, '').split('/').slice(1);
    const segments = [];
    for (const part of raw) {
        let name;
        try {
            name = decodeURIComponent(part);
        } catch (e) {
            return null;
        }
        if (/[\0/\\]/.test(name) || name === '.' || name === '..') return null;
        segments.push(name);
    }
    if (segments[segments.length - 1] === '') segments[segments.length - 1] = 'index.html';
    if (segments.some((name) => name === '' || name.startsWith('.'))) return undefined;
    return segments;
}

// The encodings that Accept-Encoding allows (q > 0), by name.
function web_serve_accepted(header) {
    const accepted = new Set();
    let any = false;
    const refused = new Set();
    for (const item of (header || '').split(',')) {
        const [coding, ...params] = item.trim().toLowerCase().split(';');
        if (!coding) continue;
        const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
        const allowed = q === undefined || Number(q.slice(2)) > 0;
        if (coding === '*')
            any = allowed;
        else
            (allowed ? accepted : refused).add(coding);
    }
    if (any)
        for (const [coding] of web_serve_encodings)
            if (!refused.has(coding)) accepted.add(coding);
    return accepted;
}

// Opens file if its real path lies inside root and it is a regular file:
// resolves to {fd, stat}, or null (nothing to serve).
async function web_serve_open(root, file) {
    let real;
    try {
        real = await fs.promises.realpath(file);
    } catch (e) {
        return null;
    }
    if (!real.startsWith(root + path.sep)) return null;
    let handle;
    try {
        handle = await fs.promises.open(real, web_serve_open_flags);
        const stat = await handle.stat({bigint: true});
        if (stat.isFile()) return {handle, stat};
    } catch (e) {
        // gone, unreadable or replaced by a link since realpath: nothing to serve
    }
    if (handle) await handle.close().catch(() => {});
    return null;
}

// The file's validators: its identity, size and time to the nanosecond.
function web_serve_etag(stat, coding) {
    const tag = [stat.ino, stat.size, stat.mtimeNs].map((n) => n.toString(36)).join('-');
    return `"${tag}${coding ? '-' + coding : ''}"`;
}

// Whether the browser's copy (If-None-Match, else If-Modified-Since) is
// current.
function web_serve_fresh(request, etag, mtimeSeconds) {
    const match = request.headers['if-none-match'];
    if (match !== undefined)
        return match.trim() === '*' ||
            match.split(',').some((tag) => tag.trim().replace(/^W\//, '') === etag);
    const since = Date.parse(request.headers['if-modified-since'] || '');
    return !Number.isNaN(since) && mtimeSeconds <= since / 1000;
}

function web_serve_refuse(response, status) {
    const headers = {'Content-Type': 'text/plain; charset=utf-8'};
    if (status === 405) headers.Allow = 'GET, HEAD';
    response.writeHead(status, headers).end(`${http.STATUS_CODES[status]}\n`);
}

async function web_serve_answer(root, request, response) {
    if (request.method !== 'GET' && request.method !== 'HEAD') return web_serve_refuse(response, 405);
    const segments = web_serve_segments(request.url);
    if (segments === null) return web_serve_refuse(response, 400);
    if (segments === undefined) return web_serve_refuse(response, 404);
    const file = path.join(root, ...segments);

    // The original decides what exists; a variant older than it (left from
    // an earlier build) is stale and not sent.
    const original = await web_serve_open(root, file);
    if (!original) return web_serve_refuse(response, 404);
    const accepted = web_serve_accepted(request.headers['accept-encoding']);
    let opened = original;
    let coding = null;
    for (const [name, suffix] of web_serve_encodings) {
        if (!accepted.has(name)) continue;
        const variant = await web_serve_open(root, file + suffix);
        if (variant && variant.stat.mtimeNs >= original.stat.mtimeNs) {
            await original.handle.close();
            opened = variant;
            coding = name;
            break;
        }
        if (variant) await variant.handle.close();
    }

    const {handle, stat} = opened;
    const mtimeSeconds = Number(stat.mtimeNs / 1000000000n);
    const etag = web_serve_etag(stat, coding);
    const headers = {
        'Cache-Control': 'no-cache',
        'ETag': etag,
        'Last-Modified': new Date(mtimeSeconds * 1000).toUTCString(),
        'Vary': 'Accept-Encoding',
    };
    if (web_serve_fresh(request, etag, mtimeSeconds)) {
        await handle.close();
        response.writeHead(304, headers).end();
        return;
    }
    headers['Content-Type'] =
        web_serve_types[path.extname(file).toLowerCase()] || 'application/octet-stream';
    headers['Content-Length'] = stat.size.toString();
    headers['X-Content-Type-Options'] = 'nosniff';
    if (coding) headers['Content-Encoding'] = coding;
    response.writeHead(200, headers);
    if (request.method === 'HEAD') {
        await handle.close();
        response.end();
        return;
    }
    // Read as the client takes it: a slow or stalled client holds a small
    // buffer, not the file (16 KiB reads: 500 stalled downloads held 190 MB
    // with Node's 64 KiB, 80 MB so). pipeline closes the file however it ends.
    stream.pipeline(handle.createReadStream({start: 0, highWaterMark: 16384}), response, () => {});
}

function web_serve_main(argv) {
    if (argv.length !== 2) web_serve_usage_error('usage: node tools/web_serve.js DIR PORT');
    const port = web_serve_port(argv[1]);
    if (port === null) web_serve_usage_error(`not a port (0 to 65535): ${JSON.stringify(argv[1])}`);
    if (argv[0] === '--check-port') process.exit(0);
    let root;
    try {
        root = fs.realpathSync(argv[0]);
        if (!fs.statSync(root).isDirectory()) throw new Error('not a folder');
    } catch (e) {
        console.error(`web_serve: cannot serve ${argv[0]}: ${e.code || e.message}`);
        process.exit(1);
    }

    const server = http.createServer((request, response) => {
        web_serve_answer(root, request, response).catch(() => {
            if (!response.headersSent)
                web_serve_refuse(response, 500);
            else
                response.destroy();
        });
    });
    // A malformed request is answered 400 by Node and closes that connection
    // only.
    server.on('clientError', (error, socket) => {
        if (socket.writable && !socket.writableEnded)
            socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n');
        else
            socket.destroy();
    });
    server.on('error', (error) => {
        console.error(`web_serve: ${error.message}`);
        process.exit(1);
    });
    server.listen(port, '127.0.0.1', () => {
        console.log(`http://127.0.0.1:${server.address().port}/`);
    });
    process.on('SIGINT', () => process.exit(0));
    process.on('SIGTERM', () => process.exit(0));
}

web_serve_main(process.argv.slice(2));
