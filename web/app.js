'use strict';
// 팔리모 UI page. The native side owns every piece of application state and
// pushes it here; this script only draws it and turns clicks into commands.
// Everything that comes from the native side (and so from third-party sites)
// is set as text, never as markup.

// ---------------------------------------------------------------------------
// Addresses of the services we open. The portal blocks thumbnails requested
// with a referrer, so every image goes out with referrerPolicy "no-referrer".

const PORTAL_HOME = 'https://m.naver.com/';
const LOGIN_URL = 'https://nid.naver.com/nidlogin.login?mode=form&url=' + encodeURIComponent(PORTAL_HOME);
const HOME_URL = 'https://m.cafe.naver.com/';
const CAFE_HOST = 'cafe.naver.com';
const CAFE_SECTION_HOST = 'section.cafe.naver.com';
const BLOG_HOST = 'blog.naver.com';

const SITE_HOSTS = [
  ['navercafe', CAFE_HOST],
  ['dcinside', 'dcinside.com'],
  ['theqoo', 'theqoo.net'],
  ['fmkorea', 'fmkorea.com'],
  ['ppomppu', 'ppomppu.co.kr'],
];

const TAB_NAME = { cafe: '카페', blog: '블로그' };

const KIND_LABEL = {
  Board: '게시판', Keyword: '키워드', Member: '멤버', Mine: '내 활동', Blog: '이웃새글',
};
const KIND_CLS = {
  Board: 'board', Keyword: 'keyword', Member: 'member', Mine: 'mine', Blog: 'blog',
};

const CHANNELS = [
  { id: 'cafe', name: '네이버 카페', desc: '게시판·키워드·멤버 구독의 새 글', icon: 'cafe' },
  { id: 'blog', name: '네이버 블로그 이웃', desc: '이웃이 올린 새 글 (많이 올 수 있어요)', icon: 'blog' },
];
const CHANNELS_SOON = [
  { id: 'fmkorea', name: '에펨코리아 베스트', desc: '실시간 인기글 (로그인 불필요)' },
  { id: 'theqoo', name: '더쿠 hot', desc: '실시간 인기글 (로그인 불필요)' },
];

const SITE_NAME = {
  navercafe: '네이버 카페', dcinside: '디시인사이드', theqoo: '더쿠', fmkorea: '에펨코리아', ppomppu: '뽐뿌',
};

// Query keys that only say where the visitor came from or which page of the
// list is showing: two addresses of one board must give one subscription id.
const DROP_KEYS = new Set(['page', 't', '_rk', '_dcpr', 'search_pos', 'app', 'utm_source', 'utm_medium', 'fbclid']);

// ---------------------------------------------------------------------------
// Page state. Nothing of it is stored anywhere: after a restart it all comes
// back from the native side.

let S = { tabs: [], active: 0, overlay: 'launcher' };
let COM = { communities: [], categories: [] };
let cat = '전체';
let tabQuery = '';
let view = 'list';
let roomCid = null;
let curSub = null;
let roomSrc = 'cafe';
let tab = 'cafe';
let showHidden = false;
let muted = false;
// Optimistic until the start sequence answers, so that a logged-in user with
// channels never sees the login or channel screen flash up.
let onboarded = true;
let channels = ['cafe', 'blog'];
let subs = [];
let pendingChannels = null;
let channelsFrom = 'onboard';
let chSel = new Set();
let autoOn = false;
let osToast = false;
let notifSize = 'simple';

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

function failText(e) {
  if (typeof e === 'string') return e;
  if (e && typeof e.message === 'string') return e.message;
  return String(e);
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

// ---------------------------------------------------------------------------
// Shared page functions

let toastTimer = 0;

function toast(message) {
  const t = $('toast');
  t.textContent = message;
  t.classList.add('show');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => t.classList.remove('show'), 2200);
}

function showError(failure) {
  // An empty failure text would show as an empty pill: say something instead.
  if (typeof failure === 'string' && failure !== '') toast(failure);
  else if (failure && typeof failure.message === 'string' && failure.message !== '') toast(failure.message);
  else toast('문제가 발생했습니다');
}

function log(line) {
  try {
    call('debug_log', { msg: line }).catch(() => {});
  } catch (e) {
    // the log is best effort
  }
}

function askOverlay(kind) {
  return call('set_overlay', { kind }).catch(showError);
}

function activeTab() {
  return S.tabs.find((t) => t.id === S.active) || null;
}

// A pushed state is used as it comes, but a malformed one must not take the
// whole page down with it.
function readState(p) {
  const o = p && typeof p === 'object' ? p : {};
  return {
    tabs: arr(o.tabs).filter((t) => t && typeof t === 'object'),
    active: num(o.active),
    overlay: str(o.overlay),
  };
}

// ---------------------------------------------------------------------------
// Browser chrome: top bar and the three overlay panes

function render() {
  const feed = S.overlay === 'feed';
  document.body.classList.toggle('feed', feed);
  if (feed) return renderFeed();

  const at = activeTab();
  const url = $('url');
  // Never overwrite what the user is typing.
  if (document.activeElement !== url) url.value = at ? str(at.url) : '';
  $('omni-lock').classList.toggle('off', !(at && str(at.url).startsWith('https://')));
  $('tabnum').textContent = String(S.tabs.length);
  $('tabs-count').textContent = String(S.tabs.length);
  $('desk-state').textContent = at && at.mode === 'pc' ? '켜짐' : '';

  document.body.classList.toggle('has-overlay', !!S.overlay && S.overlay !== 'none');
  for (const k of ['tabs', 'menu', 'launcher']) $('pane-' + k).classList.toggle('on', S.overlay === k);
  setHidden($('launcher-close'), S.tabs.length === 0);

  if (S.overlay === 'tabs') renderTabs();
  else if (S.overlay === 'launcher') renderLauncher();
  return undefined;
}

