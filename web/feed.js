'use strict';
// Feed home: the rail, the room list, a room's posts, the saved and deleted
// collections, the bell and the profile popover. The channels, add-board and
// settings views have scripts of their own; renderFeed draws whichever shows.

const SECTION_NAME = { cafe: '카페', blog: '블로그' };

const KIND_LABEL = {
  Board: '게시판', Keyword: '키워드', Member: '멤버', Mine: '내 활동', Blog: '이웃새글',
};
const KIND_CLS = {
  Board: 'board', Keyword: 'keyword', Member: 'member', Mine: 'mine', Blog: 'blog',
};

function sectionOf(r) {
  return r.src === 'blog' ? 'blog' : 'cafe';
}

function inSection(r) {
  return r.src !== 'sub' && sectionOf(r) === ui.section;
}

function fixSection() {
  if (ui.channels.length && !ui.channels.includes(ui.section)) ui.section = ui.channels[0];
}

// Only the cafe and blog channels read the portal with the user's login.
function needsLogin() {
  return !ui.onboarded && (ui.channels.includes('cafe') || ui.channels.includes('blog'));
}

function firstScreen() {
  // The login view hides the rail, so nothing but a login leads out of it:
  // a user who doesn't need one must never be left there.
  if (ui.view === 'login' && !needsLogin()) ui.view = 'list';
  const nothing = ui.channels.length === 0 && ui.subs.length === 0;
  const listish = ui.view === 'list' || ui.view === 'room';
  if (nothing && listish) ui.view = 'channels';
  else if (needsLogin() && listish) ui.view = 'login';
}

async function renderFeed() {
  firstScreen();
  const feed = $('feed');
  // A drawing of the view that already shows keeps what is being typed into
  // the add-board and channel forms; only opening a view starts it afresh.
  const opening = feed.className !== ui.view;
  feed.className = ui.view;
  paintRail();
  markRail();
  $('side-title').textContent = ui.channels.length ? SECTION_NAME[ui.section] || '' : '게시판';

  if (ui.view === 'login') return;
  if (ui.view === 'channels') {
    renderChannels(opening);
    return;
  }
  if (ui.view === 'add') {
    renderAddBoard(opening);
    return;
  }
  await renderRooms();
  if (ui.view === 'room') await renderRoom();
  else if (ui.view === 'saved' || ui.view === 'trash') await renderColl();
  else if (ui.view === 'set') await renderSettings();
}

// ---------------------------------------------------------------------------
// The rail

function markRail() {
  for (const b of document.querySelectorAll('#rail .rail-btn')) b.classList.remove('on');
  const marks = { saved: 'rb-saved', trash: 'rb-trash', set: 'rb-set', add: 'rb-add' };
  if (marks[ui.view]) $(marks[ui.view]).classList.add('on');
  else if (ui.view === 'room' && ui.roomSub) {
    // the subscription's own button was marked by paintRail
  } else {
    const b = document.querySelector('#rail [data-sec="' + ui.section + '"]');
    if (b) b.classList.add('on');
  }
  const subBtn = document.querySelector('#rail-subs .rail-btn.mark');
  if (subBtn) subBtn.classList.add('on');
}

function isOpenSub(s) {
  return ui.view === 'room' && ui.roomSub && ui.roomSub.id === s.id;
}

function paintRail() {
  for (const b of document.querySelectorAll('#rail [data-sec]')) {
    setHidden(b, !ui.channels.includes(b.dataset.sec));
  }
  fixSection();
  const frag = document.createDocumentFragment();
  for (const s of ui.subs) {
    const name = str(s.name);
    const b = withRecord(el('button', 'rail-btn rail-sub'), s);
    if (isOpenSub(s)) b.classList.add('mark');
    b.title = name;
    const t = name.trim();
    b.append(el('span', 'sav', name === '' ? '?' : t === '' ? '#' : firstChar(t)), el('span', 'lb', cutChars(name, 4)));
    frag.append(b);
  }
  $('rail-subs').replaceChildren(frag);
}

function openSection(sec) {
  ui.section = sec;
  ui.showHidden = false;
  ui.roomCid = null;
  ui.view = 'list';
  renderFeed();
}

