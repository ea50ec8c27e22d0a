'use strict';
// The popup card, toast.html: its one inline script and one style element run
// under the page policy (by hash and by nonce); each call of window.__toast
// replaces the whole card.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { harnessForFile } = require('./harness');
const fx = require('./fixtures');

const h = harnessForFile();

const POST = {
  room: '중고나라', kind: '게시판', title: '맥북 에어 M2 급처합니다', body: '상태 좋아요. 직거래 선호합니다.',
  img: '', url: 'https://cafe.naver.com/joonggonara/123', extra: 0, size: 'simple',
};

async function openCard(over, payload) {
  const size = payload && payload.size === 'large' ? { width: 372, height: 300 } : { width: 344, height: 118 };
  const v = await h.open(Object.assign({}, over), Object.assign({ page: 'toast.html' }, size));
  await v.page.waitForFunction(() => typeof window.__toast === 'function');
  if (payload) await show(v, payload);
  return v;
}

async function show(v, payload) {
  await v.page.evaluate((p) => window.__toast && window.__toast(p), payload);
}

const card = (v) => v.page.evaluate(() => {
  const $ = (id) => document.getElementById(id);
  return {
    large: document.body.classList.contains('large'),
    room: $('room').textContent,
    kind: $('kind').textContent,
    chip: $('kind').className,
    title: $('title').textContent,
    body: $('body').hidden ? null : $('body').textContent,
    extra: $('extra').hidden ? null : $('extra').textContent,
    img: $('thumb').hidden ? null : $('thumb').getAttribute('src'),
  };
});

describe('popup card', () => {
  it('runs its inline script and style under the page policy', async () => {
    const v = await openCard({}, POST);
    assert.deepEqual(await v.cspViolations(), []);
    assert.deepEqual(v.problems, []);
    assert.equal(await v.page.locator('#card').evaluate((e) => getComputedStyle(e).borderTopLeftRadius), '14px');
    assert.equal(await v.page.locator('#thumb').getAttribute('referrerpolicy'), 'no-referrer');
    assert.equal(await v.page.title(), '팔리모 알림');
    await v.close();
  });

  it('chooses the large layout only for size exactly "large"', async () => {
    const v = await openCard({});
    for (const [size, large] of [['large', true], ['simple', false], ['LARGE', false], [undefined, false], [null, false]]) {
      await show(v, Object.assign({}, POST, { size }));
      assert.equal((await card(v)).large, large, String(size));
    }
    await v.close();
  });

  it('colours the chip by kind label; others get the plain chip with their label', async () => {
    const v = await openCard({});
    const cases = [
      ['게시판', 'chip board'], ['키워드', 'chip keyword'], ['멤버', 'chip member'], ['내 활동', 'chip mine'],
      ['이웃새글', 'chip blog'], ['미리보기', 'chip'], ['', 'chip'], ['toString', 'chip'],
    ];
    for (const [kind, cls] of cases) {
      await show(v, Object.assign({}, POST, { kind }));
      const c = await card(v);
      assert.deepEqual([c.kind, c.chip], [kind, cls]);
    }
    await v.close();
  });

  it('shows the extra line for a non-zero count only, and the body line only when there is one', async () => {
    const v = await openCard({});
    for (const [extra, line] of [[1, '외 1건 더 있습니다'], [12, '외 12건 더 있습니다'], [0, null], [undefined, null]]) {
      await show(v, Object.assign({}, POST, { extra }));
      assert.equal((await card(v)).extra, line, String(extra));
    }
    await show(v, Object.assign({}, POST, { body: '' }));
    assert.equal((await card(v)).body, null);
    assert.equal(await v.page.locator('#extra').textContent(), '', 'an emptied extra line');
    await v.close();
  });

  it('treats missing, null and empty keys alike and sets every text as text', async () => {
    const v = await openCard({}, POST);
    await show(v, { title: '<b onmouseover="x()">굵게</b>', room: null });
    assert.deepEqual(await card(v), { large: false, room: '', kind: '', chip: 'chip', title: '<b onmouseover="x()">굵게</b>', body: null, extra: null, img: null });
    assert.equal(await v.page.locator('#title b').count(), 0);
    await show(v, null);
    assert.equal((await card(v)).title, '');
    assert.deepEqual(v.problems, []);
    await v.close();
  });

  it('shows an image that loads, hides one that fails, and drops it when the next post has none', async () => {
    const v = await openCard({}, Object.assign({}, POST, { img: fx.DOT_PNG }));
    await v.page.waitForFunction(() => document.getElementById('thumb').complete);
    assert.equal((await card(v)).img, fx.DOT_PNG);
    await show(v, Object.assign({}, POST, { img: 'https://127.0.0.1:9/gone.jpg' }));
    await v.page.waitForFunction(() => document.getElementById('thumb').hidden);
    await show(v, Object.assign({}, POST, { img: fx.DOT_PNG }));
    assert.equal((await card(v)).img, fx.DOT_PNG);
    await show(v, Object.assign({}, POST, { img: '' }));
    assert.equal(await v.page.locator('#thumb').evaluate((i) => [i.hidden, i.hasAttribute('src')].join()), 'true,false');
    await v.close();
  });

  it('a card click opens the post and closes; without a url it only closes; ✕ never opens', async () => {
    const v = await openCard({}, POST);
    await v.click('#card');
    assert.deepEqual((await v.calls()).map((c) => [c.name, c.args]), [['open_external', { url: POST.url }], ['toast_close', {}]]);
    await v.clearCalls();
    await show(v, Object.assign({}, POST, { url: undefined }));
    await v.click('#card');
    assert.deepEqual(await v.names(), ['toast_close']);
    await v.clearCalls();
    await show(v, POST);
    await v.click('#x');
    assert.deepEqual(await v.names(), ['toast_close']);
    assert.equal(await v.page.getAttribute('#x', 'title'), '닫기');
    await v.close();
  });

  it('ignores failures of both commands', async () => {
    const v = await openCard({ fail: { open_external: '[열기] 거부된 주소', toast_close: '창을 찾을 수 없습니다' } }, Object.assign({}, POST, { url: 'javascript:alert(1)' }));
    await v.click('#card');
    await v.click('#x');
    assert.deepEqual(await v.names(), ['open_external', 'toast_close', 'toast_close']);
    assert.deepEqual(v.problems, []);
    await v.close();
  });
});
