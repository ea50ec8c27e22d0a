'use strict';
// Long rooms and collections: the newest posts are drawn first and the older
// ones a page at a time as the user scrolls up. Whatever part is on screen
// is what one drawing of every post would show from its first post on: each
// row with its unread ring, a day separator over the first post, and one
// before each change of day.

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

function firstPost(posts, seq) {
  const title = seq.find((s) => s.startsWith('post ')).replace(/^post /, '').replace(/ \*$/, '');
  return posts.findIndex((p) => p.title === title);
}

describe('long rooms and collections draw the newest posts first', () => {
  const views = [
    ['room', 'msgs', (v) => v.page.locator('#rooms .row', { hasText: '긴 카페' }).click(), (p) => p],
    ['saved collection', 'coll-msgs', (v) => v.page.locator('#rb-saved').click(), (p) => p.filter((x) => x.saved)],
  ];
  for (const [label, box, open, shown] of views) {
    it(label + ': scrolling up brings the older posts with their separators and rings, up to the oldest', async () => {
      const v = await h.open(fixture());
      await open(v);
      await v.settle();
      const posts = shown(longPosts());
      let seq = await onScreen(v, box);
      let first = firstPost(posts, seq);
      assert.ok(first > 0, 'a long list is not drawn whole at once');
      assert.deepEqual(seq, expectedFrom(posts, first));
      const atBottom = await v.page.evaluate((id) => {
        const m = document.getElementById(id);
        return m.scrollTop + m.clientHeight >= m.scrollHeight - 1;
      }, box);
      assert.ok(atBottom, 'the newest post is in view');

      for (let step = 0; first > 0; step++) {
        assert.ok(step < 20, 'the oldest post is reached');
        await v.page.evaluate((id) => {
          document.getElementById(id).scrollTop = 0;
        }, box);
        await v.settle();
        seq = await onScreen(v, box);
        const next = firstPost(posts, seq);
        assert.ok(next < first, 'older posts came above');
        first = next;
        assert.deepEqual(seq, expectedFrom(posts, first), 'seams joined as one drawing from post ' + first);
      }
      assert.deepEqual(v.problems, []);
      await v.close();
    });
  }

  it('the posts on screen stay where they are while older ones are drawn above', async () => {
    const v = await h.open(fixture());
    await v.page.locator('#rooms .row', { hasText: '긴 카페' }).click();
    await v.settle();
    const moved = await v.page.evaluate(async () => {
      const box = document.getElementById('msgs');
      const rows = box.children.length;
      box.scrollTop = 30;
      const top = box.getBoundingClientRect().top;
      const ref = [...box.querySelectorAll('.msg')].find((m) => m.getBoundingClientRect().bottom > top);
      const before = ref.getBoundingClientRect().top;
      await new Promise((r) => box.addEventListener('scroll', () => requestAnimationFrame(() => r()), { once: true }));
      return { grew: box.children.length > rows, by: ref.getBoundingClientRect().top - before, scrollTop: box.scrollTop };
    });
    assert.ok(moved.grew, 'older posts were drawn');
    assert.ok(Math.abs(moved.by) < 1, 'the post in view moved by ' + moved.by + ' px');
    assert.ok(moved.scrollTop > 30, 'the view followed the posts drawn above');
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