function setRailBadge(sec, n) {
  const b = $('badge-' + sec);
  b.textContent = badgeText(n);
  setHidden(b, !(n > 0));
}

// ---------------------------------------------------------------------------
// The room list: the boards first, then the section's rooms, then (when
// asked for) the section's hidden rooms.

async function renderRooms() {
  const { all, hid } = await fetchRooms();
  // Where the list is scrolled, read before anything is written.
  const scroller = $('side-scroll');
  const at = scroller.scrollTop;
  const view = scroller.clientHeight;
  paintUnread(all);
  paintRoomHead(all);
  const mine = ui.channels.includes(ui.section);
  const vis = mine ? all.filter(inSection) : [];
  const hidRooms = mine ? hid.filter(inSection) : [];

  const byCid = new Map();
  for (const r of all) if (!byCid.has(r.cid)) byCid.set(r.cid, r);
  const entries = [];
  for (const s of ui.subs) {
    const room = byCid.get('sub:' + s.id) || null;
    entries.push({ sig: null, make: () => subRoomRow(s, room), row: null });
  }
  // Every watch step draws the list again: a room whose row would show the
  // same keeps its row, and the list moves only the rows that changed.
  const kept = new Map();
  const add = (r, hidden) => {
    const sig = roomSig(r, hidden);
    const row = roomRows.get(sig) || null;
    if (row) kept.set(sig, row);
    entries.push({ sig, make: () => roomRow(r, hidden), row });
  };
  for (const r of vis) add(r, false);
  if (ui.showHidden) for (const r of hidRooms) add(r, true);
  for (const [sig, row] of roomRows) if (!kept.has(sig)) pictureWatch.unobserve(row);
  roomRows = kept;
  roomList = { entries, start: 0, end: 0 };
  placeRoomWindow(at, view);

  paintRoomsEmpty(ui.subs.length === 0 && vis.length === 0 && hidRooms.length === 0);
  const toggle = $('hidden-toggle');
  setHidden(toggle, hidRooms.length === 0);
  toggle.textContent = ui.showHidden ? '숨긴 목록 닫기' : '숨긴 ' + (SECTION_NAME[ui.section] || '') + ' ' + hidRooms.length + '개 보기';
}

// The room rows made for the list that shows, by what they show.
let roomRows = new Map();

// A long list (200 rooms and more) is too slow to lay out at once: only the
// rows in and near the view are made, a view's worth on either side, and a
// gap above and below stands in for the rest. Every row is as high as
// ROOM_ROW (its avatar and padding), so the place of each is known without
// drawing it. A short list has every row and no gap.
const ROOM_ROW = 64;
let roomList = { entries: [], start: 0, end: 0 };
const roomGaps = [el('div', 'gap'), el('div', 'gap')];
for (const g of roomGaps) g.setAttribute('aria-hidden', 'true');

function roomRowOf(entry) {
  if (!entry.row) {
    entry.row = entry.make();
    if (entry.sig !== null) roomRows.set(entry.sig, entry.row);
  }
  return entry.row;
}

// Draws the rows around the list's view, `at` px down and `view` px high.
function placeRoomWindow(at, view) {
  const { entries } = roomList;
  const n = entries.length;
  const span = Math.ceil(Math.max(view, 400) / ROOM_ROW);
  // A list shorter than the last one is scrolled no further than its end.
  const first = Math.floor(Math.min(at, Math.max(0, n * ROOM_ROW - view)) / ROOM_ROW);
  const start = Math.max(0, first - span);
  const end = Math.min(n, first + 2 * span);
  const [over, under] = roomGaps;
  const nodes = [];
  if (start > 0) nodes.push(over);
  for (let i = start; i < end; i++) nodes.push(roomRowOf(entries[i]));
  if (end < n) nodes.push(under);
  over.style.height = start * ROOM_ROW + 'px';
  under.style.height = (n - end) * ROOM_ROW + 'px';
  placeChildren($('rooms'), nodes);
  roomList.start = start;
  roomList.end = end;
}

