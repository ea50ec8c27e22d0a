'use strict';
// 팔리모 UI page. The native side owns every piece of application state and
// pushes it here; these scripts only draw it and turn clicks into commands.
// Everything that comes from the native side (and so from third-party sites)
// is set as text, never as markup.
//
// The page is plain scripts sharing one global scope, loaded in order at the
// end of index.html: this core (bridge, state, helpers), one script per view,
// and main.js, which starts it all.

// ---------------------------------------------------------------------------
// Addresses of the services we open. The portal blocks thumbnails requested
// with a referrer, so every image goes out with referrerPolicy "no-referrer".

const PORTAL_HOME = 'https://m.naver.com/';
const LOGIN_URL = 'https://nid.naver.com/nidlogin.login?mode=form&url=' + encodeURIComponent(PORTAL_HOME);
const HOME_URL = 'https://m.cafe.naver.com/';
const CAFE_HOST = 'cafe.naver.com';
const CAFE_SECTION_HOST = 'section.cafe.naver.com';
const BLOG_HOST = 'blog.naver.com';

// ---------------------------------------------------------------------------
// Page state. Nothing of it is stored anywhere: after a restart it all comes
// back from the native side.

const ui = {
  // The browser chrome as last pushed: tabs, the active tab, the overlay.
  browser: { tabs: [], active: 0, overlay: 'launcher' },
  catalog: { communities: [], categories: [] },
  category: '전체',
  tabQuery: '',
  // The feed home: which view shows, which rail section, which room.
  view: 'list',
  section: 'cafe',
  roomCid: null,
  roomSub: null,
  roomSrc: 'cafe',
  showHidden: false,
  // Settings and the user's choices, as the native side last answered.
  muted: false,
  // Optimistic until the start sequence answers, so that a logged-in user
  // with channels never sees the login or channel screen flash up.
  onboarded: true,
  channels: ['cafe', 'blog'],
  subs: [],
  autostart: false,
  osToast: false,
  notifSize: 'simple',
  // The channels view: where it was opened from, what is ticked, and what
  // waits for the login to finish.
  channelsFrom: 'onboard',
  chosenChannels: new Set(),
  pendingChannels: null,
  toastTimer: 0,
  // The open confirmation's answer, while one shows.
  asking: null,
};

const bridge = window.__PALLIMO__;
const SVGNS = 'http://www.w3.org/2000/svg';
const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------------------
// Small helpers

function call(name, args) {
  return bridge.invoke(name, args || {});
}

function str(v) {
  return typeof v === 'string' ? v : '';
}

function num(v) {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

function arr(v) {
  return Array.isArray(v) ? v : [];
}

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = text;
  return e;
}

function icon(name, cls) {
  const s = document.createElementNS(SVGNS, 'svg');
  s.setAttribute('class', cls ? 'ic ' + cls : 'ic');
  s.setAttribute('aria-hidden', 'true');
  const u = document.createElementNS(SVGNS, 'use');
  u.setAttribute('href', '#i-' + name);
  s.append(u);
  return s;
}

// First user-perceived code point: a name that starts with an emoji must not
// be cut in the middle of a surrogate pair.
function firstChar(s) {
  const it = s[Symbol.iterator]().next();
  return it.done ? '' : it.value;
}

function cutChars(s, n) {
  return Array.from(s).slice(0, n).join('');
}

// Builds "text <b>bold</b> text" runs from ['plain', ['bold'], 'plain', ...].
function rich(target, parts) {
  target.replaceChildren();
  for (const p of parts) {
    if (Array.isArray(p)) target.append(el('b', null, p[0]));
    else target.append(document.createTextNode(p));
  }
}

// What a failure says: the page bridge rejects with the failure's text, a
// fault in a script throws an Error. Null when it carries no text.
function failureMessage(e) {
  if (typeof e === 'string') return e;
  if (e && typeof e.message === 'string') return e.message;
  return null;
}

function badgeText(n) {
  if (!(n > 0)) return '';
  return n > 99 ? '99+' : String(n);
}

function noRef(img) {
  img.referrerPolicy = 'no-referrer';
  return img;
}

function setHidden(e, hidden) {
  e.hidden = !!hidden;
}

