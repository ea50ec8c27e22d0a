'use strict';
// The rail at a large screen and at the main window's minimum size: however
// many boards there are, the tools and the foot stay in view and answer a
// click where they are drawn, and the boards scroll, showing that they do.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { harnessForFile } = require('./harness');
const fx = require('./fixtures');

const h = harnessForFile({ scrollbars: true });

// The main window's minimum inner size (src/shell_logic/layout.h); the UI
// page covers the whole window while the feed home shows.
const SIZES = [
  { name: '1920x1080', width: 1920, height: 1080 },
  { name: '760x520', width: 760, height: 520 },
];
const BOARD_COUNTS = [1, 6, 12];
const FIXED = ['#rb-add', '#rb-saved', '#rb-trash', '#rb-set', '#rb-bell', '#rb-profile'];

function boards(n) {
  const names = ['야구 갤러리', '핫딜', '주식 갤러리', '포텐', '뽐뿌 자유', '더쿠 핫', '코인', '축구', '요리', '여행', '게임', '영화'];
  return Array.from({ length: n }, (_, i) => fx.sub('b' + i, names[i % names.length]));
}

const feedClass = (v) => v.page.evaluate(() => document.getElementById('feed').className);

// Where the element is drawn, when all of it lies in the window and the
// point at its centre hits it (nothing covers it there); else a reason.
function placeOf(v, selector) {
  return v.page.locator(selector).evaluate((e) => {
    const r = e.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) return { why: 'not drawn' };
    if (r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth) {
      return { why: 'outside the window: ' + JSON.stringify([r.top, r.bottom, innerHeight]) };
    }
    // A scroller that clips it counts as covering it.
    for (let p = e.parentElement; p; p = p.parentElement) {
      const c = p.getBoundingClientRect();
      if (getComputedStyle(p).overflowY !== 'visible' && (r.top < c.top || r.bottom > c.bottom)) {
        return { why: 'clipped by #' + p.id };
      }
    }
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    const hit = document.elementFromPoint(x, y);
    if (!hit || !e.contains(hit)) return { why: 'covered by ' + (hit ? hit.outerHTML.slice(0, 60) : 'nothing') };
    return { x, y };
  });
}

// Clicks at the drawn place itself: a locator's click would scroll the
// element into view first and hide the fault.
async function clickWhereDrawn(v, selector) {
  const at = await placeOf(v, selector);
  assert.ok(!at.why, selector + ': ' + at.why);
  await v.page.mouse.click(at.x, at.y);
  await v.settle();
}

// What a click on each fixed button does, and how to get back to the list.
const EFFECTS = {
  '#rb-add': async (v) => {
    assert.equal(await feedClass(v), 'add');
    await v.click('#ab-cancel');
  },
  '#rb-saved': async (v) => assert.equal(await feedClass(v), 'saved'),
  '#rb-trash': async (v) => assert.equal(await feedClass(v), 'trash'),
  '#rb-set': async (v) => assert.equal(await feedClass(v), 'set'),
  '#rb-bell': async (v) => {
    assert.ok((await v.calls('feed_mute')).some((c) => c.args.on === true));
  },
  '#rb-profile': async (v) => {
    assert.ok(await v.visible('#profile-pop'));
    await v.click('#side-title');
  },
};

describe('the rail', () => {
  for (const size of SIZES) {
    for (const n of BOARD_COUNTS) {
      it(size.name + ', ' + n + ' board' + (n > 1 ? 's' : '') + ': every fixed button in view and clickable', async () => {
        const f = fx.homeFixture();
        f.db.subs = boards(n);
        const v = await h.open(f, { width: size.width, height: size.height });
        assert.equal(await v.page.locator('#rail-subs .rail-sub').count(), n);
        for (const b of FIXED) {
          await clickWhereDrawn(v, b);
          await EFFECTS[b](v);
        }
        // Still in view after the board list was scrolled to its end.
        await v.page.locator('#rail-head').evaluate((e) => {
          e.scrollTop = e.scrollHeight;
        });
        for (const b of FIXED) {
          const at = await placeOf(v, b);
          assert.ok(!at.why, b + ' with the boards scrolled: ' + at.why);
        }
        // The last board can be brought into view and opened.
        await clickWhereDrawn(v, '#rail-subs .rail-sub:last-child');
        assert.equal(await feedClass(v), 'room');

        const m = await v.page.locator('#rail-head').evaluate((e) => ({
          overflows: e.scrollHeight > e.clientHeight,
          bar: e.offsetWidth - e.clientWidth,
        }));
        if (m.overflows) assert.ok(m.bar > 0, 'a list that scrolls shows a scrollbar');
        if (n === 12) {
          assert.ok(m.overflows, 'twelve boards are more than the rail holds');
          await v.page.locator('#rail-head').evaluate((e) => {
            e.scrollTop = 0;
          });
          await v.shot('rail-12-boards-' + size.name);
        }
        assert.deepEqual(v.problems, []);
        await v.close();
      });
    }
  }
});