// At a scroll of the list: the rows around the new place, once those made
// no longer reach a quarter of a view beyond it.
function followRoomList() {
  const scroller = $('side-scroll');
  const at = scroller.scrollTop;
  const view = scroller.clientHeight;
  const { start, end, entries } = roomList;
  if (!view) return;
  const need = view / 4;
  const topHeld = start === 0 || start * ROOM_ROW <= at - need;
  const bottomHeld = end === entries.length || end * ROOM_ROW >= at + view + need;
  if (!topHeld || !bottomHeld) placeRoomWindow(at, view);
}

function roomSig(r, hidden) {
  const cid = str(r.cid);
  return JSON.stringify([cid, str(r.name), str(r.src), str(r.img), hidden, hidden ? '' : str(r.preview), hidden ? '' : when(num(r.ts)),
    hidden ? 0 : num(r.unread), ui.view === 'room' && !ui.roomSub && cid === ui.roomCid]);
}

// A failure shows and leaves the lists empty (or the hidden one alone).
// Both lists are asked for at once: one round trip to wait for, not two.
async function fetchRooms() {
  const rooms = { all: [], hid: [] };
  const visible = call('feed_rooms', { hidden: false });
  const hidden = call('feed_rooms', { hidden: true });
  // When the first fails, the second's failure is not shown, nor left unhandled.
  hidden.catch(() => {});
  await attempt(async () => {
    rooms.all = arr(await visible);
    rooms.hid = arr(await hidden);
  });
  return rooms;
}

// The rail's badges count every section. "모두 읽기" shows while the rooms
// that it marks and this list shows hold unread posts: the section's rooms
// and the boards, which are listed in every section. Opening a board marks
// nothing read, so without the boards here a board-only user could never
// clear their badge.
function paintUnread(rooms) {
  const badge = { cafe: 0, blog: 0 };
  let sectionUnread = 0;
  const listed = ui.channels.includes(ui.section);
  for (const r of rooms) {
    const u = num(r.unread);
    badge[sectionOf(r)] += u;
    if (r.src === 'sub' || (listed && inSection(r))) sectionUnread += u;
  }
  setRailBadge('cafe', badge.cafe);
  setRailBadge('blog', badge.blog);
  setHidden($('read-all'), !(sectionUnread > 0));
}

function paintRoomsEmpty(none) {
  const empty = $('rooms-empty');
  setHidden(empty, !none);
  if (!none) return;
  if (ui.channels.length === 0) {
    rich(empty, ['아직 감시 중인 게시판이 없습니다.\n\n왼쪽 ', ['+ 추가'], ' 로 더쿠·디시·펨코 같은\n커뮤니티 게시판 주소를 넣어 보세요.']);
  } else if (ui.section === 'blog') {
    rich(empty, ['아직 받은 이웃 새 글이 없습니다.\n\n네이버 블로그에서 ', ['이웃'], '을 맺으면\n이웃이 글을 올릴 때마다 여기로 옵니다.']);
  } else {
    rich(empty, ['아직 받은 새 글이 없습니다.\n\n네이버 카페에서 ', ['게시판·키워드·멤버'], '를 구독하면\n새 글이 올라올 때마다 여기로 옵니다.']);
  }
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
  const row = withRecord(el('div', 'row sub'), { sub: s });
  if (isOpenSub(s)) row.classList.add('on');
  const t = name.trim();
  const av = el('div', 'av', name === '' ? '#' : firstChar(t));
  const mid = el('div', 'mid');
  const nm = el('div', 'nm');
  nm.append(el('span', 'nm-t', name), el('span', 'tag', '게시판'));
  mid.append(nm, el('div', 'pv', room ? str(room.preview) : '감시 준비됨 · 새 글을 기다리는 중'));
  row.append(av, mid, rowRight(room ? num(room.ts) : 0, room ? num(room.unread) : 0));
  return row;
}

function avatar(name) {
  const rest = name.replace(/^\[[^\]]*\]\s*/, '').trim();
  return firstChar(rest) || '?';
}

