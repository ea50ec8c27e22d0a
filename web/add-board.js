'use strict';
// Add-board view: a community board's address becomes a subscription, with
// all of its new posts or only those that match a keyword, an author or a
// popularity threshold.

const SITE_HOSTS = [
  ['navercafe', CAFE_HOST],
  ['dcinside', 'dcinside.com'],
  ['theqoo', 'theqoo.net'],
  ['fmkorea', 'fmkorea.com'],
  ['ppomppu', 'ppomppu.co.kr'],
];

const SITE_NAME = {
  navercafe: '네이버 카페', dcinside: '디시인사이드', theqoo: '더쿠', fmkorea: '에펨코리아', ppomppu: '뽐뿌',
};

// Query keys that only say where the visitor came from or which page of the
// list is showing: two addresses of one board must give one subscription id.
const DROP_KEYS = new Set(['page', 't', '_rk', '_dcpr', 'search_pos', 'app', 'utm_source', 'utm_medium', 'fbclid']);

function parseUrl(s) {
  try {
    return new URL(s);
  } catch {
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

// The board address that pasted text names: as it is when it is one of the
// five sites', else read as https, as an address copied without its scheme
// ("theqoo.net/hot", "//gall.dcinside.com/...") means; '' for any other.
function boardAddress(text) {
  const t = text.trim();
  if (detectSite(t)) return t;
  const https = 'https://' + t.replace(/^\/\//, '');
  return detectSite(https) ? https : '';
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

function showAddBoard() {
  ui.view = 'add';
  ui.roomSub = null;
  renderFeed();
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
  const typed = $('ab-url').value.trim();
  const site = detectSite(boardAddress(typed));
  const line = $('ab-detect');
  if (!typed) {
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

// The subscription the form describes; only the chosen mode's fields count.
function boardFromForm(addr, site) {
  const mode = abMode();
  return {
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
}

function missingField(sub) {
  if (sub.mode === 'keyword' && !sub.keyword) return '키워드를 입력해 주세요';
  if (sub.mode === 'author' && !sub.author) return '작성자 닉네임을 입력해 주세요';
  return '';
}

async function addBoard() {
  const addr = boardAddress($('ab-url').value);
  const site = detectSite(addr);
  if (!site) return;
  const sub = boardFromForm(addr, site);
  const missing = missingField(sub);
  if (missing) {
    toast(missing);
    return;
  }
  // The same board added again replaces its earlier subscription.
  const next = ui.subs.filter((s) => s.id !== sub.id).concat([sub]);
  await attempt(async () => {
    ui.subs = arr(await call('subs', { set: next }));
    call('scan_sub', { id: sub.id }).catch(() => {});
    const kept = ui.subs.find((s) => s.id === sub.id) || null;
    const name = kept ? str(kept.name) : sub.name;
    await openBoardRoom(kept, sub.id, site, name);
    toast("'" + name + "' 게시판을 추가했어요");
  });
}

function bindAddBoard() {
  $('ab-url').addEventListener('input', abPaint);
  document.querySelector('#addboard .modes').addEventListener('change', abPaint);
  $('ab-go').addEventListener('click', addBoard);
  $('ab-cancel').addEventListener('click', () => {
    ui.view = 'list';
    renderFeed();
  });
}
