'use strict';
// Long rooms and collections: only the rows near the view are made, and
// wherever the reader goes every post shows there with its unread ring, a
// day separator over the first post and one before each change of day; a
// jump lands on posts at once; a watch step's drawing keeps the reader's
// place.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { harnessForFile } = require('./harness');
const fx = require('./fixtures');

const h = harnessForFile();

// 150 posts over three days of 2024 in local time (40, 50 and 60 of them),
// every fifth unread and two of every three saved; oldest first, as stored.
const DAYS = [[1, 40], [2, 50], [3, 60]];
function longPosts() {
  const posts = [];
  for (const [day, count] of DAYS) {
    for (let k = 0; k < count; k++) {
      const i = posts.length;
      posts.push({
        title: '긴 글 ' + i,
        day: '3월 ' + day + '일',
        ts: new Date(2024, 2, day, 8, k).getTime() / 1000,
        unread: i % 5 === 0,
        saved: i % 3 !== 0,
      });
    }
  }
  return posts;
}

function fixture() {
  const items = longPosts().map((p, i) => fx.item('long' + i, p.title, { ts: p.ts, read: !p.unread, saved: p.saved }));
  const f = fx.homeFixture({ emitFeed: false });
  f.db.rooms.long = fx.room('long', '긴 카페', items);
  return f;
}

// What one drawing of posts[from..] shows: a separator over the first, then
// the walk with a separator at each change of day.
function expectedFrom(posts, from) {
  const out = [];
  for (let i = from; i < posts.length; i++) {
    if (i === from || posts[i].day !== posts[i - 1].day) out.push('day ' + posts[i].day);
    out.push('post ' + posts[i].title + (posts[i].unread ? ' *' : ''));
  }
  return out;
}

// What the area's rows show now, in order.
const rowsNow = (v, id) => v.page.evaluate((box) => [...document.getElementById(box).querySelectorAll('.day, .msg')].map((c) => (c.classList.contains('day')
  ? 'day ' + c.textContent
  : 'post ' + c.querySelector('.ttl').textContent + (c.querySelector('.bubble.unread') ? ' *' : ''))), id);

// Only the rows near the view are made: walks the area from the top to the
// bottom and back, half a view a frame, and gives what its rows showed on
// the way, in order. At every step the rows must be one unbroken run of
// `expected` (no separator twice or missing at a window's edge), and the
// view must be covered by rows.
async function walk(v, id, expected) {
  const steps = await v.page.evaluate(async (box) => {
    const m = document.getElementById(box);
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const label = (c) => (c.classList.contains('day')
      ? 'day ' + c.textContent
      : 'post ' + c.querySelector('.ttl').textContent + (c.querySelector('.bubble.unread') ? ' *' : ''));
    const out = [];
    const look = () => {
      const r = m.getBoundingClientRect();
      const rows = [...m.querySelectorAll('.day, .msg')];
      out.push({
        rows: rows.map(label),
        covered: rows.length > 0 && rows[0].getBoundingClientRect().top <= r.top + 30 && rows[rows.length - 1].getBoundingClientRect().bottom >= r.bottom - 30,
        at: m.scrollTop,
      });
    };
    m.scrollTop = 0;
    await frame();
    look();
    while (m.scrollTop + m.clientHeight < m.scrollHeight - 1) {
      m.scrollTop += m.clientHeight / 2;
      await frame();
      look();
    }
    while (m.scrollTop > 0) {
      m.scrollTop -= m.clientHeight / 2;
      await frame();
      look();
    }
    return out;
  }, id);
  const seen = [];
  for (const step of steps) {
    const from = expected.indexOf(step.rows[0]);
    assert.ok(from >= 0, 'a window starts at ' + step.rows[0]);
    assert.deepEqual(step.rows, expected.slice(from, from + step.rows.length), 'one unbroken run at ' + step.at);
    assert.ok(step.covered || step.rows.length === expected.length, 'rows cover the view at ' + step.at);
    for (const r of step.rows) if (!seen.includes(r)) seen.push(r);
  }
  return seen;
}