// A room's picture, once it has loaded, over the letter of its name. It is
// asked for when its row comes near the view: a list of 200 rooms drawn
// afresh would otherwise start some 50 loads in its first frame (the engine
// defers no picture marked lazy), and the letter shows until the picture
// has loaded either way.
const pictureWatch = new IntersectionObserver(showPictures, { root: $('side-scroll'), rootMargin: '300px 0px' });
const pictureOf = new WeakMap();

function roomAvatar(row, name, src) {
  const av = el('div', 'av', avatar(name));
  if (src) {
    pictureOf.set(row, src);
    pictureWatch.observe(row);
  }
  return av;
}

function showPictures(entries) {
  for (const e of entries) {
    if (!e.isIntersecting) continue;
    pictureWatch.unobserve(e.target);
    const av = e.target.querySelector('.av');
    const img = noRef(el('img'));
    img.alt = '';
    img.addEventListener('load', () => av.classList.add('pic'));
    img.addEventListener('error', () => img.remove());
    img.src = pictureOf.get(e.target);
    av.append(img);
  }
}

function roomRow(r, hidden) {
  const name = str(r.name);
  const cid = str(r.cid);
  const row = withRecord(el('div', hidden ? 'row hid' : 'row'), { room: r, hidden });
  if (ui.view === 'room' && !ui.roomSub && cid === ui.roomCid) row.classList.add('on');
  const mid = el('div', 'mid');
  mid.append(el('div', 'nm', name), el('div', 'pv', hidden ? '소식 안 받는 중' : str(r.preview)));
  row.append(roomAvatar(row, name, str(r.img)), mid);
  if (!hidden) row.append(rowRight(num(r.ts), num(r.unread)));
  // "소식 끊기" on a room, "되돌리기" on a hidden one.
  row.append(el('button', 'row-btn', hidden ? '되돌리기' : '소식 끊기'));
  return row;
}

// A click on a row opens its room (a hidden room's row opens nothing); one
// on its button stops or restores the room's news.
function onRoomRowClick(row, e, { sub, room, hidden }) {
  if (sub) openSub(sub);
  else if (e.target.closest('.row-btn')) {
    e.stopPropagation();
    hideRoom(str(room.name), str(room.cid), hidden);
  } else if (!hidden) openRoom(room);
}

async function hideRoom(name, cid, hidden) {
  if (!hidden && !(await askStopRoom(name))) return;
  await attempt(async () => {
    await call('feed_hide', { cid, on: !hidden });
    toast(hidden ? "'" + name + "' 소식을 다시 받습니다" : "'" + name + "' 소식을 끊었습니다");
    await rerenderCurrent();
  });
}

// ---------------------------------------------------------------------------
// A room

// The open room's header follows the store: a board renamed by its first
// scan, or a room whose name the watcher learned, shows its new name.
function paintRoomHead(rooms) {
  if (ui.view !== 'room') return;
  if (ui.roomSub) {
    const s = ui.subs.find((x) => x.id === ui.roomSub.id);
    if (!s) return;
    ui.roomSub = s;
    $('room-name').textContent = str(s.name);
    return;
  }
  const r = rooms.find((x) => str(x.cid) === ui.roomCid);
  if (r) $('room-name').textContent = str(r.name);
}

async function openRoom(r) {
  ui.roomSub = null;
  ui.roomCid = str(r.cid);
  ui.roomSrc = str(r.src) || 'cafe';
  ui.view = 'room';
  $('room-name').textContent = str(r.name);
  $('room-open').textContent = ui.roomSrc === 'blog' ? '블로그 열기' : '카페 열기';
  await renderFeed();
  await attempt(async () => {
    await call('feed_read', { cid: ui.roomCid });
  });
  await renderRooms();
}

function openSub(s) {
  return openBoardRoom(s, s.id, str(s.site), str(s.name));
}

