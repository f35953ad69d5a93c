// Serves a folder (a static site) on the loopback interface only:
//   node tools/web_serve.js DIR PORT
// Prints the site's URL on a line of its own once it listens; runs until
// stopped (Ctrl-C). Only files inside DIR are served, GET and HEAD only.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',  // lets the browser compile while it downloads
    '.png': 'image/png',
};

if (process.argv.length !== 4) {
    console.error('usage: node tools/web_serve.js DIR PORT');
    process.exit(2);
}
const root = path.resolve(process.argv[2]);
const port = Number(process.argv[3]);

const server = http.createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
        response.writeHead(405).end();
        return;
    }
    let name;
    try {
        name = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    } catch (e) {
        response.writeHead(400).end();
        return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep)) {
        response.writeHead(403).end();
        return;
    }
    fs.readFile(file, (error, data) => {
        if (error) {
            response.writeHead(404, {'Content-Type': 'text/plain'}).end('Not found\n');
            return;
        }
        response.writeHead(200, {
            'Content-Type': types[path.extname(file)] || 'application/octet-stream',
            'Content-Length': data.length,
            'Cache-Control': 'no-cache',
        });
        response.end(request.method === 'HEAD' ? undefined : data);
    });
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