// Where the reader is: the first post whose bottom is below the top of the
// view, how far its top lies from the view's top, and how many rows are
// made.
const readerPlace = (v, id) => v.page.evaluate((box) => {
  const m = document.getElementById(box);
  const top = m.getBoundingClientRect().top;
  const row = [...m.querySelectorAll('.msg')].find((r) => r.getBoundingClientRect().bottom > top);
  return {
    title: row.querySelector('.ttl').textContent,
    offset: Math.round(row.getBoundingClientRect().top - top),
    atBottom: m.scrollTop + m.clientHeight >= m.scrollHeight - 1,
    rows: m.querySelectorAll('.day, .msg').length,
  };
}, id);

// Puts the post titled `title` (the `index`th, oldest first) 2 px below the
// top of the view, scrolling a view at a time towards it until it is made.
const scrollToPost = (v, id, index, title) => v.page.evaluate(async ([box, i, t]) => {
  const m = document.getElementById(box);
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  for (let tries = 0; tries < 400; tries++) {
    const rows = [...m.querySelectorAll('.msg')];
    const row = rows.find((r) => r.querySelector('.ttl').textContent === t);
    if (row) {
      const off = row.getBoundingClientRect().top - m.getBoundingClientRect().top;
      if (Math.abs(off - 2) < 1) return;
      m.scrollTop += off - 2;
    } else {
      const first = Number(/(\d+)$/.exec(rows[0].querySelector('.ttl').textContent)[1]);
      m.scrollTop += (i < first ? -1 : 1) * m.clientHeight * 0.8;
    }
    await frame();
  }
  throw new Error('post ' + t + ' never came into view');
}, [id, index, title]);

// What shows inside the view, by title.
const inView = (v, id) => v.page.evaluate((box) => {
  const m = document.getElementById(box);
  const r = m.getBoundingClientRect();
  return [...m.querySelectorAll('.msg')].filter((row) => {
    const b = row.getBoundingClientRect();
    return b.bottom > r.top && b.top < r.bottom;
  }).map((row) => row.querySelector('.ttl').textContent);
}, id);

// A post that the watcher filed (saved, so that the collection shows it
// too), and the watch step's event.
async function newPost(v, id, title, ts) {
  await v.page.evaluate((it) => {
    window.__bridge.db.rooms.long.items.push(it);
  }, fx.item(id, title, { ts, saved: true }));
  await v.push('tl://feed', 1);
}

// A room of 500 posts (every third without a body, every tenth with a
// picture that never loads), opened.
async function openBigRoom() {
  const t = fx.NOW();
  const items = Array.from({ length: 500 }, (_, k) => fx.item('n' + k, '게시글 ' + k, {
    ts: t - (500 - k) * 900, body: k % 3 ? '본문 ' + k : '', img: k % 10 === 0 ? 'https://127.0.0.1:9/p' + k + '.jpg' : '',
  }));
  const f = fx.homeFixture({ emitFeed: false });
  f.db.rooms.big = fx.room('big', '큰 카페', items);
  const v = await h.open(f);
  await v.page.locator('#rooms .row', { hasText: '큰 카페' }).click();
  await v.settle();
  return v;
}