// The room of a board subscription; `sub` is null when the native side's
// list does not hold it (yet).
function openBoardRoom(sub, id, site, name) {
  ui.roomSub = sub;
  ui.roomCid = 'sub:' + id;
  ui.roomSrc = site;
  ui.view = 'room';
  $('room-name').textContent = name;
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
  let items = [];
  await attempt(async () => {
    items = arr(await call('feed_items', { cid: ui.roomCid || '' }));
  });
  // Written once the reply is here: a change made while it travels starts
  // a frame, and the reply waits behind that frame (some 10 ms).
  $('room-stop').textContent = ui.roomSub ? '감시 그만' : '소식 끊기';
  const box = $('msgs');
  if (items.length === 0) {
    const empty = el('div', 'room-empty');
    if (ui.roomSub) {
      empty.append(el('b', null, '감시를 시작했어요'),
        el('span', null, str(ui.roomSub.name) + ' · ' + modeText(ui.roomSub) + '\n새 글이 올라오면 여기에 알림으로 쌓입니다.'));
    } else {
      empty.append(el('b', null, '표시할 글이 없습니다'),
        el('span', null, '새 글이 오면 여기에 채팅처럼 쌓입니다. (보관: 최근 500건 · 30일)'));
    }
    clearArea(box, empty);
    return;
  }
  const cid = ui.roomCid;
  paintMsgs(box, items, (it) => [
    it.saved
      ? { icon: 'star', tip: '즐겨찾기 해제', on: true, run: () => saveItem(cid, it.id, false) }
      : { icon: 'star', tip: '즐겨찾기', on: false, run: () => saveItem(cid, it.id, true) },
    { icon: 'trash', tip: '삭제함으로', run: () => delItem(cid, it.id, true) },
  ], false, 'room\n' + cid);
}

// ---------------------------------------------------------------------------
// Posts areas (a room, the collections): their rows and posts

// The sizes that style.css gives a post's row, read once at the first
// estimate: a drawing then costs no style read.
let rowSizes = null;
function readRowSizes() {
  const css = getComputedStyle(document.documentElement);
  const px = (name) => parseFloat(css.getPropertyValue(name));
  const title = px('--ttl-size');
  const body = px('--bdy-size');
  return {
    top: 2 * px('--bubble-pad-y') + px('--chip-line') + 2 * px('--chip-pad-y') + px('--ttl-gap'),
    titleFont: px('--ttl-weight') + ' ' + title + 'px ',
    titleLine: title * px('--ttl-line'),
    bodyFont: body + 'px ',
    bodyGap: px('--bdy-gap'),
    bodyLine: body * px('--bdy-line'),
    bodyLines: px('--bdy-lines'),
    picture: px('--pic-gap') + px('--pic-height'),
    room: px('--from-line') + px('--from-gap'),
    least: px('--acts-height') + px('--side-gap') + px('--tm-line'),
  };
}

// The height of a post's row once laid out, from its texts: the padding, a
// chip, the title's lines, up to three lines of body, the picture, the
// room's name in the collections; at least the height of the time and the
// actions beside the bubble.
function rowHeight(it, withRoom, width, family) {
  if (!rowSizes) rowSizes = readRowSizes();
  const s = rowSizes;
  let h = s.top + s.titleLine * textLines(str(it.title), s.titleFont + family, width);
  if (str(it.body)) h += s.bodyGap + s.bodyLine * Math.min(s.bodyLines, textLines(str(it.body), s.bodyFont + family, width));
  if (str(it.img)) h += s.picture;
  if (withRoom) h += s.room;
  return Math.max(h, s.least);
}