// A list takes one click listener on its container, not one per item: the
// item is the nearest element around the click that matches `selector`, and
// what it stands for is kept with it here.
const itemRecords = new WeakMap();

function withRecord(node, record) {
  itemRecords.set(node, record);
  return node;
}

// handler(item, event, record) for a click inside `box` on an item.
function onItemClick(box, selector, handler) {
  box.addEventListener('click', (e) => {
    const item = e.target.closest(selector);
    if (item && box.contains(item)) handler(item, e, itemRecords.get(item));
  });
}

// The one way a failure of something the user did reaches them: `work`
// runs at once, and what it throws, or the rejection of what it gives
// back, shows in the page toast. The promise settles when the work is done,
// failed or not, and never rejects: it may be left unawaited.
async function attempt(work) {
  try {
    await work();
  } catch (e) {
    showError(e);
  }
}

// Runs the action `name` of a table of actions.
function runAction(actions, name) {
  if (!Object.hasOwn(actions, name)) return Promise.resolve();
  return attempt(actions[name]);
}

// ---------------------------------------------------------------------------
// Shared page functions

function toast(message) {
  const t = $('toast');
  t.textContent = message;
  t.classList.add('show');
  clearTimeout(ui.toastTimer);
  ui.toastTimer = setTimeout(() => t.classList.remove('show'), 2200);
}

// A failure of something the user did, shown to them.
function showError(failure) {
  // An empty failure text would show as an empty pill: say something instead.
  toast(failureMessage(failure) || '문제가 발생했습니다');
}

// The program's own confirmation: titled 팔리모, "확인" and "취소", Escape
// cancels. The engine's box would be titled with the page's address and
// speak the system's language. Resolves true when confirmed.
function ask(message) {
  const box = $('ask');
  if (ui.asking) ui.asking(false);
  $('ask-text').textContent = message;
  box.hidden = false;
  $('ask-ok').focus();
  return new Promise((resolve) => {
    ui.asking = (yes) => {
      ui.asking = null;
      box.hidden = true;
      resolve(yes);
    };
  });
}

function bindAsk() {
  $('ask-ok').addEventListener('click', () => ui.asking && ui.asking(true));
  $('ask-cancel').addEventListener('click', () => ui.asking && ui.asking(false));
  document.addEventListener('keydown', (e) => {
    if (!ui.asking || e.key !== 'Escape') return;
    e.preventDefault();
    ui.asking(false);
  });
}

function log(line) {
  try {
    call('debug_log', { msg: line }).catch(() => {});
  } catch {
    // the log is best effort
  }
}

// A failure the user has no part in, written to the log: "what 실패: text".
function logFailure(what) {
  return (e) => {
    const m = failureMessage(e);
    log(what + ' 실패: ' + (m === null ? String(e) : m));
  };
}

function askOverlay(kind) {
  return attempt(() => call('set_overlay', { kind }));
}

// Not awaited: the new tab shows itself, and a failure is shown as a toast.
function openTab(url) {
  return attempt(() => call('tab_new', { url }));
}

function openExternal(url) {
  return attempt(() => call('open_external', { url }));
}

async function makeShortcut() {
  await call('create_shortcut');
  toast('바탕화면에 바로가기를 만들었습니다');
}

// ---------------------------------------------------------------------------
// Time labels, in the machine's local time

function sameDay(a, b) {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

function dayOf(ts) {
  const d = new Date(ts * 1000);
  const now = new Date();
  if (sameDay(d, now)) return '오늘';
  if (sameDay(d, new Date(now.getTime() - 86400000))) return '어제';
  return (d.getMonth() + 1) + '월 ' + d.getDate() + '일';
}

function hhmm(ts) {
  const d = new Date(ts * 1000);
  const h = d.getHours();
  const m = d.getMinutes();
  return (h < 12 ? '오전' : '오후') + ' ' + (h % 12 === 0 ? 12 : h % 12) + ':' + (m < 10 ? '0' : '') + m;
}

function when(ts) {
  if (!ts) return '';
  return sameDay(new Date(ts * 1000), new Date()) ? hhmm(ts) : dayOf(ts);
}