function renderTabs() {
  const q = tabQuery.trim().toLowerCase();
  const grid = $('tab-grid');
  const frag = document.createDocumentFragment();
  let n = 0;
  for (const t of S.tabs) {
    const title = str(t.title);
    const url = str(t.url);
    if (q && !(title + ' ' + url).toLowerCase().includes(q)) continue;
    n++;
    const card = el('div', t.id === S.active ? 'tcard on' : 'tcard');
    const head = el('div', 'thead');
    const fav = el('span', 'fav');
    if (str(t.favicon)) {
      const img = noRef(el('img'));
      img.alt = '';
      img.addEventListener('error', () => img.removeAttribute('src'));
      img.src = t.favicon;
      fav.append(img);
    }
    const close = el('button', 'tclose');
    close.title = '탭 닫기';
    close.append(icon('x'));
    close.addEventListener('click', (e) => {
      e.stopPropagation();
      call('tab_close', { id: t.id }).catch(showError);
    });
    head.append(fav, el('span', 'ttitle', title || url), close);
    card.append(head, el('div', 'tbody', url));
    card.addEventListener('click', () => call('tab_activate', { id: t.id }).catch(showError));
    frag.append(card);
  }
  grid.replaceChildren(frag);
  setHidden($('tabs-empty'), n !== 0);
}

function hostOf(url) {
  try {
    return new URL(url).host;
  } catch (e) {
    return url;
  }
}

function renderLauncher() {
  const pills = document.createDocumentFragment();
  for (const c of arr(COM.categories)) {
    const p = el('button', c === cat ? 'pill on' : 'pill', str(c));
    p.addEventListener('click', () => {
      cat = c;
      renderLauncher();
    });
    pills.append(p);
  }
  $('cats').replaceChildren(pills);

  const list = document.createDocumentFragment();
  for (const c of arr(COM.communities)) {
    if (cat !== '전체' && c.category !== cat) continue;
    const b = el('button', 'com');
    b.append(el('span', 'com-name', str(c.name)), el('span', 'com-host', hostOf(str(c.url))));
    b.addEventListener('click', () => call('tab_new', { url: str(c.url) }).catch(showError));
    list.append(b);
  }
  $('com-list').replaceChildren(list);
}

async function act(name) {
  try {
    switch (name) {
      case 'back':
        await call('nav_back');
        await askOverlay('none');
        break;
      case 'forward':
        await call('nav_forward');
        await askOverlay('none');
        break;
      case 'reload':
        await call('nav_reload');
        await askOverlay('none');
        break;
      case 'newtab':
      case 'home':
        await askOverlay('launcher');
        break;
      case 'desktop':
        // The menu stays open; "켜짐" follows with the next state push.
        await call('toggle_desktop');
        break;
      case 'shortcut':
        await call('create_shortcut');
        toast('바탕화면에 바로가기를 만들었습니다');
        await askOverlay('none');
        break;
      default:
        break;
    }
  } catch (e) {
    showError(e);
  }
}

function bindChrome() {
  $('tb-back').addEventListener('click', () => call('nav_back').catch(showError));
  $('tb-home').addEventListener('click', () => askOverlay('feed'));
  $('tb-new').addEventListener('click', () => askOverlay('launcher'));
  $('tb-tabs').addEventListener('click', () => askOverlay(S.overlay === 'tabs' ? 'none' : 'tabs'));
  $('tb-menu').addEventListener('click', () => askOverlay(S.overlay === 'menu' ? 'none' : 'menu'));

  const url = $('url');
  let justFocused = false;
  url.addEventListener('focus', () => {
    url.select();
    justFocused = true;
  });
  // The mouse-up of the click that focused the field would drop the selection.
  url.addEventListener('mouseup', (e) => {
    if (justFocused) e.preventDefault();
    justFocused = false;
  });
  url.addEventListener('keydown', (e) => {
    // Enter that ends a Hangul composition only commits the syllable.
    if (e.isComposing || e.keyCode === 229) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      const text = url.value.trim();
      if (text) call('navigate', { url: text }).catch(showError);
      url.blur();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      const at = activeTab();
      url.value = at ? str(at.url) : '';
      url.blur();
    }
  });

  $('tabs-new').addEventListener('click', () => askOverlay('launcher'));
  $('tabs-close').addEventListener('click', () => askOverlay('none'));
  $('tab-search').addEventListener('input', (e) => {
    tabQuery = e.target.value;
    renderTabs();
  });
  $('launcher-close').addEventListener('click', () => askOverlay('none'));
  for (const b of document.querySelectorAll('#pane-menu [data-act]')) {
    b.addEventListener('click', () => act(b.dataset.act));
  }
}

// ---------------------------------------------------------------------------
// Feed home

function sectionOf(r) {
  return r.src === 'blog' ? 'blog' : 'cafe';
}

function inTab(r) {
  return r.src !== 'sub' && sectionOf(r) === tab;
}

function fixTab() {
  if (channels.length && !channels.includes(tab)) tab = channels[0];
}

function firstScreen() {
  const nothing = channels.length === 0 && subs.length === 0;
  const listish = view === 'list' || view === 'room';
  if (nothing && listish) view = 'channels';
  else if (!onboarded && (channels.includes('cafe') || channels.includes('blog')) && listish) view = 'login';
}

async function renderFeed() {
  firstScreen();
  const feed = $('feed');
  // A drawing of the view that already shows keeps what is being typed into
  // the add-board and channel forms; only opening a view starts it afresh.
  const opening = feed.className !== view;
  feed.className = view;
  paintRail();
  markRail();
  $('side-title').textContent = channels.length ? TAB_NAME[tab] || '' : '게시판';

  if (view === 'login') return;
  if (view === 'channels') {
    renderChannels(opening);
    return;
  }
  if (view === 'add') {
    renderAddBoard(opening);
    return;
  }
  await renderRooms();
  if (view === 'room') await renderRoom();
  else if (view === 'saved' || view === 'trash') await renderColl();
  else if (view === 'set') await renderSettings();
}

