'use strict';
// Serves the web/ folder on 127.0.0.1 the way the program serves its own
// pages: every page carries the real content-security policy, with a fresh
// nonce for each style element and the hashes of the scripts it may run.
// Run as a program it prints "READY <url>" and serves until it is stopped.

const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');

const BASE_POLICY = "default-src 'self'; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'";

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
};

function scriptHash(text) {
  const lf = text.replace(/\r\n/g, '\n');
  return crypto.createHash('sha256').update(lf, 'utf8').digest('base64');
}

// One hash per script file of the web root, admitted on every page.
function globalScriptHashes(root) {
  return fs.readdirSync(root)
    .filter((f) => f.endsWith('.js'))
    .sort()
    .map((f) => scriptHash(fs.readFileSync(path.join(root, f), 'utf8')));
}

// Our pages are small and hand-written, so a tag-level rewrite is enough to
// do what the build's HTML pass does: nonces on style elements, hashes of
// inline scripts that have text.
function preparePage(html, globalHashes) {
  const nonces = [];
  const out = html.replace(/<style(\s[^>]*)?>/gi, (m, attrs) => {
    const nonce = crypto.randomBytes(16).toString('base64');
    nonces.push(nonce);
    return '<style' + (attrs || '') + ' nonce="' + nonce + '">';
  });
  const pageHashes = [];
  const re = /<script(\s[^>]*)?>([\s\S]*?)<\/script>/gi;
  let m;
  while ((m = re.exec(html))) {
    const attrs = m[1] || '';
    if (/\ssrc\s*=/i.test(attrs)) continue;
    if (m[2] === '') continue;
    pageHashes.push(scriptHash(m[2]));
  }
  const policy = BASE_POLICY
    + nonces.map((n) => " 'nonce-" + n + "'").join('')
    + "; script-src 'self'"
    + globalHashes.concat(pageHashes).map((h) => " 'sha256-" + h + "'").join('');
  return { body: out, policy };
}

function startServer(root) {
  const webRoot = path.resolve(root);
  const server = http.createServer((req, res) => {
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch (e) {
      res.writeHead(400).end();
      return;
    }
    if (rel === '/') rel = '/index.html';
    const file = path.resolve(webRoot, '.' + rel);
    if (!file.startsWith(webRoot + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    const ext = path.extname(file);
    const headers = { 'Content-Type': TYPES[ext] || 'application/octet-stream', 'Cache-Control': 'no-store' };
    if (ext === '.html') {
      // Read afresh on every request so that an edited page is served as it is now.
      const page = preparePage(fs.readFileSync(file, 'utf8'), globalScriptHashes(webRoot));
      headers['Content-Security-Policy'] = page.policy;
      res.writeHead(200, headers).end(page.body);
      return;
    }
    res.writeHead(200, headers).end(fs.readFileSync(file));
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        url: 'http://127.0.0.1:' + port,
        close: () => new Promise((r) => {
          server.close(() => r());
          server.closeAllConnections();
        }),
        server,
      });
    });
  });
}

module.exports = { startServer, preparePage, scriptHash, BASE_POLICY };

if (require.main === module) {
  const root = process.argv[2] || path.join(__dirname, '..', '..', 'web');
  startServer(root).then((s) => {
    process.stdout.write('READY ' + s.url + '\n');
    const stop = () => s.close().then(() => process.exit(0));
    process.on('SIGTERM', stop);
    process.on('SIGINT', stop);
  }, (e) => {
    process.stderr.write('server failed: ' + e.message + '\n');
    process.exit(1);
  });
}