function paintMsgs(box, items, actions, withRoom, key) {
  const posts = items.filter((it) => it && typeof it === 'object');
  // The widest a bubble's text runs: the bubble is at most 76 % of its row
  // and 520 px, less its padding.
  const textWidth = Math.min(Math.max(200, box.clientWidth - 36) * 0.76, 520) - 24;
  const family = getComputedStyle(document.body).fontFamily;
  if (posts.length === 0) {
    clearArea(box);
    return;
  }
  const prev = areaOf(box);
  const same = !!prev && prev.key === key;
  const place = same ? readPlace(box) : null;
  const byKey = new Map();
  const entries = [];
  let lastDay = null;
  // The day's label is worked out once a day, not once a post.
  let dayFrom = Infinity;
  let dayTo = -Infinity;
  let day = null;
  for (const it of posts) {
    const ts = num(it.ts);
    if (ts < dayFrom || ts >= dayTo) {
      day = dayOf(ts);
      const d = new Date(ts * 1000);
      dayFrom = new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime() / 1000;
      dayTo = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime() / 1000;
    }
    if (day !== lastDay) {
      const dayKey = 'day\n' + day + '\n' + postKey(it, withRoom);
      let sep = same && prev.byKey.get(dayKey);
      if (!sep) sep = { key: dayKey, day, est: DAY_HEIGHT, size: 0, node: null };
      byKey.set(dayKey, sep);
      entries.push(sep);
      lastDay = day;
    }
    const k = postKey(it, withRoom);
    let rec = same && prev.byKey.get(k);
    // Signatures are compared only on a drawing again, and made then.
    const sig = rec ? postSig(it, withRoom) : null;
    if (!rec || (rec.sig || postSig(rec.it, withRoom)) !== sig) {
      rec = { key: k, sig, it, est: rowHeight(it, withRoom, textWidth, family), size: 0, node: null };
    }
    rec.sig = sig;
    rec.it = it;
    byKey.set(k, rec);
    entries.push(rec);
  }
  const row = (it) => msgRow(it, actions(it), withRoom);
  showArea(box, { key, entries, byKey, row, start: 0, end: 0 }, prev, place);
}

function postKey(it, withRoom) {
  return (withRoom ? str(it.cid) + '\n' : '') + str(it.id);
}

// What a row shows; a row whose signature is unchanged is kept as it is.
function postSig(it, withRoom) {
  return JSON.stringify([str(it.title), str(it.body), str(it.img), str(it.kind), num(it.ts), it.read === false,
    !!it.saved, str(it.url), withRoom ? str(it.room) : '']);
}

// The action buttons of the rows that the pointer has not reached yet.
const unmadeActions = new WeakMap();

function msgRow(it, actions, withRoom) {
  const row = el('div', 'msg');
  const bubble = withRecord(el('div', it.read === false ? 'bubble unread' : 'bubble'), it);
  if (withRoom) bubble.append(el('div', 'from', str(it.room)));
  const kind = str(it.kind);
  bubble.append(el('span', 'chip ' + (KIND_CLS[kind] || 'etc'), KIND_LABEL[kind] || '새 글'));
  bubble.append(el('div', 'ttl', str(it.title)));
  if (str(it.body)) bubble.append(el('div', 'bdy', it.body));
  if (str(it.img)) {
    const img = noRef(el('img', 'pic'));
    img.alt = '';
    img.loading = 'lazy';
    img.addEventListener('error', () => dropPicture(img));
    img.src = it.img;
    bubble.classList.add('with-pic');
    bubble.append(img);
  }
  const side = el('div', 'side');
  if (actions.length) {
    // The buttons show only under the pointer: they are made when it first
    // comes, which keeps a room of 500 posts quick to draw. Their place is
    // kept meanwhile, so nothing moves when they come.
    const acts = el('div', 'acts');
    acts.style.width = (actions.length * 30 - 4) + 'px';
    unmadeActions.set(acts, actions);
    side.append(acts);
  }
  side.append(el('span', 'tm', hhmm(num(it.ts))));
  row.append(bubble, side);
  return row;
}

// A picture that fails goes, and with it the width kept for it; the posts
// in view stay where they are (keepRowsStill).
function dropPicture(img) {
  img.parentElement.classList.remove('with-pic');
  img.remove();
}

function fillActions(acts, actions) {
  for (const a of actions) {
    const b = withRecord(el('button', a.on ? 'act on' : 'act'), a);
    b.title = a.tip;
    b.append(icon(a.icon));
    acts.append(b);
  }
  return acts;
}

// A posts area's rows: the pointer's first coming makes a row's buttons, a
// click on a button runs its action, one on a bubble opens the post outside.
function bindPostRows(box) {
  box.addEventListener('mouseover', (e) => {
    const row = e.target.closest('.msg');
    const acts = row && row.querySelector('.acts');
    const actions = acts && unmadeActions.get(acts);
    if (!actions) return;
    unmadeActions.delete(acts);
    fillActions(acts, actions);
  });
  onItemClick(box, '.act, .bubble', (item, e, r) => {
    if (item.classList.contains('act')) {
      e.stopPropagation();
      r.run();
    } else {
      openExternal(str(r.url));
    }
  });
}