function markRail() {
  for (const b of document.querySelectorAll('#rail .rail-btn')) b.classList.remove('on');
  const marks = { saved: 'rb-saved', trash: 'rb-trash', set: 'rb-set', add: 'rb-add' };
  if (marks[view]) $(marks[view]).classList.add('on');
  else if (view === 'room' && curSub) {
    // the subscription's own button was marked by paintRail
  } else {
    const b = document.querySelector('#rail [data-sec="' + tab + '"]');
    if (b) b.classList.add('on');
  }
  const subBtn = document.querySelector('#rail-subs .rail-btn.mark');
  if (subBtn) subBtn.classList.add('on');
}

function paintRail() {
  for (const b of document.querySelectorAll('#rail [data-sec]')) {
    setHidden(b, !channels.includes(b.dataset.sec));
  }
  fixTab();
  const frag = document.createDocumentFragment();
  for (const s of subs) {
    const name = str(s.name);
    const b = el('button', 'rail-btn rail-sub');
    if (view === 'room' && curSub && curSub.id === s.id) b.classList.add('mark');
    b.title = name;
    const t = name.trim();
    b.append(el('span', 'sav', name === '' ? '?' : t === '' ? '#' : firstChar(t)), el('span', 'lb', cutChars(name, 4)));
    b.addEventListener('click', () => openSub(s));
    frag.append(b);
  }
  $('rail-subs').replaceChildren(frag);
}

function openSection(sec) {
  tab = sec;
  showHidden = false;
  roomCid = null;
  view = 'list';
  renderFeed();
}

function setRailBadge(sec, n) {
  const b = $('badge-' + sec);
  b.textContent = badgeText(n);
  setHidden(b, !(n > 0));
}

async function renderRooms() {
  let all = [];
  let hid = [];
  try {
    all = arr(await call('feed_rooms', { hidden: false }));
    hid = arr(await call('feed_rooms', { hidden: true }));
  } catch (e) {
    showError(e);
  }

  const badge = { cafe: 0, blog: 0 };
  let tabUnread = 0;
  for (const r of all) {
    const u = num(r.unread);
    badge[sectionOf(r)] += u;
    if (inTab(r)) tabUnread += u;
  }
  setRailBadge('cafe', badge.cafe);
  setRailBadge('blog', badge.blog);
  setHidden($('read-all'), !(tabUnread > 0));

  const byCid = new Map();
  for (const r of all) if (!byCid.has(r.cid)) byCid.set(r.cid, r);
  const mine = channels.includes(tab);
  const vis = mine ? all.filter(inTab) : [];
  const hidRooms = mine ? hid.filter(inTab) : [];

  const frag = document.createDocumentFragment();
  for (const s of subs) frag.append(subRoomRow(s, byCid.get('sub:' + s.id) || null));
  for (const r of vis) frag.append(roomRow(r, false));
  if (showHidden) for (const r of hidRooms) frag.append(roomRow(r, true));
  $('rooms').replaceChildren(frag);

  const empty = $('rooms-empty');
  const none = subs.length === 0 && vis.length === 0 && hidRooms.length === 0;
  setHidden(empty, !none);
  if (none) {
    if (channels.length === 0) {
      rich(empty, ['아직 감시 중인 게시판이 없습니다.\n\n왼쪽 ', ['+ 추가'], ' 로 더쿠·디시·펨코 같은\n커뮤니티 게시판 주소를 넣어 보세요.']);
    } else if (tab === 'blog') {
      rich(empty, ['아직 받은 이웃 새 글이 없습니다.\n\n네이버 블로그에서 ', ['이웃'], '을 맺으면\n이웃이 글을 올릴 때마다 여기로 옵니다.']);
    } else {
      rich(empty, ['아직 받은 새 글이 없습니다.\n\n네이버 카페에서 ', ['게시판·키워드·멤버'], '를 구독하면\n새 글이 올라올 때마다 여기로 옵니다.']);
    }
  }

  const toggle = $('hidden-toggle');
  setHidden(toggle, hidRooms.length === 0);
  toggle.textContent = showHidden ? '숨긴 목록 닫기' : '숨긴 ' + (TAB_NAME[tab] || '') + ' ' + hidRooms.length + '개 보기';
}

function rowRight(ts, unread) {
  const right = el('div', 'rt');
  right.append(el('span', 'tm', ts ? when(ts) : ''));
  const b = el('span', 'bd', badgeText(unread));
  if (!(unread > 0)) b.hidden = true;
  right.append(b);
  return right;
}

function subRoomRow(s, room) {
  const name = str(s.name);
  const row = el('div', 'row sub');
  if (view === 'room' && curSub && curSub.id === s.id) row.classList.add('on');
  const t = name.trim();
  const av = el('div', 'av', name === '' ? '#' : firstChar(t));
  const mid = el('div', 'mid');
  const nm = el('div', 'nm');
  nm.append(el('span', 'nm-t', name), el('span', 'tag', '게시판'));
  mid.append(nm, el('div', 'pv', room ? str(room.preview) : '감시 준비됨 · 새 글을 기다리는 중'));
  row.append(av, mid, rowRight(room ? num(room.ts) : 0, room ? num(room.unread) : 0));
  row.addEventListener('click', () => openSub(s));
  return row;
}

function avatar(name) {
  const rest = name.replace(/^\[[^\]]*\]\s*/, '').trim();
  return firstChar(rest) || '?';
}