describe('long rooms and collections', () => {
  const views = [
    ['room', 'msgs', (v) => v.page.locator('#rooms .row', { hasText: '긴 카페' }).click(), (p) => p],
    ['saved collection', 'coll-msgs', (v) => v.page.locator('#rb-saved').click(), (p) => p.filter((x) => x.saved)],
  ];
  for (const [label, box, open, shown] of views) {
    it(label + ': rows near the view only, every post on the way with its separators and rings; Home and End reach both ends', async () => {
      const v = await h.open(fixture());
      await open(v);
      await v.settle();
      const posts = shown(longPosts());
      const place = await readerPlace(v, box);
      assert.ok(place.atBottom, 'the newest post is in view');
      assert.ok(place.rows < posts.length / 2, place.rows + ' rows made for ' + posts.length + ' posts');
      assert.deepEqual((await rowsNow(v, box)).slice(-2), expectedFrom(posts, posts.length - 2).slice(-2), 'the newest posts last');
      await v.page.focus('#' + box);
      await v.page.keyboard.press('Home');
      await v.page.waitForFunction((id) => document.getElementById(id).scrollTop < 1, box, { timeout: 5000 }).catch(async () => assert.fail('Home left scrollTop at ' + await v.page.evaluate((id) => [document.getElementById(id).scrollTop, document.activeElement.id], box)));
      assert.equal((await inView(v, box))[0], posts[0].title, 'Home shows the oldest post');
      // The key scrolls smoothly: let Home's scroll end before the next key.
      await v.page.evaluate((id) => new Promise((r) => {
        const m = document.getElementById(id);
        let last = -1;
        let still = 0;
        const tick = () => {
          still = m.scrollTop === last ? still + 1 : 0;
          last = m.scrollTop;
          if (still >= 5) r();
          else requestAnimationFrame(tick);
        };
        tick();
      }), box);
      await v.page.keyboard.press('End');
      await v.page.waitForFunction((id) => {
        const m = document.getElementById(id);
        return m.scrollTop + m.clientHeight >= m.scrollHeight - 2;
      }, box, { timeout: 5000 }).catch(async () => assert.fail('End left the area at ' + await v.page.evaluate((id) => {
        const m = document.getElementById(id);
        return [m.scrollTop, m.clientHeight, m.scrollHeight, document.activeElement.id];
      }, box)));
      assert.equal((await inView(v, box)).pop(), posts[posts.length - 1].title, 'End shows the newest post');
      assert.deepEqual(await walk(v, box, expectedFrom(posts, 0)), expectedFrom(posts, 0));
      assert.deepEqual(v.problems, []);
      await v.close();
    });

    it(label + ': a reader 120 posts back keeps their place through "tl://feed" and a new post', async () => {
      const v = await h.open(fixture());
      await open(v);
      await v.settle();
      const posts = shown(longPosts());
      // 120 back in the room; the collection holds only 100.
      const back = Math.min(120, posts.length - 20);
      await scrollToPost(v, box, posts.length - back, posts[posts.length - back].title);
      const before = await readerPlace(v, box);
      assert.equal(before.title, posts[posts.length - back].title);
      assert.ok(!before.atBottom);

      // A watch step that changed nothing, then one that marked every post
      // read (every row's ring goes), then one with a new post in the room.
      await v.push('tl://feed', 0);
      assert.deepEqual(await readerPlace(v, box), before, 'an unchanged step moves nothing');
      await v.page.evaluate(() => {
        for (const it of window.__bridge.db.rooms.long.items) it.read = true;
      });
      await v.push('tl://feed', 0);
      let after = await readerPlace(v, box);
      assert.deepEqual([after.title, after.offset], [before.title, before.offset], 'rings gone, place kept');
      assert.equal(await v.page.locator('#' + box + ' .bubble.unread').count(), 0);
      const length = await v.page.evaluate((id) => document.getElementById(id).scrollHeight, box);
      await newPost(v, 'fresh', '방금 온 글', longPosts().pop().ts + 60);
      after = await readerPlace(v, box);
      assert.deepEqual([after.title, after.offset], [before.title, before.offset], 'the new post came below');
      assert.ok(!after.atBottom, 'the view did not follow');
      assert.ok(await v.page.evaluate((id) => document.getElementById(id).scrollHeight, box) > length, 'the area grew');

      // At the bottom, the newest post shows, and the view follows the next.
      await v.page.evaluate((id) => new Promise((r) => {
        const m = document.getElementById(id);
        m.scrollTop = m.scrollHeight;
        requestAnimationFrame(() => {
          m.scrollTop = m.scrollHeight;
          requestAnimationFrame(() => r());
        });
      }), box);
      assert.equal((await inView(v, box)).pop(), '방금 온 글');
      await newPost(v, 'fresher', '또 온 글', longPosts().pop().ts + 120);
      after = await readerPlace(v, box);
      assert.ok(after.atBottom, 'a reader at the bottom sees the newest post');
      assert.equal((await inView(v, box)).pop(), '또 온 글');
      await v.close();
    });
  }

  it('a room of 500 posts: Home shows the oldest post', async () => {
    const v = await openBigRoom();
    await v.page.focus('#msgs');
    await v.page.keyboard.press('Home');
    await v.page.waitForFunction(() => document.getElementById('msgs').scrollTop === 0);
    assert.equal((await inView(v, 'msgs'))[0], '게시글 0');
    await v.shot('long-room-home');
    await v.close();
  });

  it('a jump to the middle of 500 posts shows the posts there in the frame, and a watch step keeps them', async () => {
    const t = fx.NOW();
    const v = await openBigRoom();
    // As a drag of the scrollbar puts it: the middle of the area, and what
    // the rows show at the next frame.
    const jump = await v.page.evaluate(() => new Promise((r) => {
      const m = document.getElementById('msgs');
      const length = m.scrollHeight;
      m.scrollTop = length / 2;
      requestAnimationFrame(() => {
        const box = m.getBoundingClientRect();
        const rows = [...m.querySelectorAll('.msg')];
        const shown = rows.filter((row) => {
          const b = row.getBoundingClientRect();
          return b.bottom > box.top && b.top < box.bottom;
        });
        r({
          length,
          lengthNow: m.scrollHeight,
          made: rows.length,
          titles: rows.map((row) => Number(row.querySelector('.ttl').textContent.split(' ')[1])),
          shown: shown.map((row) => Number(row.querySelector('.ttl').textContent.split(' ')[1])),
          covered: shown.length > 0 && shown[0].getBoundingClientRect().top <= box.top && shown[shown.length - 1].getBoundingClientRect().bottom >= box.bottom,
        });
      });
    }));
    assert.ok(jump.covered, 'posts fill the view: ' + JSON.stringify(jump.shown));
    assert.ok(jump.shown[0] > 150 && jump.shown[0] < 350, 'the middle posts show: ' + jump.shown[0]);
    assert.deepEqual(jump.titles, jump.titles.map((_, i) => jump.titles[0] + i), 'one unbroken run of posts');
    assert.ok(jump.made < 100, jump.made + ' rows made');
    assert.ok(Math.abs(jump.lengthNow - jump.length) < jump.length * 0.05, 'the area kept about its length: ' + jump.length + ' → ' + jump.lengthNow);

    await v.settle();
    const before = await readerPlace(v, 'msgs');
    await v.push('tl://feed', 0);
    assert.deepEqual(await readerPlace(v, 'msgs'), before, 'a watch step in the middle moves nothing');
    await v.page.evaluate((it) => window.__bridge.db.rooms.big.items.push(it), fx.item('n500', '게시글 500', { ts: t }));
    await v.push('tl://feed', 1);
    const after = await readerPlace(v, 'msgs');
    assert.deepEqual([after.title, after.offset, after.atBottom], [before.title, before.offset, false], 'a new post below moves nothing');
    assert.deepEqual(v.problems, []);
    await v.close();
  });

  it('a day separator at the edge of the rows made shows once, over its first post', async () => {
    const v = await h.open(fixture());
    await v.page.locator('#rooms .row', { hasText: '긴 카페' }).click();
    await v.settle();
    const posts = longPosts();
    const expected = expectedFrom(posts, 0);
    // The first post of 3월 2일 at the top of the view: its separator just
    // above it, then a watch step.
    await scrollToPost(v, 'msgs', 40, posts[40].title);
    let rows = await rowsNow(v, 'msgs');
    const at = rows.indexOf('post ' + posts[40].title + ' *');
    assert.equal(rows[at - 1], 'day 3월 2일');
    const before = await readerPlace(v, 'msgs');
    await v.push('tl://feed', 0);
    assert.deepEqual(await readerPlace(v, 'msgs'), before);
    // Opening the room marked its posts read: that step took the rings.
    const plain = (xs) => xs.map((x) => x.replace(/ \*$/, ''));
    const walkOrder = plain(expected);
    rows = await rowsNow(v, 'msgs');
    assert.deepEqual(rows, walkOrder.slice(walkOrder.indexOf(rows[0]), walkOrder.indexOf(rows[0]) + rows.length));
    // Jumps from the top to places around it, so that the rows made start
    // and end at every row there, the separator among them.
    const runs = await v.page.evaluate(async () => {
      const m = document.getElementById('msgs');
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const sep = [...m.querySelectorAll('.day')].find((d) => d.textContent === '3월 2일');
      const there = m.scrollTop + sep.getBoundingClientRect().top - m.getBoundingClientRect().top;
      const out = [];
      for (let y = there - 2.5 * m.clientHeight; y < there + 2.5 * m.clientHeight; y += 25) {
        m.scrollTop = 0;
        await frame();
        m.scrollTop = y;
        await frame();
        out.push([...m.querySelectorAll('.day, .msg')].map((c) => (c.classList.contains('day')
          ? 'day ' + c.textContent
          : 'post ' + c.querySelector('.ttl').textContent + (c.querySelector('.bubble.unread') ? ' *' : ''))));
      }
      return out;
    });
    let edges = 0;
    for (const run of runs) {
      const from = walkOrder.indexOf(run[0]);
      assert.deepEqual(run, walkOrder.slice(from, from + run.length));
      if (run[0] === 'day 3월 2일' || run[run.length - 1] === 'day 3월 2일' || run[0] === 'post ' + posts[40].title) edges++;
    }
    assert.ok(edges > 0, 'some window began or ended at the separator');
    await v.close();
  });

  it('a drawing of another room leaves nothing of the long one to scroll into', async () => {
    const f = fixture();
    f.db.subs.push(fx.sub('b2', '새 게시판'));
    const v = await h.open(f);
    await v.page.locator('#rooms .row', { hasText: '긴 카페' }).click();
    await v.settle();
    for (const [name, titles] of [['새 게시판', []], ['중고나라', ['아이폰 15 프로 팝니다', '맥북 에어 M2 급처', '에어팟 프로 2세대 미개봉']]]) {
      await v.page.locator('#rooms .row', { hasText: name }).click();
      await v.settle();
      // A short area may not scroll at all: a scroll event stands for any.
      await v.page.evaluate(() => {
        const box = document.getElementById('msgs');
        box.scrollTop = 0;
        box.dispatchEvent(new Event('scroll'));
      });
      await v.settle();
      assert.deepEqual(await v.page.locator('#msgs .ttl').allTextContents(), titles, name);
    }
    await v.close();
  });
});