function saveItem(cid, id, on) {
  return changeItem('feed_save', { cid, id, on }, on ? '⭐ 즐겨찾기에 담았어요' : '즐겨찾기에서 뺐어요');
}

function delItem(cid, id, on) {
  return changeItem('feed_delete', { cid, id, on }, on ? '삭제함으로 옮겼어요' : '되돌렸어요');
}

// A post's star or bin: the command, its message, and the lists drawn again.
async function changeItem(command, args, done) {
  await attempt(async () => {
    await call(command, args);
    toast(done);
    await rerenderCurrent();
  });
}

// After a command everything on screen is drawn again from the store: the
// rail, the badges, the list and the view that shows.
function rerenderCurrent() {
  return renderFeed();
}

// ---------------------------------------------------------------------------
// The collections: saved posts and the deleted ones

async function renderColl() {
  const saved = ui.view === 'saved';
  let rows = [];
  await attempt(async () => {
    rows = arr(await call(saved ? 'feed_saved' : 'feed_trash'));
  });
  // After the reply, as in a room.
  $('coll-title').textContent = saved ? '⭐ 즐겨찾기' : '🗑 삭제함';
  setHidden($('coll-clear'), saved);
  const box = $('coll-msgs');
  const none = $('coll-none');
  if (rows.length === 0) {
    clearArea(box);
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
    : [{ icon: 'restore', tip: '되돌리기', run: () => delItem(str(it.cid), it.id, false) }]), true, ui.view);
}

async function emptyTrash() {
  if (!(await ask('삭제함을 비우면 여기 있는 글들이 영구히 사라집니다.\n(원본 카페 글에는 영향 없어요.) 계속할까요?'))) return;
  await attempt(async () => {
    await call('feed_trash_empty');
    toast('삭제함을 비웠습니다');
    await renderFeed();
  });
}

// ---------------------------------------------------------------------------
// The room's header buttons

async function roomStop() {
  const name = $('room-name').textContent;
  await attempt(async () => {
    if (ui.roomSub) await stopWatching(name);
    else await stopRoom(name);
  });
}

async function stopWatching(name) {
  if (!(await ask("'" + name + "' 게시판 감시를 그만둡니다. 계속할까요?"))) return;
  const id = ui.roomSub.id;
  ui.subs = arr(await call('subs', { set: ui.subs.filter((s) => s.id !== id) }));
  ui.roomSub = null;
  ui.roomCid = null;
  ui.view = 'list';
  await renderFeed();
  toast("'" + name + "' 감시를 그만뒀어요");
}

function askStopRoom(name) {
  return ask("'" + name + "' 소식을 더 이상 받지 않습니다.\n목록에서도 빠집니다. 계속할까요?");
}

async function stopRoom(name) {
  if (!(await askStopRoom(name))) return;
  await call('feed_hide', { cid: ui.roomCid || '', on: true });
  ui.roomCid = null;
  ui.view = 'list';
  await renderFeed();
  toast("'" + name + "' 소식을 끊었습니다");
}

function roomOpenUrl() {
  if (ui.roomSub) return str(ui.roomSub.url);
  if (ui.roomSrc === 'blog') return 'https://' + BLOG_HOST + '/' + (ui.roomCid || '').replace(/^blog:/, '');
  if (ui.roomCid && ui.roomCid !== '__mine__') return 'https://' + CAFE_HOST + '/' + ui.roomCid;
  return 'https://' + CAFE_SECTION_HOST + '/';
}

// ---------------------------------------------------------------------------
// The bell, the profile popover and the login

// The bell and the settings' switch: one setting, one message.
async function switchMute(repaint) {
  ui.muted = (await call('feed_mute', { on: !ui.muted })) === true;
  await repaint();
  toast(ui.muted ? '알림을 껐습니다 (새 글은 계속 쌓입니다)' : '알림을 켰습니다');
}

async function toggleMute() {
  await attempt(async () => {
    // The settings' switch shows the same flag: repaint it when it shows.
    await switchMute(() => (ui.view === 'set' ? renderSettings() : paintMute()));
  });
}

