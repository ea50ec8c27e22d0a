'use strict';
// The pages under their content-security policy, and what they keep (nothing).

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { harnessForFile, WEB_ROOT } = require('./harness');
const { scriptHash, BASE_POLICY } = require('./server');
const fx = require('./fixtures');

const h = harnessForFile();

const read = (f) => fs.readFileSync(path.join(WEB_ROOT, f), 'utf8');

// The page's scripts in the order index.html loads them: the shared core
// first, the start sequence last.
const SCRIPTS = ['core.js', 'chrome.js', 'text-measure.js', 'virtual-list.js', 'feed.js', 'channels.js', 'add-board.js', 'settings.js', 'main.js'];
// Every script file is admitted on every page, in the order of their names.
const scriptSources = () => SCRIPTS.slice().sort().map((f) => " 'sha256-" + scriptHash(read(f)) + "'").join('');
const escapeRe = (s) => s.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');

describe('content-security policy', () => {
  it('index.html: no inline script or style element, its scripts last and in order, each admitted by hash', async () => {
    const html = read('index.html');
    assert.doesNotMatch(html, /<script(?![^>]*\ssrc=)[^>]*>/i, 'no inline script');
    assert.doesNotMatch(html, /<style/i);
    assert.doesNotMatch(html, /\son[a-z]+\s*=/i, 'no inline event handlers');
    const tags = SCRIPTS.map((f) => escapeRe('<script src="' + f + '"></script>')).join('\\s*');
    assert.match(html, new RegExp(tags + '\\s*<\\/body>'));
    assert.equal((html.match(/<script/gi) || []).length, SCRIPTS.length, 'no other script element');
    assert.deepEqual(fs.readdirSync(WEB_ROOT).filter((f) => f.endsWith('.js')).sort(), SCRIPTS.slice().sort(),
      'every script file is one the page loads');
    const res = await fetch(h.base + '/index.html');
    assert.equal(res.headers.get('content-security-policy'), BASE_POLICY + "; script-src 'self'" + scriptSources());
  });

  it('toast.html: one style element with its nonce and one inline script with its hash', async () => {
    const html = read('toast.html');
    assert.equal((html.match(/<style/gi) || []).length, 1);
    assert.equal((html.match(/<script/gi) || []).length, 1);
    assert.doesNotMatch(html, /\sstyle\s*=/i, 'style attributes would be refused once a nonce is in the policy');
    const res = await fetch(h.base + '/toast.html');
    const policy = res.headers.get('content-security-policy');
    const body = await res.text();
    const nonce = /<style nonce="([^"]+)">/.exec(body)[1];
    const inline = /<script>([\s\S]*?)<\/script>/.exec(html)[1];
    assert.equal(policy, BASE_POLICY + " 'nonce-" + nonce + "'; script-src 'self'" + scriptSources()
      + " 'sha256-" + scriptHash(inline) + "'");
    const again = await (await fetch(h.base + '/toast.html')).text();
    assert.notEqual(/<style nonce="([^"]+)">/.exec(again)[1], nonce, 'a fresh nonce per serving');
  });

  it('refuses scripts it was not told about and plain-http images, admits data and https images', async () => {
    const v = await h.open(fx.homeFixture());
    const r = await v.page.evaluate(async () => {
      const s = document.createElement('script');
      s.textContent = 'window.__injected = 1';
      document.body.append(s);
      const load = (src) => new Promise((res) => {
        const i = new Image();
        i.onload = () => res('load');
        i.onerror = () => res('error');
        i.src = src;
      });
      const dataImg = await load('data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw==');
      const httpImg = await load('http://127.0.0.1:9/x.png');
      let evalOk = true;
      try {
        // eslint-disable-next-line no-eval
        eval('1');
      } catch (e) {
        evalOk = false;
      }
      return { injected: window.__injected, dataImg, httpImg, evalOk };
    });
    assert.deepEqual(r, { injected: undefined, dataImg: 'load', httpImg: 'error', evalOk: false });
    const violations = await v.cspViolations();
    assert.ok(violations.some((x) => x.startsWith('script-src')), JSON.stringify(violations));
    assert.ok(violations.some((x) => x.startsWith('img-src') && x.includes('http://127.0.0.1:9')), JSON.stringify(violations));
    await v.close();
  });

  it('the pages keep nothing: no cookie and no page storage after a working session', async () => {
    const v = await h.open(fx.homeFixture());
    await v.page.locator('#rooms .row', { hasText: '중고나라' }).click();
    await v.click('#rb-set');
    await v.click('#settings [data-set="mute"]');
    await v.click('#rb-add');
    await v.page.fill('#ab-url', 'https://theqoo.net/hot');
    await v.click('#ab-go');
    const kept = await v.page.evaluate(async () => ({
      cookie: document.cookie,
      local: localStorage.length,
      session: sessionStorage.length,
      dbs: indexedDB.databases ? (await indexedDB.databases()).length : 0,
    }));
    assert.deepEqual(kept, { cookie: '', local: 0, session: 0, dbs: 0 });
    assert.deepEqual(await v.context.cookies(), []);
    assert.deepEqual(await v.cspViolations(), []);
    assert.deepEqual(v.problems, []);
    await v.close();
  });
});