// The height that a row not yet drawn is given follows style.css: what a
// body, its three lines at most and a picture add to a row is what they add
// once drawn; a title-only row is within a little of its drawn height (the
// small texts' normal line heights are the estimate's own).
describe('row estimates', () => {
  const t = fx.NOW();
  const POSTS = [
    ['a title', fx.item('e1', '짧은 제목', { ts: t - 500 })],
    ['a title and a line of body', fx.item('e2', '본문 있는 글', { ts: t - 400, body: '한 줄 본문' })],
    ['a title and three lines of body at most', fx.item('e3', '긴 본문', { ts: t - 300, body: '여러 줄로 이어지는 본문입니다 '.repeat(40) })],
    ['a title and a picture', fx.item('e4', '사진 있는 글', { ts: t - 200, img: fx.DOT_PNG })],
  ];
  for (const where of ['room', 'saved']) {
    it('in a ' + where + ': ' + POSTS.map((p) => p[0]).join(', '), async () => {
      const items = POSTS.map(([, it]) => Object.assign({}, it, { saved: true }));
      const f = fx.homeFixture({ emitFeed: false });
      f.db.rooms = fx.roomsOf([fx.room('est', '추정 카페', items)]);
      const v = await h.open(f);
      if (where === 'room') await v.page.locator('#rooms .row', { hasText: '추정 카페' }).click();
      else await v.page.locator('#rb-saved').click();
      const box = where === 'room' ? 'msgs' : 'coll-msgs';
      // Pictures are in before the rows are read.
      await v.page.waitForFunction((id) => {
        const pics = [...document.querySelectorAll('#' + id + ' img.pic')];
        return pics.length === 1 && pics.every((i) => i.complete);
      }, box);
      const rows = await v.page.evaluate((id) => areaOf(document.getElementById(id)).entries.filter((e) => e.it)
        .map((e) => ({ title: e.it.title, est: e.est, drawn: e.node.getBoundingClientRect().height })), box);
      assert.deepEqual(rows.map((r) => r.title), POSTS.map(([, it]) => it.title));
      const [plain] = rows;
      assert.ok(Math.abs(plain.est - plain.drawn) < 3, 'a title: estimated ' + plain.est + ', drawn ' + plain.drawn);
      for (const r of rows.slice(1)) {
        const est = r.est - plain.est;
        const drawn = r.drawn - plain.drawn;
        assert.ok(Math.abs(est - drawn) < 0.5, r.title + ' adds ' + est + ' estimated, ' + drawn + ' drawn');
      }
      await v.close();
    });
  }
});