function paintMute() {
  const b = $('rb-bell');
  b.classList.toggle('off', ui.muted);
  b.title = ui.muted ? '알림 켜기' : '알림 끄기';
}

function paintProfile() {
  $('pp-status').classList.toggle('ok', ui.onboarded);
  $('pp-status-text').textContent = ui.onboarded ? '로그인됨' : '로그인이 필요해요';
  $('pp-account').textContent = ui.onboarded ? '로그아웃 (계정 변경)' : '네이버 아이디로 로그인';
}

function closeProfile() {
  $('profile-pop').classList.remove('open');
}

async function logout() {
  if (!(await ask('로그아웃하면 저장된 네이버 로그인이 해제됩니다.\n다른 아이디로 다시 로그인할 수 있어요. 계속할까요?'))) return;
  await attempt(async () => {
    await call('naver_logout');
    ui.onboarded = false;
    // Boards alone are read without a login: such a user stays where they are.
    const again = needsLogin();
    if (again) ui.view = 'login';
    await renderFeed();
    toast(again ? '로그아웃했습니다. 다시 로그인해 주세요' : '로그아웃했습니다');
  });
}

// ---------------------------------------------------------------------------
// Binding of the feed home's fixed elements

function bindFeed() {
  bindRail();
  bindProfile();
  bindRoomList();
  bindRoomView();
  $('login-go').addEventListener('click', () => {
    openTab(LOGIN_URL);
    toast('로그인하면 자동으로 돌아옵니다');
  });
}

function bindRail() {
  onItemClick($('rail-head'), '[data-sec]', (b) => openSection(b.dataset.sec));
  onItemClick($('rail-subs'), '.rail-sub', (b, e, s) => openSub(s));
  $('rb-add').addEventListener('click', showAddBoard);
  // A second click on a collection's button goes back to the list.
  for (const name of ['saved', 'trash']) {
    $('rb-' + name).addEventListener('click', () => {
      ui.view = ui.view === name ? 'list' : name;
      ui.roomCid = null;
      ui.roomSub = null;
      renderFeed();
    });
  }
  $('rb-set').addEventListener('click', () => {
    ui.view = ui.view === 'set' ? 'list' : 'set';
    ui.roomSub = null;
    renderFeed();
  });
  $('rb-bell').addEventListener('click', toggleMute);
}

function bindProfile() {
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
    openTab(PORTAL_HOME);
  });
  $('pp-account').addEventListener('click', () => {
    closeProfile();
    if (!ui.onboarded) {
      openTab(LOGIN_URL);
      return;
    }
    logout();
  });
}

function bindRoomList() {
  onItemClick($('rooms'), '.row', onRoomRowClick);
  $('read-all').addEventListener('click', async () => {
    await attempt(async () => {
      await call('feed_read_all');
      await rerenderCurrent();
      toast('모두 읽음으로 표시했습니다');
    });
  });
  $('hidden-toggle').addEventListener('click', () => {
    ui.showHidden = !ui.showHidden;
    renderRooms();
  });
  // A scroll, or a view that grew (shown, or the window made taller),
  // may reach past the rows made.
  $('side-scroll').addEventListener('scroll', followRoomList, { passive: true });
  new ResizeObserver(followRoomList).observe($('side-scroll'));
}

function bindRoomView() {
  $('room-stop').addEventListener('click', roomStop);
  $('room-open').addEventListener('click', () => openExternal(roomOpenUrl()));
  $('coll-clear').addEventListener('click', emptyTrash);
  for (const id of ['msgs', 'coll-msgs']) {
    const box = $(id);
    bindPostRows(box);
    box.addEventListener('scroll', () => followScroll(box), { passive: true });
    // Home and End jump at once: a smooth scroll there would be cut short
    // by the first row laid out on the way that keeps the view still.
    box.addEventListener('keydown', (e) => {
      if (e.key !== 'Home' && e.key !== 'End') return;
      e.preventDefault();
      box.scrollTop = e.key === 'Home' ? 0 : box.scrollHeight;
      // The rows at that end now, not at the scroll event a frame later.
      followScroll(box);
    });
  }
}
