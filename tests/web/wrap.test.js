'use strict';
// Korean text wraps between words on every view of our pages, and a run too
// long for its line breaks rather than being cut off.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { harnessForFile } = require('./harness');
const fx = require('./fixtures');

const h = harnessForFile();

// Words (runs without blanks) holding Hangul that the page split over two
// lines, and boxes whose text runs out of them sideways; in the elements
// that `selector` finds and are drawn.
function wrapFaults(selector) {
  const broken = [];
  const cut = [];
  for (const root of document.querySelectorAll(selector)) {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const box = node.parentElement;
      if (!box.getClientRects().length || getComputedStyle(box).visibility === 'hidden') continue;
      const re = /\S+/g;
      for (let m = re.exec(node.data); m; m = re.exec(node.data)) {
        if (!/[\uac00-\ud7a3]/.test(m[0])) continue;
        const range = document.createRange();
        range.setStart(node, m.index);
        range.setEnd(node, m.index + m[0].length);
        const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.bottom)));
        const width = range.getBoundingClientRect().width;
        if (lines.size > 1 && width < box.getBoundingClientRect().width) broken.push(m[0]);
      }
      const style = getComputedStyle(box);
      if (style.textOverflow !== 'ellipsis' && style.whiteSpace !== 'nowrap' && box.scrollWidth > box.clientWidth + 1
        && style.overflowX !== 'visible') cut.push(box.textContent.slice(0, 30));
    }
  }
  return { broken, cut };
}

const VIEWS = [
  ['login', { channels: ['cafe'], onboarded: false }, null, '#login'],
  ['channels', { channels: [], subs: [] }, null, '#channels'],
  ['settings', {}, (v) => v.click('#rb-set'), '#setpane'],
  ['add-board', {}, (v) => v.click('#rb-add'), '#addboard'],
  ['empty list', { rooms: {}, subs: [] }, null, '#side, #detail'],
  ['empty room', { rooms: {}, subs: [] }, (v) => v.page.evaluate(() => openRoom({ cid: 'x', name: '빈 방', src: 'cafe' })), '#room'],
];

describe('Korean text wraps between words', () => {
  for (const [label, db, open, selector] of VIEWS) {
    for (const width of [1180, 760]) {
      it(label + ' at ' + width + ' px', async () => {
        const base = fx.homeFixture();
        const v = await h.open(Object.assign(base, { db: Object.assign(base.db, db) }), { width, height: 640 });
        if (open) await open(v);
        await v.settle();
        assert.deepEqual(await v.page.evaluate(wrapFaults, selector), { broken: [], cut: [] });
        if (width === 760) await v.shot('wrap-' + label.replace(/ /g, '-'));
        await v.close();
      });
    }
  }

  it('posts and the popup card: long titles wrap between words, and a run without blanks still breaks', async () => {
    const t = fx.NOW();
    const long = '아주 긴 제목이 이어집니다 '.repeat(12) + '띄어쓰기없이아주길게이어지는한글문장이끝없이계속되어한줄에들어가지않습니다'.repeat(2);
    const rooms = fx.roomsOf([fx.room('wrap', '줄바꿈 카페', [fx.item('w1', long, { ts: t - 60, body: long })])]);
    const base = fx.homeFixture();
    const v = await h.open(Object.assign(base, { db: Object.assign(base.db, { rooms, subs: [] }) }), { width: 760, height: 640 });
    await v.page.locator('#rooms .row', { hasText: '줄바꿈 카페' }).click();
    await v.settle();
    const faults = await v.page.evaluate(wrapFaults, '#msgs .ttl');
    assert.deepEqual(faults.broken.filter((w) => !w.startsWith('띄어쓰기없이')), []);
    assert.deepEqual(faults.cut, []);
    const fits = await v.page.evaluate(() => {
      const t = document.querySelector('#msgs .ttl');
      return t.scrollWidth <= t.clientWidth + 1 && t.getBoundingClientRect().right <= t.closest('.bubble').getBoundingClientRect().right;
    });
    assert.ok(fits, 'the run without blanks breaks inside the bubble');
    await v.close();

    const card = await h.open({}, { page: 'toast.html', width: 344, height: 118, bridge: true, ready: false });
    await card.page.evaluate((title) => window.__toast({ room: '줄바꿈 카페', kind: '게시판', title, body: '본문', extra: 3 }), '오늘 올라온 새 글의 제목이 두 줄에 걸쳐 이어지는 경우입니다');
    assert.deepEqual((await card.page.evaluate(wrapFaults, '#title')).broken, []);
    await card.close();
  });
});
