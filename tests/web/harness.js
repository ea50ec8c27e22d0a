'use strict';
// Shared set-up of the page tests: Debian's Chromium through playwright-core,
// the pages served with their real policy, and the scripted bridge injected
// before the page scripts run.

const path = require('node:path');
const fs = require('node:fs');
const { chromium } = require('playwright-core');
const { startServer } = require('./server');
const { fakeNativeSource } = require('./fake-native');

const WEB_ROOT = path.join(__dirname, '..', '..', 'web');
const CHROMIUM = process.env.PALLIMO_CHROMIUM || '/usr/bin/chromium';
// Keep the browser off the network: the machine has none beyond loopback.
const BROWSER_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--disable-quic',
];

function artifactsDir() {
  const dir = process.env.PALLIMO_ARTIFACTS || path.join(__dirname, 'artifacts');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// Records what the policy refused, so that a test can insist on none.
function watchPolicy() {
  window.__cspViolations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__cspViolations.push(e.violatedDirective + ' ' + e.blockedURI);
  });
}

class Harness {
  // options.scrollbars: draw the pages' scrollbars, which headless Chromium
  // otherwise hides.
  constructor(options) {
    this.options = options || {};
  }

  async start() {
    if (process.env.PALLIMO_WEB_URL) {
      this.base = process.env.PALLIMO_WEB_URL;
    } else {
      this.server = await startServer(WEB_ROOT);
      this.base = this.server.url;
    }
    const launch = { executablePath: CHROMIUM, args: BROWSER_ARGS };
    if (this.options.scrollbars) launch.ignoreDefaultArgs = ['--hide-scrollbars'];
    this.browser = await chromium.launch(launch);
    return this;
  }

  async stop() {
    if (this.browser) await this.browser.close();
    if (this.server) await this.server.close();
  }

  // Opens a page with the given fixture; for index.html waits until the
  // start sequence has reached front_ready.
  async open(fixture, options) {
    const o = Object.assign({ page: 'index.html', width: 1180, height: 770, ready: true }, options || {});
    const context = await this.browser.newContext({ viewport: { width: o.width, height: o.height }, locale: 'ko-KR' });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push('pageerror: ' + e.message));
    page.on('console', (m) => {
      if (m.type() === 'error' && !/Failed to load resource/.test(m.text())) problems.push('console: ' + m.text());
    });
    if (o.clock) await page.clock.install();
    await page.addInitScript(watchPolicy);
    if (o.bridge !== false) await page.addInitScript(fakeNativeSource(fixture));
    await page.goto(this.base + '/' + o.page);
    if (o.ready && o.page === 'index.html') {
      await page.waitForFunction(() => window.__bridge.calls.some((c) => c.name === 'front_ready'));
      await settle(page);
    }
    return new View(page, context, problems);
  }
}

// Lets pending replies and the drawings that await them finish.
async function settle(page) {
  await page.evaluate(() => new Promise((r) => setTimeout(r, 30)));
}

class View {
  constructor(page, context, problems) {
    this.page = page;
    this.context = context;
    this.problems = problems;
  }

  calls(name) {
    return this.page.evaluate((n) => window.__bridge.calls.filter((c) => !n || c.name === n), name || null);
  }

  names() {
    return this.page.evaluate(() => window.__bridge.calls.map((c) => c.name).filter((n) => n !== 'debug_log'));
  }

  logs() {
    return this.page.evaluate(() => window.__bridge.calls.filter((c) => c.name === 'debug_log').map((c) => c.args.msg));
  }

  clearCalls() {
    return this.page.evaluate(() => {
      window.__bridge.calls.length = 0;
    });
  }

  async push(event, payload) {
    await this.page.evaluate(([e, p]) => window.__bridge.push(e, p), [event, payload]);
    await settle(this.page);
  }

  async pushState(state) {
    await this.page.evaluate((s) => {
      window.__bridge.setState(s);
      window.__bridge.pushState();
    }, state);
    await settle(this.page);
  }

  fail(name, text) {
    return this.page.evaluate(([n, t]) => {
      window.__bridge.fail[n] = t;
    }, [name, text]);
  }

  unfail(name) {
    return this.page.evaluate((n) => {
      delete window.__bridge.fail[n];
    }, name);
  }

  db() {
    return this.page.evaluate(() => window.__bridge.db);
  }

  text(selector) {
    return this.page.locator(selector).innerText();
  }

  visible(selector) {
    return this.page.locator(selector).isVisible();
  }

  async click(selector) {
    await this.page.locator(selector).click();
    await settle(this.page);
  }

  settle() {
    return settle(this.page);
  }

  toastText() {
    return this.page.evaluate(() => {
      const t = document.getElementById('toast');
      return t.classList.contains('show') ? t.textContent : null;
    });
  }

  cspViolations() {
    return this.page.evaluate(() => window.__cspViolations || []);
  }

  // Answers the next confirmation (the page's own box); gives back its text.
  async confirmNext(accept) {
    await this.page.locator('#ask').waitFor({ state: 'visible' });
    const msg = await this.page.locator('#ask-text').textContent();
    await this.page.locator(accept ? '#ask-ok' : '#ask-cancel').click();
    return msg;
  }

  async shot(name) {
    const file = path.join(artifactsDir(), name + '.png');
    await this.page.screenshot({ path: file });
    return file;
  }

  close() {
    return this.context.close();
  }
}

// One browser for the tests of a file: started before the first, stopped
// after the last.
function harnessForFile(options) {
  const { before, after } = require('node:test');
  const h = new Harness(options);
  before(() => h.start());
  after(() => h.stop());
  return h;
}

module.exports = { Harness, harnessForFile, settle, artifactsDir, WEB_ROOT, BROWSER_ARGS, CHROMIUM };
