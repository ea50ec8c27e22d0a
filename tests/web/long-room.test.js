'use strict';
// Long rooms and collections: every post is drawn from the first drawing,
// each row with its unread ring, a day separator over the first post and one
// before each change of day; a watch step's drawing keeps the reader's place.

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

const onScreen = (v, id) => v.page.evaluate((box) => [...document.getElementById(box).children].map((c) => (c.classList.contains('day')
  ? 'day ' + c.textContent
  : 'post ' + c.querySelector('.ttl').textContent + (c.querySelector('.bubble.unread') ? ' *' : ''))), id);


// Where the reader is: the first post whose bottom is below the top of the
// view, and how far its top lies from the view's top.
const readerPlace = (v, id) => v.page.evaluate((box) => {
  const m = document.getElementById(box);
  const top = m.getBoundingClientRect().top;
  const row = [...m.querySelectorAll('.msg')].find((r) => r.getBoundingClientRect().bottom > top);
  return {
    title: row.querySelector('.ttl').textContent,
    offset: Math.round(row.getBoundingClientRect().top - top),
    atBottom: m.scrollTop + m.clientHeight >= m.scrollHeight - 1,
    rows: m.querySelectorAll('.msg').length,
    last: [...m.querySelectorAll('.ttl')].pop().textContent,
  };
}, id);

// Puts post `index` (oldest first) 2 px below the top of the view.
const scrollToPost = (v, id, index) => v.page.evaluate(([box, i]) => {
  const m = document.getElementById(box);
  const row = m.querySelectorAll('.msg')[i];
  m.scrollTop += row.getBoundingClientRect().top - m.getBoundingClientRect().top - 2;
}, [id, index]);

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

describe('long rooms and collections', () => {
  const views = [
    ['room', 'msgs', (v) => v.page.locator('#rooms .row', { hasText: '긴 카페' }).click(), (p) => p],
    ['saved collection', 'coll-msgs', (v) => v.page.locator('#rb-saved').click(), (p) => p.filter((x) => x.saved)],
  ];
  for (const [label, box, open, shown] of views) {
    it(label + ': drawn whole from the first drawing, with its separators and rings; Home and End reach both ends', async () => {
      const v = await h.open(fixture());
      await open(v);
      await v.settle();
      const posts = shown(longPosts());
      assert.deepEqual(await onScreen(v, box), expectedFrom(posts, 0));
      let place = await readerPlace(v, box);
      assert.ok(place.atBottom, 'the newest post is in view');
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
      await scrollToPost(v, box, posts.length - back);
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
      assert.deepEqual([after.title, after.offset, after.rows], [before.title, before.offset, before.rows], 'rings gone, place kept');
      assert.equal(await v.page.locator('#' + box + ' .bubble.unread').count(), 0);
      await newPost(v, 'fresh', '방금 온 글', longPosts().pop().ts + 60);
      after = await readerPlace(v, box);
      assert.deepEqual([after.title, after.offset, after.rows], [before.title, before.offset, before.rows + 1], 'the new post came below');
      assert.equal(after.last, '방금 온 글');
      assert.ok(!after.atBottom, 'the view did not follow');

      // At the bottom, the view follows the newest post.
      await v.page.evaluate((id) => {
        const m = document.getElementById(id);
        m.scrollTop = m.scrollHeight;
      }, box);
      await newPost(v, 'fresher', '또 온 글', longPosts().pop().ts + 120);
      after = await readerPlace(v, box);
      assert.ok(after.atBottom, 'a reader at the bottom sees the newest post');
      assert.equal((await inView(v, box)).pop(), '또 온 글');
      await v.close();
    });
  }

  it('a room of 500 posts: Home shows the oldest post', async () => {
    const t = fx.NOW();
    const items = Array.from({ length: 500 }, (_, k) => fx.item('n' + k, '게시글 ' + k, {
      ts: t - (500 - k) * 900, body: k % 3 ? '본문 ' + k : '', img: k % 10 === 0 ? 'https://127.0.0.1:9/p' + k + '.jpg' : '',
    }));
    const f = fx.homeFixture({ emitFeed: false });
    f.db.rooms.big = fx.room('big', '큰 카페', items);
    const v = await h.open(f);
    await v.page.locator('#rooms .row', { hasText: '큰 카페' }).click();
    await v.settle();
    await v.page.focus('#msgs');
    await v.page.keyboard.press('Home');
    await v.page.waitForFunction(() => document.getElementById('msgs').scrollTop === 0);
    assert.equal((await inView(v, 'msgs'))[0], '게시글 0');
    await v.shot('long-room-home');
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
