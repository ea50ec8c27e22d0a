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
  f.db.subs = Array.from({ length: 5 }, (_, i) => fx.sub('s' + i, '게시판 ' + i));
  return f;
}

const BIG_ROOM = { cid: 'bigroom', name: '큰 카페', src: 'cafe' };

// Runs in the page, whose functions it calls: draws the room list ('rooms')
// or the open room ('room') `runs` times, each timed from the reply that
// the drawing waited for (replyAt[command], set by whoever answers) to the
// drawing laid out, to the end of the next frame's rendering, and to the
// animation frame after it, which the engine gives only once that frame
// was handed on to be shown.
async function measureInPage([which, runs, replyAtName]) {
  const replyAt = (replyAtName && window[replyAtName]) || window.__bridge.replyAt;
  const out = { reply: [], frame: [], shown: [], rows: 0 };
  for (let i = 0; i < runs; i++) {
    // Let the previous drawing's image failures and timers run out first.
    await new Promise((r) => setTimeout(r, 40));
    let cmd;
    if (which === 'rooms') {
      cmd = 'feed_rooms';
      await renderRooms();
    } else {
      cmd = 'feed_items';
      await renderRoom();
    }
    // Force style and layout, as the frame would.
    const box = document.getElementById(which === 'rooms' ? 'rooms' : 'msgs');
    box.getBoundingClientRect();
    void box.scrollHeight;
    const drawn = performance.now();
    out.reply.push(drawn - replyAt[cmd]);
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    out.frame.push(performance.now() - replyAt[cmd]);
    await new Promise((r) => requestAnimationFrame(r));
    out.shown.push(performance.now() - replyAt[cmd]);
    out.rows = box.children.length;
  }
  return out;
}

function stats(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { first: xs[0], min: s[0], median: q(0.5), p90: q(0.9), max: s[s.length - 1] };
}

const fmt = (n) => n.toFixed(1);

// One line per drawing; `engine` names where it ran.
function report(engine, results, runs) {
  const os = require('node:os');
  const lines = [`bench ${engine}: ${os.cpus().length} cpus, load average ${os.loadavg().map((x) => x.toFixed(1)).join(' ')}`];
  for (const [label, r] of results) {
    const a = stats(r.reply);
    const b = stats(r.frame);
    const c = stats(r.shown);
    lines.push(`bench ${engine} ${label} (${r.rows} rows drawn, ${runs} runs): reply→drawn first ${fmt(a.first)} ms, `
      + `min ${fmt(a.min)} ms, median ${fmt(a.median)} ms, p90 ${fmt(a.p90)} ms, max ${fmt(a.max)} ms; `
      + `reply→next frame median ${fmt(b.median)} ms, p90 ${fmt(b.p90)} ms; `
      + `reply→frame handed on median ${fmt(c.median)} ms, p90 ${fmt(c.p90)} ms; `
      + `target < ${TARGET_MS} ms: ${b.median < TARGET_MS && b.p90 < TARGET_MS ? 'met' : 'NOT met'}`);
  }
  return lines.join('\n');
}

// The fixture as the program stores it (feed_store.json).
function storeJson(f) {
  const d = f.db;
  return JSON.stringify({
    rooms: d.rooms, mute: d.mute, os_toast: d.os_toast, onboarded: d.onboarded,
    notif_size: d.notif_size, channels: d.channels, subs: d.subs,
  });
}

module.exports = { fixture, BIG_ROOM, measureInPage, report, storeJson };

if (require.main === module) fs.writeFileSync(process.argv[2], storeJson(fixture()));