function roomRow(r, hidden) {
  const name = str(r.name);
  const cid = str(r.cid);
  const row = el('div', hidden ? 'row hid' : 'row');
  if (view === 'room' && !curSub && cid === roomCid) row.classList.add('on');
  const av = el('div', 'av', avatar(name));
  if (str(r.img)) {
    const img = noRef(el('img'));
    img.alt = '';
    img.addEventListener('load', () => av.classList.add('pic'));
    img.addEventListener('error', () => img.remove());
    img.src = r.img;
    av.append(img);
  }
  const mid = el('div', 'mid');
  mid.append(el('div', 'nm', name), el('div', 'pv', hidden ? '소식 안 받는 중' : str(r.preview)));
  row.append(av, mid);
  if (!hidden) row.append(rowRight(num(r.ts), num(r.unread)));
  const btn = el('button', 'row-btn', hidden ? '되돌리기' : '소식 끊기');
  btn.addEventListener('click', async (e) => {
    e.stopPropagation();
    if (!hidden && !confirm("'" + name + "' 소식을 더 이상 받지 않습니다.\n목록에서도 빠집니다. 계속할까요?")) return;
    try {
      await call('feed_hide', { cid, on: !hidden });
      toast(hidden ? "'" + name + "' 소식을 다시 받습니다" : "'" + name + "' 소식을 끊었습니다");
      await renderRooms();
    } catch (err) {
      showError(err);
    }
  });
  row.append(btn);
  if (!hidden) row.addEventListener('click', () => openRoom(r));
  return row;
}

async function openRoom(r) {
  curSub = null;
  roomCid = str(r.cid);
  roomSrc = str(r.src) || 'cafe';
  view = 'room';
  $('room-name').textContent = str(r.name);
  $('room-open').textContent = roomSrc === 'blog' ? '블로그 열기' : '카페 열기';
  await renderFeed();
  try {
    await call('feed_read', { cid: roomCid });
  } catch (e) {
    showError(e);
  }
  await renderRooms();
}

function openSub(s) {
  curSub = s;
  roomCid = 'sub:' + s.id;
  roomSrc = str(s.site);
  view = 'room';
  $('room-name').textContent = str(s.name);
  $('room-open').textContent = '게시판 열기';
  return renderFeed();
}

function modeText(s) {
  switch (s.mode) {
    case 'all': return '전체 새 글';
    case 'keyword': return '키워드 "' + str(s.keyword) + '"';
    case 'author': return '작성자 "' + str(s.author) + '"';
    case 'popular': return '인기 글';
    default: return '';
  }
}

async function renderRoom() {
  $('room-stop').textContent = curSub ? '감시 그만' : '소식 끊기';
  let items = [];
  try {
    items = arr(await call('feed_items', { cid: roomCid || '' }));
  } catch (e) {
    showError(e);
  }
  const box = $('msgs');
  if (items.length === 0) {
    const empty = el('div', 'room-empty');
    if (curSub) {
      empty.append(el('b', null, '감시를 시작했어요'),
        el('span', null, str(curSub.name) + ' · ' + modeText(curSub) + '\n새 글이 올라오면 여기에 알림으로 쌓입니다.'));
    } else {
      empty.append(el('b', null, '표시할 글이 없습니다'),
        el('span', null, '새 글이 오면 여기에 채팅처럼 쌓입니다. (보관: 최근 500건 · 30일)'));
    }
    box.replaceChildren(empty);
    olderPosts.delete(box);
    return;
  }
  const cid = roomCid;
  paintMsgs(box, items, (it) => [
    it.saved
      ? { icon: 'star', tip: '즐겨찾기 해제', on: true, run: () => saveItem(cid, it.id, false) }
      : { icon: 'star', tip: '즐겨찾기', on: false, run: () => saveItem(cid, it.id, true) },
    { icon: 'trash', tip: '삭제함으로', run: () => delItem(cid, it.id, true) },
  ], false);
}

// A room keeps up to 500 posts. The newest are drawn at once and the older
// ones a page at a time as the user scrolls up, so that a long room is on
// screen as soon as its posts arrive.
const MSG_PAGE = 30;
// What is still to be drawn above the posts on screen, per posts area.
const olderPosts = new WeakMap();

function paintMsgs(box, items, actions, withRoom) {
  const posts = items.filter((it) => it && typeof it === 'object');
  const start = Math.max(0, posts.length - MSG_PAGE);
  box.replaceChildren(msgRun(posts, start, posts.length, actions, withRoom));
  olderPosts.set(box, { posts, start, actions, withRoom });
  box.scrollTop = box.scrollHeight;
  fillMsgs(box);
}

// The posts from..to-1 with their day separators: one before the first of
// them, and one before every post whose day differs from the one before it.
function msgRun(posts, from, to, actions, withRoom) {
  const frag = document.createDocumentFragment();
  let lastDay = null;
  for (let i = from; i < to; i++) {
    const it = posts[i];
    const day = dayOf(num(it.ts));
    if (day !== lastDay) {
      const sep = el('div', 'day');
      sep.append(el('span', null, day));
      frag.append(sep);
      lastDay = day;
    }
    frag.append(msgRow(it, actions(it), withRoom));
  }
  return frag;
}

// Draws the next older page above what is on screen, keeping the posts the
// user is looking at where they are. At the seam, the separator over the
// first post on screen goes when the post before it is of the same day.
function drawOlder(box) {
  const older = olderPosts.get(box);
  if (!older || older.start === 0) return;
  const from = Math.max(0, older.start - MSG_PAGE);
  const { posts, start } = older;
  const fromBottom = box.scrollHeight - box.scrollTop;
  const seam = box.firstElementChild;
  if (seam && seam.classList.contains('day') && dayOf(num(posts[start].ts)) === dayOf(num(posts[start - 1].ts))) {
    seam.remove();
  }
  box.prepend(msgRun(posts, from, start, older.actions, older.withRoom));
  older.start = from;
  box.scrollTop = box.scrollHeight - fromBottom;
}

