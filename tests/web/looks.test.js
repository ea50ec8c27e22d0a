'use strict';
// Screenshots of every face and view for a person to look at, plus the few
// measures that the native layout depends on.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { harnessForFile } = require('./harness');
const fx = require('./fixtures');

const h = harnessForFile();

const TABS = [
  fx.tab(1, 'https://m.cafe.naver.com/joonggonara', { title: '중고나라 : 네이버 카페', favicon: fx.DOT_PNG }),
  fx.tab(2, 'https://theqoo.net/hot', { title: 'HOT 게시판 - 더쿠' }),
  fx.tab(3, 'http://www.82cook.com/entiz/enti.php?bn=15', { title: '', mode: 'pc' }),
];

function richHome() {
  const f = fx.homeFixture();
  const t = fx.NOW();
  const joong = f.db.rooms.joonggonara;
  joong.items.push(fx.item('j4', '닌텐도 스위치 OLED 화이트 풀박스 팝니다 (택포)', {
    ts: t - 60, body: '구매한 지 3개월, 보호필름 부착. 조이콘 쏠림 없습니다. 네고 사절이에요. 연락 주세요!', img: fx.DOT_PNG, saved: true,
  }));
  joong.items.unshift(fx.item('j0', '어제 올린 글', { ts: t - 86400 - 120, read: true }));
  return f;
}

describe('screenshots', () => {
  it('feed home with rooms, and with a room open', async () => {
    const v = await h.open(richHome());
    assert.equal(await v.page.locator('#rail').evaluate((e) => e.getBoundingClientRect().width), 64);
    assert.equal(await v.page.locator('#side').evaluate((e) => e.getBoundingClientRect().width), 260);
    assert.equal(await v.page.locator('#side .head').evaluate((e) => e.getBoundingClientRect().height), 48);
    await v.shot('feed-home');
    await v.page.locator('#rooms .row', { hasText: '중고나라' }).click();
    await v.settle();
    await v.page.locator('#msgs .msg').last().hover();
    await v.shot('feed-room');
    await v.click('#rb-saved');
    await v.shot('feed-saved');
    await v.click('#rb-profile');
    await v.shot('feed-profile');
    assert.deepEqual(v.problems, []);
    await v.close();
  });

  it('browser chrome: top bar at 52, launcher, tab switcher and menu', async () => {
    const v = await h.open(fx.homeFixture({ state: { tabs: TABS, active: 1, overlay: 'launcher' } }));
    assert.equal(await v.page.locator('#topbar').evaluate((e) => e.getBoundingClientRect().height), 52);
    assert.equal(await v.page.locator('#overlay').evaluate((e) => e.getBoundingClientRect().top), 52);
    await v.shot('launcher');
    await v.pushState({ tabs: TABS, active: 1, overlay: 'tabs' });
    await v.shot('tabs');
    await v.pushState({ tabs: TABS, active: 3, overlay: 'menu' });
    await v.shot('menu');
    await v.pushState({ tabs: TABS, active: 1, overlay: 'none' });
    await v.page.evaluate(() => toast('바탕화면에 바로가기를 만들었습니다'));
    // The pill slides in over 0.18 s: shot once it stands in full.
    await v.page.waitForFunction(() => {
      const t = document.getElementById('toast');
      return t.classList.contains('show') && getComputedStyle(t).opacity === '1';
    }, null, { timeout: 30000 });
    await v.shot('topbar-toast');
    await v.close();

    const empty = await h.open(fx.homeFixture({ state: { tabs: [], active: 0, overlay: 'launcher' } }));
    await empty.shot('launcher-no-tab');
    await empty.close();
  });

  it('login, channels, add-board and settings views', async () => {
    const login = await h.open(fx.homeFixture({ db: Object.assign(fx.homeFixture().db, { onboarded: false }) }));
    await login.shot('login');
    await login.close();

    const first = await h.open(fx.homeFixture({ db: Object.assign(fx.homeFixture().db, { channels: [], subs: [], rooms: {} }) }));
    await first.page.click('#ch-list [data-ch="cafe"]');
    await first.shot('channels');
    await first.click('#ch-addboard');
    await first.page.fill('#ab-url', 'https://gall.dcinside.com/board/lists/?id=programming&exception_mode=recommend');
    await first.page.locator('input[name="abmode"][value="popular"]').check({ force: true });
    await first.page.fill('#ab-min-likes', '30');
    await first.shot('add-board');
    await first.page.fill('#ab-url', 'https://www.clien.net/service/board/park');
    await first.shot('add-board-unsupported');
    await first.close();

    const set = await h.open(fx.homeFixture({ autostart: true }));
    await set.click('#rb-set');
    await set.page.locator('#settings [data-set="ostoast"]').hover();
    await set.shot('settings');
    await set.close();
  });

  it('popup card, simple and large', async () => {
    const post = {
      room: '중고나라', kind: '키워드', title: '에어팟 프로 2세대 미개봉 새상품 팝니다. 직거래 가능하고 택배도 됩니다',
      body: '미개봉 새상품입니다. 선물 받았는데 이미 있어서 팝니다. 강남역 직거래 선호해요.', img: fx.DOT_PNG,
      url: 'https://cafe.naver.com/joonggonara/1', extra: 2,
    };
    for (const [size, width, height] of [['simple', 344, 118], ['large', 372, 300]]) {
      const v = await h.open({}, { page: 'toast.html', width, height });
      await v.page.waitForFunction(() => typeof window.__toast === 'function');
      await v.page.evaluate((p) => window.__toast(p), Object.assign({ size }, post));
      await v.page.waitForFunction(() => document.getElementById('thumb').complete);
      await v.shot('popup-' + size);
      const box = await v.page.locator('#card').boundingBox();
      assert.deepEqual([box.width, box.height], [width, height], 'the card is the window');
      await v.close();
    }
  });
});
