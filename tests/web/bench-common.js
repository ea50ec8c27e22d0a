'use strict';
// What the two rendering benchmarks of the feed home share: Chromium with the
// scripted bridge (bench.js) and WebKitGTK in the real program
// (tests/pages/ui_bench.sh). The same fixture, the same timed drawing run in
// the page, the same summary.
//
// Run as a program it writes the fixture as a feed_store.json:
//   node bench-common.js OUT.json

const fs = require('node:fs');
const fx = require('./fixtures');

const TARGET_MS = 50;

// 200 rooms of three posts (every fourth with a picture, every seventeenth
// hidden), five boards, and one room of 500 posts.
function fixture() {
  const t = fx.NOW();
  const rooms = [];
  for (let i = 0; i < 200; i++) {
    const items = [];
    for (let k = 0; k < 3; k++) {
      items.push(fx.item('p' + i + '-' + k, '방 ' + i + '의 새 글 ' + k + ' — 제목이 조금 긴 편인 게시글입니다', {
        ts: t - i * 600 - k * 60, read: k > 0, img: i % 4 === 0 ? 'https://127.0.0.1:9/a' + i + '.jpg' : '',
      }));
    }
    rooms.push(fx.room(i === 0 ? '__mine__' : (i % 5 === 0 ? 'blog:b' + i : 'cafe' + i), '[말머리] 카페 ' + i, items, { hidden: i % 17 === 0 }));
  }
  const big = [];
  for (let k = 0; k < 500; k++) {
    big.push(fx.item('big' + k, '게시글 ' + k + ': 오늘의 핫딜 모음과 후기', {
      ts: t - (500 - k) * 900, body: k % 3 ? '본문 미리보기 ' + k + ' · 내용이 여기에 조금 들어갑니다.' : '',
      img: k % 10 === 0 ? 'https://127.0.0.1:9/p' + k + '.jpg' : '', kind: ['Board', 'Keyword', 'Member', 'Etc'][k % 4],
      read: k < 480, saved: k % 50 === 0,
    }));
  }
  rooms.push(fx.room('bigroom', '큰 카페', big));
  const f = fx.homeFixture();
  f.db.rooms = fx.roomsOf(rooms);
  // Boards on a closed loopback port: the real program's watcher, which runs
  // beside the bench in WebKitGTK, reaches no other host for them.
  f.db.subs = Array.from({ length: 5 }, (_, i) => fx.sub('s' + i, '게시판 ' + i, { url: 'http://127.0.0.1:9/board' + i }));
  return f;
}

const BIG_ROOM = { cid: 'bigroom', name: '큰 카페', src: 'cafe' };

// Runs in the page, whose functions it calls: draws the room list ('rooms',
// or 'rooms again' keeping the rows of the last drawing)
// or opens the room ('room', drawn afresh each time) `runs` times, each
// timed from the moment the page sends its request to the drawing laid out,
// to the end of the next frame's rendering, and to the animation frame after
// it, which the engine gives only once that frame was handed on to be
// shown. `replyAt[command]`, set by whoever answers, gives the part that
// the reply took.
async function measureInPage([which, runs, replyAtName]) {
  const replyAt = (replyAtName && window[replyAtName]) || window.__bridge.replyAt;
  const out = { reply: [], drawn: [], frame: [], shown: [], rows: 0 };
  const list = which === 'rooms' || which === 'rooms again';
  const box = document.getElementById(list ? 'rooms' : 'msgs');
  for (let i = 0; i < runs; i++) {
    // Let the previous drawing's image failures and timers run out first.
    await new Promise((r) => setTimeout(r, 40));
    const cmd = list ? 'feed_rooms' : 'feed_items';
    // A list drawn from nothing ('rooms'), or again with every room as it
    // was ('rooms again', as at a watch step that changed nothing).
    if (which === 'rooms' && typeof roomRows !== 'undefined') roomRows = new Map();
    if (which === 'room' && typeof postAreas !== 'undefined') {
      // A room opened, not one drawn again: nothing of the last drawing kept.
      postAreas.delete(box);
    }
    const asked = performance.now();
    if (list) await renderRooms();
    else await renderRoom();
    // Force style and layout, as the frame would.
    box.getBoundingClientRect();
    void box.scrollHeight;
    const drawn = performance.now();
    out.reply.push(replyAt[cmd] - asked);
    out.drawn.push(drawn - asked);
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    out.frame.push(performance.now() - asked);
    await new Promise((r) => requestAnimationFrame(r));
    out.shown.push(performance.now() - asked);
    out.rows = box.children.length;
  }
  return out;
}