// Older pages until the area can scroll (or holds every post), so that
// there is always something to scroll up to.
function fillMsgs(box) {
  while (box.clientHeight > 0 && box.scrollHeight <= box.clientHeight && (olderPosts.get(box) || {}).start > 0) {
    drawOlder(box);
  }
}

function onMsgsScroll(box) {
  // Within a screen of the top: the next page is ready before it is needed.
  if (box.scrollTop < box.clientHeight) drawOlder(box);
}

function msgRow(it, actions, withRoom) {
  const row = el('div', 'msg');
  const bubble = el('div', it.read === false ? 'bubble unread' : 'bubble');
  if (withRoom) bubble.append(el('div', 'from', str(it.room)));
  const kind = str(it.kind);
  bubble.append(el('span', 'chip ' + (KIND_CLS[kind] || 'etc'), KIND_LABEL[kind] || '새 글'));
  bubble.append(el('div', 'ttl', str(it.title)));
  if (str(it.body)) bubble.append(el('div', 'bdy', it.body));
  if (str(it.img)) {
    const img = noRef(el('img', 'pic'));
    img.alt = '';
    img.loading = 'lazy';
    img.addEventListener('error', () => img.remove());
    img.src = it.img;
    bubble.append(img);
  }
  bubble.addEventListener('click', () => call('open_external', { url: str(it.url) }).catch(showError));
  const side = el('div', 'side');
  if (actions.length) {
    const acts = el('div', 'acts');
    for (const a of actions) {
      const b = el('button', a.on ? 'act on' : 'act');
      b.title = a.tip;
      b.append(icon(a.icon));
      b.addEventListener('click', (e) => {
        e.stopPropagation();
        a.run();
      });
      acts.append(b);
    }
    side.append(acts);
  }
  side.append(el('span', 'tm', hhmm(num(it.ts))));
  row.append(bubble, side);
  return row;
}

async function saveItem(cid, id, on) {
  try {
    await call('feed_save', { cid, id, on });
    toast(on ? '⭐ 즐겨찾기에 담았어요' : '즐겨찾기에서 뺐어요');
    await rerenderCurrent();
  } catch (e) {
    showError(e);
  }
}

async function delItem(cid, id, on) {
  try {
    await call('feed_delete', { cid, id, on });
    toast(on ? '삭제함으로 옮겼어요' : '되돌렸어요');
    await rerenderCurrent();
  } catch (e) {
    showError(e);
  }
}

async function rerenderCurrent() {
  await renderRooms();
  if (view === 'room') await renderRoom();
  else if (view === 'saved' || view === 'trash') await renderColl();
}

async function renderColl() {
  const saved = view === 'saved';
  $('coll-title').textContent = saved ? '⭐ 즐겨찾기' : '🗑 삭제함';
  setHidden($('coll-clear'), saved);
  let rows = [];
  try {
    rows = arr(await call(saved ? 'feed_saved' : 'feed_trash'));
  } catch (e) {
    showError(e);
  }
  const box = $('coll-msgs');
  const none = $('coll-none');
  if (rows.length === 0) {
    box.replaceChildren();
    olderPosts.delete(box);
    none.textContent = saved
      ? '아직 즐겨찾기한 글이 없습니다. 글에 마우스를 올려 ⭐ 를 누르면 여기에 모입니다.'
      : '삭제함이 비어 있습니다.';
    none.hidden = false;
    return;
  }
  none.hidden = true;
  paintMsgs(box, rows, (it) => (saved
    ? [
      { icon: 'star', tip: '즐겨찾기 해제', on: true, run: () => saveItem(str(it.cid), it.id, false) },
      { icon: 'trash', tip: '삭제함으로', run: () => delItem(str(it.cid), it.id, true) },
    ]
    : [{ icon: 'restore', tip: '되돌리기', run: () => delItem(str(it.cid), it.id, false) }]), true);
}

async function emptyTrash() {
  if (!confirm('삭제함을 비우면 여기 있는 글들이 영구히 사라집니다.\n(원본 카페 글에는 영향 없어요.) 계속할까요?')) return;
  try {
    await call('feed_trash_empty');
    toast('삭제함을 비웠습니다');
    await renderFeed();
  } catch (e) {
    showError(e);
  }
}

async function roomStop() {
  const name = $('room-name').textContent;
  try {
    if (curSub) {
      if (!confirm("'" + name + "' 게시판 감시를 그만둡니다. 계속할까요?")) return;
      const id = curSub.id;
      subs = arr(await call('subs', { set: subs.filter((s) => s.id !== id) }));
      curSub = null;
      roomCid = null;
      view = 'list';
      await renderFeed();
      toast("'" + name + "' 감시를 그만뒀어요");
    } else {
      if (!confirm("'" + name + "' 소식을 더 이상 받지 않습니다.\n목록에서도 빠집니다. 계속할까요?")) return;
      await call('feed_hide', { cid: roomCid || '', on: true });
      roomCid = null;
      view = 'list';
      await renderFeed();
      toast("'" + name + "' 소식을 끊었습니다");
    }
  } catch (e) {
    showError(e);
  }
}

function roomOpenUrl() {
  if (curSub) return str(curSub.url);
  if (roomSrc === 'blog') return 'https://' + BLOG_HOST + '/' + (roomCid || '').replace(/^blog:/, '');
  if (roomCid && roomCid !== '__mine__') return 'https://' + CAFE_HOST + '/' + roomCid;
  return 'https://' + CAFE_SECTION_HOST + '/';
}

async function toggleMute() {
  try {
    muted = (await call('feed_mute', { on: !muted })) === true;
    paintMute();
    toast(muted ? '알림을 껐습니다 (새 글은 계속 쌓입니다)' : '알림을 켰습니다');
  } catch (e) {
    showError(e);
  }
}

