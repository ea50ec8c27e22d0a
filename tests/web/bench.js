'use strict';
// Rendering benchmark of the feed home: the room list with 200 rooms and a
// room of 500 posts, timed from the reply that the drawing waits for to the
// finished drawing (DOM built and laid out), then to the next frame.
// It prints its numbers; it never fails on them.

const { Harness } = require('./harness');
const fx = require('./fixtures');

const RUNS = 25;
const TARGET_MS = 50;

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

function stats(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { first: xs[0], min: s[0], median: q(0.5), p90: q(0.9), max: s[s.length - 1] };
}

const fmt = (n) => n.toFixed(1);

async function main() {
  const h = await new Harness().start();
  try {
    const v = await h.open(fixture());
    const measure = (which, runs) => v.page.evaluate(async ([w, n]) => {
      const out = { reply: [], frame: [], rows: 0 };
      for (let i = 0; i < n; i++) {
        // Let the previous drawing's image failures and timers run out first.
        await new Promise((r) => setTimeout(r, 40));
        let cmd;
        if (w === 'rooms') {
          cmd = 'feed_rooms';
          await renderRooms();
        } else {
          cmd = 'feed_items';
          await renderRoom();
        }
        // Force style and layout, as the frame would.
        const box = document.getElementById(w === 'rooms' ? 'rooms' : 'msgs');
        box.getBoundingClientRect();
        void box.scrollHeight;
        const drawn = performance.now();
        out.reply.push(drawn - window.__bridge.replyAt[cmd]);
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        out.frame.push(performance.now() - window.__bridge.replyAt[cmd]);
        out.rows = box.children.length;
      }
      return out;
    }, [which, runs]);

    await v.page.evaluate(() => {
      showHidden = true;
    });
    const rooms = await measure('rooms', RUNS);
    await v.page.evaluate(() => openRoom({ cid: 'bigroom', name: '큰 카페', src: 'cafe' }));
    await v.settle();
    const room = await measure('room', RUNS);

    const lines = [
      ['room list, 200 rooms + 5 boards', rooms],
      ['room of 500 posts', room],
    ];
    const os = require('node:os');
    console.log(`bench machine: ${os.cpus().length} cpus, load average ${os.loadavg().map((x) => x.toFixed(1)).join(' ')}`);
    for (const [label, r] of lines) {
      const a = stats(r.reply);
      const b = stats(r.frame);
      console.log(`bench ${label} (${r.rows} rows drawn, ${RUNS} runs): reply→drawn first ${fmt(a.first)} ms, min ${fmt(a.min)} ms, median ${fmt(a.median)} ms, p90 ${fmt(a.p90)} ms, max ${fmt(a.max)} ms; reply→next frame median ${fmt(b.median)} ms; target < ${TARGET_MS} ms: ${a.median < TARGET_MS ? 'met' : 'NOT met'}`);
    }
    await v.close();
  } finally {
    await h.stop();
  }
}

main().catch((e) => {
  console.error('bench failed: ' + (e && e.stack ? e.stack : e));
  process.exit(1);
});