// Runs in the page with the room open: scrolls its posts from the newest to
// the oldest in long strides, one a frame, and times each frame (from one
// animation frame to the next). The first pass finds the posts as the room
// was opened; the second, the same scroll with every row already drawn on
// screen once.
async function scrollInPage([stride]) {
  const box = document.getElementById('msgs');
  const pass = async () => {
    box.scrollTop = box.scrollHeight;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const times = [];
    let last = await new Promise((r) => requestAnimationFrame(r));
    while (box.scrollTop > 0) {
      box.scrollTop = Math.max(0, box.scrollTop - stride);
      const now = await new Promise((r) => requestAnimationFrame(r));
      times.push(now - last);
      last = now;
    }
    return times;
  };
  if (typeof postAreas !== 'undefined') postAreas.delete(box);
  await renderRoom();
  const fresh = await pass();
  const drawn = await pass();
  return { fresh, drawn, rows: box.children.length, height: box.scrollHeight };
}

function stats(xs) {
  if (!xs.length) return { first: NaN, min: NaN, median: NaN, p90: NaN, max: NaN };
  const s = xs.slice().sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { first: xs[0], min: s[0], median: q(0.5), p90: q(0.9), max: s[s.length - 1] };
}

const fmt = (n) => n.toFixed(1);

// One line per drawing, one for the scroll; `engine` names where it ran.
// Gives the lines and whether every target was met: median and p90 of
// request to frame handed on under TARGET_MS, and no scroll frame of the
// room as opened over SCROLL_RATIO times the same frame with every row
// already drawn (frames are at least one display frame long, FRAME_MS).
const SCROLL_RATIO = 1.2;
const FRAME_MS = 1000 / 60;
function report(engine, results, runs, scroll) {
  const os = require('node:os');
  const lines = [`bench ${engine}: ${os.cpus().length} cpus, load average ${os.loadavg().map((x) => x.toFixed(1)).join(' ')}`];
  let met = true;
  for (const [label, r] of results) {
    const a = stats(r.reply);
    const d = stats(r.drawn);
    const b = stats(r.frame);
    const c = stats(r.shown);
    const ok = c.median < TARGET_MS && c.p90 < TARGET_MS;
    met = met && ok;
    lines.push(`bench ${engine} ${label} (${r.rows} rows drawn, ${runs} runs): request→reply median ${fmt(a.median)} ms, p90 ${fmt(a.p90)} ms; `
      + `request→drawn first ${fmt(d.first)} ms, median ${fmt(d.median)} ms, p90 ${fmt(d.p90)} ms; `
      + `request→next frame median ${fmt(b.median)} ms, p90 ${fmt(b.p90)} ms; `
      + `request→frame handed on median ${fmt(c.median)} ms, p90 ${fmt(c.p90)} ms, max ${fmt(c.max)} ms; `
      + `target < ${TARGET_MS} ms: ${ok ? 'met' : 'NOT met'}`);
  }
  if (scroll) {
    const n = Math.min(scroll.fresh.length, scroll.drawn.length);
    let worst = 0;
    for (let i = 0; i < n; i++) {
      worst = Math.max(worst, Math.max(scroll.fresh[i], FRAME_MS) / Math.max(scroll.drawn[i], FRAME_MS));
    }
    const f = stats(scroll.fresh);
    const g = stats(scroll.drawn);
    const ok = n > 0 && Math.max(f.max, FRAME_MS) <= SCROLL_RATIO * Math.max(g.max, FRAME_MS);
    met = met && ok;
    lines.push(`bench ${engine} scroll of the 500-post room, newest to oldest (${scroll.rows} rows, ${Math.round(scroll.height)} px, ${n} frames): `
      + `as opened median ${fmt(f.median)} ms, p90 ${fmt(f.p90)} ms, max ${fmt(f.max)} ms; `
      + `every row drawn median ${fmt(g.median)} ms, p90 ${fmt(g.p90)} ms, max ${fmt(g.max)} ms; `
      + `worst frame against the same frame drawn ${worst.toFixed(2)}×; `
      + `target: longest frame ≤ ${SCROLL_RATIO}× the longest with every row drawn: ${ok ? 'met' : 'NOT met'}`);
  }
  return { text: lines.join('\n'), met };
}

// The fixture as the program stores it (feed_store.json).
function storeJson(f) {
  const d = f.db;
  return JSON.stringify({
    rooms: d.rooms, mute: d.mute, os_toast: d.os_toast, onboarded: d.onboarded,
    notif_size: d.notif_size, channels: d.channels, subs: d.subs,
  });
}

module.exports = { fixture, BIG_ROOM, measureInPage, scrollInPage, report, storeJson };

if (require.main === module) fs.writeFileSync(process.argv[2], storeJson(fixture()));