function paintMute() {
  const b = $('rb-bell');
  b.classList.toggle('off', muted);
  b.title = muted ? '알림 켜기' : '알림 끄기';
}

function paintProfile() {
  $('pp-status').classList.toggle('ok', onboarded);
  $('pp-status-text').textContent = onboarded ? '로그인됨' : '로그인이 필요해요';
  $('pp-account').textContent = onboarded ? '로그아웃 (계정 변경)' : '네이버 아이디로 로그인';
}

function closeProfile() {
  $('profile-pop').classList.remove('open');
}

async function logout() {
  if (!confirm('로그아웃하면 저장된 네이버 로그인이 해제됩니다.\n다른 아이디로 다시 로그인할 수 있어요. 계속할까요?')) return;
  try {
    await call('naver_logout');
    onboarded = false;
    view = 'login';
    await renderFeed();
    toast('로그아웃했습니다. 다시 로그인해 주세요');
  } catch (e) {
    showError(e);
  }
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

// ---------------------------------------------------------------------------
// Channels view

function renderChannels(reset) {
  const settings = channelsFrom === 'settings';
  $('ch-title').textContent = settings ? '받을 채널 선택' : '받고 싶은 채널을 골라 보세요';
  if (settings) {
    rich($('ch-text'), ['고른 채널만 왼쪽 목록에 담기고 알림이 옵니다. 나중에 언제든 바꿀 수 있어요.']);
  } else {
    rich($('ch-text'), ['고른 채널만 왼쪽에 담기고 알림이 옵니다. 네이버 카페·블로그는 ', ['로그인이 필요'],
      '하고, 커뮤니티 게시판은 아래 ', ['주소 추가'], '로 로그인 없이 받을 수 있어요.']);
  }
  $('ch-go').textContent = settings ? '저장' : '시작하기';
  setHidden($('ch-cancel'), !settings);
  setHidden($('ch-addboard'), settings);
  if (reset !== false) chSel = new Set(channels);

  const list = document.createDocumentFragment();
  for (const c of CHANNELS) {
    const card = el('button', chSel.has(c.id) ? 'ch-card on' : 'ch-card');
    card.type = 'button';
    card.dataset.ch = c.id;
    const ib = el('span', 'ch-ic');
    ib.append(icon(c.icon));
    const txt = el('span', 'ch-txt');
    txt.append(el('b', null, c.name), el('span', null, c.desc));
    const check = el('span', 'ch-check');
    check.append(icon('tick'));
    card.append(ib, txt, check);
    card.addEventListener('click', () => {
      if (chSel.has(c.id)) chSel.delete(c.id);
      else chSel.add(c.id);
      card.classList.toggle('on', chSel.has(c.id));
      $('ch-go').disabled = chSel.size === 0;
    });
    list.append(card);
  }
  for (const c of CHANNELS_SOON) {
    const card = el('button', 'ch-card soon');
    card.type = 'button';
    card.disabled = true;
    const ib = el('span', 'ch-ic');
    ib.append(icon('clock'));
    const txt = el('span', 'ch-txt');
    txt.append(el('b', null, c.name), el('span', null, c.desc));
    card.append(ib, txt, el('span', 'soon-tag', '곧 지원'));
    list.append(card);
  }
  $('ch-list').replaceChildren(list);
  $('ch-go').disabled = chSel.size === 0;
}

async function saveChannels() {
  if (chSel.size === 0) return;
  const list = CHANNELS.map((c) => c.id).filter((id) => chSel.has(id));
  if ((list.includes('cafe') || list.includes('blog')) && !onboarded) {
    // Saved by the login-done handler once the login in the tab completes.
    pendingChannels = list;
    call('tab_new', { url: LOGIN_URL }).catch(showError);
    toast('네이버 로그인하면 자동으로 이어집니다');
    return;
  }
  try {
    channels = arr(await call('channels', { set: list }));
    if (!channels.includes(tab)) tab = channels.length ? channels[0] : 'cafe';
    view = channelsFrom === 'settings' ? 'set' : 'list';
    await renderFeed();
    toast('채널을 저장했어요');
  } catch (e) {
    showError(e);
  }
}

// ---------------------------------------------------------------------------
// Add-board view

function parseUrl(s) {
  try {
    return new URL(s);
  } catch (e) {
    return null;
  }
}

function detectSite(addr) {
  const u = parseUrl(addr);
  if (!u) return '';
  const host = u.hostname.replace(/^www\./, '');
  for (const [key, dom] of SITE_HOSTS) if (host.includes(dom)) return key;
  return '';
}

function subName(site, addr) {
  const u = parseUrl(addr);
  if (!u) return '게시판';
  switch (site) {
    case 'dcinside':
      return (u.searchParams.get('id') || '디시') + (u.searchParams.get('exception_mode') === 'recommend' ? ' 개념글' : '');
    case 'fmkorea':
      if (u.pathname.includes('hotdeal')) return '펨코 핫딜';
      if (u.pathname.includes('best')) return '펨코 포텐';
      return '에펨코리아';
    case 'theqoo': return '더쿠 hot';
    case 'ppomppu': return '뽐뿌 인기';
    case 'navercafe': return '네이버 카페 게시판';
    default: return '게시판';
  }
}

function canonUrl(addr) {
  const u = parseUrl(addr);
  if (!u) return addr;
  const q = new URLSearchParams(u.search);
  for (const k of DROP_KEYS) q.delete(k);
  q.sort(); // stable, by UTF-16 code units
  const qs = q.toString();
  return u.origin + u.pathname + (qs ? '?' + qs : '');
}

function subId(addr) {
  const c = canonUrl(addr);
  let h = 0;
  for (let i = 0; i < c.length; i++) h = (Math.imul(h, 31) + c.charCodeAt(i)) >>> 0;
  return 'b' + h.toString(36);
}

function abMode() {
  const r = document.querySelector('input[name="abmode"]:checked');
  return r ? r.value : 'all';
}

// Leading digits with an optional sign, as parseInt reads them; kept within
// the integers that survive the trip through JSON unchanged.
function threshold(v) {
  const n = parseInt(v, 10);
  if (!Number.isFinite(n)) return 0;
  return Math.max(-Number.MAX_SAFE_INTEGER, Math.min(Number.MAX_SAFE_INTEGER, n));
}

function renderAddBoard(reset) {
  if (reset === false) {
    abPaint();
    return;
  }
  $('ab-url').value = '';
  const line = $('ab-detect');
  line.textContent = '';
  line.className = '';
  for (const r of document.querySelectorAll('input[name="abmode"]')) r.checked = r.value === 'all';
  for (const k of ['keyword', 'author', 'popular']) setHidden($('ab-p-' + k), true);
  for (const f of document.querySelectorAll('#addboard .ab-param input')) f.value = '';
  $('ab-go').disabled = true;
  setTimeout(() => $('ab-url').focus(), 30);
}

function abPaint() {
  const mode = abMode();
  for (const k of ['keyword', 'author', 'popular']) setHidden($('ab-p-' + k), k !== mode);
  const addr = $('ab-url').value.trim();
  const site = detectSite(addr);
  const line = $('ab-detect');
  if (!addr) {
    line.textContent = '';
    line.className = '';
    $('ab-go').disabled = true;
  } else if (site) {
    line.textContent = SITE_NAME[site] + ' 게시판으로 인식됐어요';
    line.className = 'ok';
    $('ab-go').disabled = false;
  } else {
    line.textContent = '아직 지원하지 않는 주소예요 (네이버 카페·디시·더쿠·펨코·뽐뿌)';
    line.className = 'bad';
    $('ab-go').disabled = true;
  }
}

async function addBoard() {
  const addr = $('ab-url').value.trim();
  const site = detectSite(addr);
  if (!site) return;
  const mode = abMode();
  const sub = {
    id: subId(addr),
    site,
    url: addr,
    name: subName(site, addr),
    mode,
    keyword: mode === 'keyword' ? $('ab-keyword').value.trim() : '',
    author: mode === 'author' ? $('ab-author').value.trim() : '',
    min_comments: mode === 'popular' ? threshold($('ab-min-comments').value) : 0,
    min_likes: mode === 'popular' ? threshold($('ab-min-likes').value) : 0,
    min_views: mode === 'popular' ? threshold($('ab-min-views').value) : 0,
  };
  if (mode === 'keyword' && !sub.keyword) {
    toast('키워드를 입력해 주세요');
    return;
  }
  if (mode === 'author' && !sub.author) {
    toast('작성자 닉네임을 입력해 주세요');
    return;
  }
  const next = subs.filter((s) => s.id !== sub.id).concat([sub]);
  try {
    subs = arr(await call('subs', { set: next }));
    call('scan_sub', { id: sub.id }).catch(() => {});
    curSub = subs.find((s) => s.id === sub.id) || null;
    roomCid = 'sub:' + sub.id;
    roomSrc = site;
    view = 'room';
    const name = curSub ? str(curSub.name) : sub.name;
    $('room-name').textContent = name;
    $('room-open').textContent = '게시판 열기';
    await renderFeed();
    toast("'" + name + "' 게시판을 추가했어요");
  } catch (e) {
    showError(e);
  }
}

// ---------------------------------------------------------------------------
// Settings view

async function renderSettings() {
  try {
    muted = (await call('feed_mute', { on: null })) === true;
    autoOn = (await call('autostart', { on: null })) === true;
    osToast = (await call('os_toast', { on: null })) === true;
    notifSize = str(await call('notif_size', { set: null }));
  } catch (e) {
    showError(e);
  }
  $('sw-mute').classList.toggle('on', !muted);
  $('sw-auto').classList.toggle('on', autoOn);
  $('sw-os').classList.toggle('on', osToast);
  const large = notifSize === 'large';
  for (const o of document.querySelectorAll('#seg-size [data-size]')) {
    o.classList.toggle('on', (o.dataset.size === 'large') === large);
  }
  paintMute();
}

async function settingAction(name) {
  try {
    switch (name) {
      case 'mute':
        muted = (await call('feed_mute', { on: !muted })) === true;
        await renderSettings();
        toast(muted ? '알림을 껐습니다 (새 글은 계속 쌓입니다)' : '알림을 켰습니다');
        break;
      case 'notifsize':
        notifSize = str(await call('notif_size', { set: notifSize === 'large' ? 'simple' : 'large' }));
        await renderSettings();
        toast(notifSize === 'large' ? '알림을 크게 봅니다 (본문·사진까지)' : '알림을 간단히 봅니다 (제목만)');
        break;
      case 'ostoast':
        osToast = (await call('os_toast', { on: !osToast })) === true;
        await renderSettings();
        toast(osToast ? '윈도우 기본 알림을 사용합니다' : '앱 자체 알림창을 사용합니다');
        break;
      case 'test':
        await call('toast_test');
        break;
      case 'auto':
        autoOn = (await call('autostart', { on: !autoOn })) === true;
        await renderSettings();
        toast(autoOn ? '컴퓨터를 켜면 자동으로 실행됩니다' : '자동 실행을 껐습니다');
        break;
      case 'shortcut':
        await call('create_shortcut');
        toast('바탕화면에 바로가기를 만들었습니다');
        break;
      case 'mobile':
        call('tab_new', { url: HOME_URL }).catch(showError);
        break;
      case 'channels':
        channelsFrom = 'settings';
        view = 'channels';
        await renderFeed();
        break;
      case 'logout':
        await logout();
        break;
      default:
        break;
    }
  } catch (e) {
    showError(e);
  }
}

// ---------------------------------------------------------------------------
// Binding of the feed home's fixed elements

function bindFeed() {
  for (const b of document.querySelectorAll('#rail [data-sec]')) {
    b.addEventListener('click', () => openSection(b.dataset.sec));
  }
  $('rb-add').addEventListener('click', () => {
    view = 'add';
    curSub = null;
    renderFeed();
  });
  $('rb-saved').addEventListener('click', () => {
    view = view === 'saved' ? 'list' : 'saved';
    roomCid = null;
    curSub = null;
    renderFeed();
  });
  $('rb-trash').addEventListener('click', () => {
    view = view === 'trash' ? 'list' : 'trash';
    roomCid = null;
    curSub = null;
    renderFeed();
  });
  $('rb-set').addEventListener('click', () => {
    view = view === 'set' ? 'list' : 'set';
    curSub = null;
    renderFeed();
  });
  $('rb-bell').addEventListener('click', toggleMute);

  const pop = $('profile-pop');
  $('rb-profile').addEventListener('click', () => {
    if (pop.classList.contains('open')) {
      closeProfile();
    } else {
      paintProfile();
      pop.classList.add('open');
    }
  });
  document.addEventListener('click', (e) => {
    if (!pop.classList.contains('open')) return;
    if (pop.contains(e.target) || $('rb-profile').contains(e.target)) return;
    closeProfile();
  });
  $('pp-home').addEventListener('click', () => {
    closeProfile();
    call('tab_new', { url: PORTAL_HOME }).catch(showError);
  });
  $('pp-account').addEventListener('click', () => {
    closeProfile();
    if (!onboarded) {
      call('tab_new', { url: LOGIN_URL }).catch(showError);
      return;
    }
    logout();
  });

  $('read-all').addEventListener('click', async () => {
    try {
      await call('feed_read_all');
      await renderRooms();
      toast('모두 읽음으로 표시했습니다');
    } catch (e) {
      showError(e);
    }
  });
  $('hidden-toggle').addEventListener('click', () => {
    showHidden = !showHidden;
    renderRooms();
  });
  $('room-stop').addEventListener('click', roomStop);
  $('room-open').addEventListener('click', () => call('open_external', { url: roomOpenUrl() }).catch(showError));
  $('coll-clear').addEventListener('click', emptyTrash);
  for (const id of ['msgs', 'coll-msgs']) $(id).addEventListener('scroll', (e) => onMsgsScroll(e.currentTarget));

  $('login-go').addEventListener('click', () => {
    call('tab_new', { url: LOGIN_URL }).catch(showError);
    toast('로그인하면 자동으로 돌아옵니다');
  });

  $('ch-go').addEventListener('click', saveChannels);
  $('ch-cancel').addEventListener('click', () => {
    view = 'set';
    renderFeed();
  });
  $('ch-addboard').addEventListener('click', () => {
    channelsFrom = 'onboard';
    view = 'add';
    curSub = null;
    renderFeed();
  });

  $('ab-url').addEventListener('input', abPaint);
  for (const r of document.querySelectorAll('input[name="abmode"]')) r.addEventListener('change', abPaint);
  $('ab-go').addEventListener('click', addBoard);
  $('ab-cancel').addEventListener('click', () => {
    view = 'list';
    renderFeed();
  });

  for (const r of document.querySelectorAll('#settings [data-set]')) {
    r.addEventListener('click', () => settingAction(r.dataset.set));
  }
}

// ---------------------------------------------------------------------------
// Events and the start sequence

async function onLoginDone() {
  onboarded = true;
  roomCid = null;
  if (pendingChannels) {
    try {
      channels = arr(await call('channels', { set: pendingChannels }));
      fixTab();
    } catch (e) {
      showError(e);
    }
    pendingChannels = null;
  }
  view = 'list';
  await renderFeed();
  toast('네이버 로그인 완료!');
}

async function onFeed() {
  try {
    subs = arr(await call('subs', { set: null }));
  } catch (e) {
    // the list stays as it was
  }
  if (S.overlay === 'feed') await renderFeed();
}

function listenAll() {
  const reg = (event, handler) => bridge.listen(event, handler);
  try {
    reg('tl://login-done', () => {
      onLoginDone().catch((e) => console.error(e));
    }).catch((e) => log('login-done listen 실패: ' + failText(e)));
    reg('tl://state', (ev) => {
      S = readState(ev && ev.payload);
      log('상태 수신 · 탭 ' + S.tabs.length + ' · 오버레이 ' + S.overlay);
      Promise.resolve(render()).catch((e) => console.error(e));
    }).then(() => log('listen 등록 성공'), (e) => log('listen 등록 실패: ' + failText(e)));
    reg('tl://feed', () => {
      onFeed().catch((e) => console.error(e));
    }).catch((e) => log('feed listen 실패: ' + failText(e)));
  } catch (e) {
    log('listen 등록 실패: ' + failText(e));
  }
}

async function init() {
  try {
    const com = await call('get_communities');
    COM = { communities: arr(com && com.communities), categories: arr(com && com.categories) };
    S = readState(await call('get_state'));
    muted = (await call('feed_mute', { on: null })) === true;
    onboarded = (await call('login_state', { done: null })) === true;
    channels = arr(await call('channels', { set: null }));
    fixTab();
    subs = arr(await call('subs', { set: null }));
    paintMute();
  } catch (e) {
    console.error(e);
    log('init 실패: ' + failText(e));
  }
}

async function start() {
  bindChrome();
  bindFeed();
  listenAll();
  await init();
  try {
    await render();
  } catch (e) {
    console.error(e);
  }
  try {
    await call('front_ready');
  } catch (e) {
    log('front_ready 실패: ' + failText(e));
  }
}

start();
