'use strict';
// The UI page's start sequence, its events and the browser chrome: top bar,
// tab switcher, menu, launcher and the page toast.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { harnessForFile } = require('./harness');
const fx = require('./fixtures');

const TABS = [
  fx.tab(1, 'https://m.cafe.naver.com/joonggonara', { title: '중고나라 : 네이버 카페' }),
  fx.tab(2, 'http://www.82cook.com/entiz', { title: '82cook 자유게시판' }),
  fx.tab(3, 'https://theqoo.net/hot', { title: '' }),
];

function chromeFixture(state, over) {
  return fx.homeFixture(Object.assign({ state: Object.assign({ tabs: TABS, active: 1, overlay: 'none' }, state) }, over || {}));
}

const h = harnessForFile();

describe('start sequence', () => {
  it('listens, reads every value in turn, draws, and only then reports ready', async () => {
    const v = await h.open(fx.homeFixture());
    assert.deepEqual(await v.page.evaluate(() => window.__bridge.listenCalls), ['tl://login-done', 'tl://state', 'tl://feed']);
    const calls = (await v.calls()).filter((c) => c.name !== 'debug_log');
    assert.deepEqual(calls.slice(0, 6), [
      { name: 'get_communities', args: {} },
      { name: 'get_state', args: {} },
      { name: 'feed_mute', args: { on: null } },
      { name: 'login_state', args: { done: null } },
      { name: 'channels', args: { set: null } },
      { name: 'subs', args: { set: null } },
    ]);
    const names = calls.map((c) => c.name);
    assert.equal(names[names.length - 1], 'front_ready');
    assert.ok(names.indexOf('feed_rooms') < names.indexOf('front_ready'), 'the first drawing comes before front_ready');
    assert.deepEqual(await v.logs(), ['listen 등록 성공']);
    assert.deepEqual(v.problems, []);
    assert.deepEqual(await v.cspViolations(), []);
    await v.close();
  });

  it('a failing get_state still draws a launcher with no tab and still reports ready', async () => {
    const v = await h.open(fx.homeFixture({ fail: { get_state: '상태를 읽을 수 없음' } }));
    const names = await v.names();
    assert.ok(!names.includes('feed_mute'), 'the steps after the failure are skipped');
    assert.equal(names[names.length - 1], 'front_ready');
    assert.ok((await v.logs()).includes('init 실패: 상태를 읽을 수 없음'));
    assert.equal(await v.page.evaluate(() => document.body.className), 'has-overlay');
    assert.ok(await v.visible('#pane-launcher'));
    assert.ok(!(await v.visible('#launcher-close')), 'no tab to go back to');
    assert.equal(await v.page.locator('#com-list .com').count(), 19, 'the catalogue read before the failure is kept');
    await v.close();
  });

  it('a failing front_ready and failing registrations are logged', async () => {
    const v = await h.open(fx.homeFixture({
      fail: { front_ready: '준비 실패' },
      listenFail: { 'tl://state': '권한 없음', 'tl://feed': '권한 없음 2', 'tl://login-done': '권한 없음 3' },
    }));
    await v.settle();
    const logs = await v.logs();
    for (const line of ['listen 등록 실패: 권한 없음', 'feed listen 실패: 권한 없음 2', 'login-done listen 실패: 권한 없음 3', 'front_ready 실패: 준비 실패']) {
      assert.ok(logs.includes(line), line + ' in ' + JSON.stringify(logs));
    }
    assert.ok(!logs.includes('listen 등록 성공'));
    await v.close();
  });
});

describe('state pushes and the top bar', () => {
  it('with no tab: empty address, no lock, both counts 0', async () => {
    const v = await h.open(fx.homeFixture({ state: { tabs: [], active: 0, overlay: 'launcher' } }));
    assert.equal(await v.page.inputValue('#url'), '');
    assert.equal(await v.page.locator('#omni-lock').evaluate((e) => getComputedStyle(e).visibility), 'hidden');
    assert.equal(await v.text('#tabnum'), '0');
    assert.equal(await v.page.locator('#tabs-count').textContent(), '0');
    assert.ok(!(await v.visible('#launcher-close')));
    await v.close();
  });

  it('shows the lock only for a URL that begins exactly with https://', async () => {
    const v = await h.open(chromeFixture());
    const cases = [
      ['https://m.cafe.naver.com/a', 'visible'],
      ['http://m.cafe.naver.com/a', 'hidden'],
      ['HTTPS://M.CAFE.NAVER.COM/A', 'hidden'],
      ['about:blank', 'hidden'],
    ];
    for (const [url, vis] of cases) {
      await v.pushState({ tabs: [fx.tab(1, 'https://x.example/', { url })], active: 1, overlay: 'none' });
      assert.equal(await v.page.inputValue('#url'), url);
      assert.equal(await v.page.locator('#omni-lock').evaluate((e) => getComputedStyle(e).visibility), vis, url);
    }
    assert.ok((await v.logs()).includes('상태 수신 · 탭 1 · 오버레이 none'));
    await v.close();
  });

  it('a push while the address field has the focus keeps the typed text; Escape brings the URL back', async () => {
    const v = await h.open(chromeFixture());
    await v.page.click('#url');
    const sel = await v.page.evaluate(() => [document.activeElement.selectionStart, document.activeElement.selectionEnd]);
    assert.deepEqual(sel, [0, TABS[0].url.length], 'focus selects the whole text');
    await v.page.keyboard.type('에어팟 중고');
    await v.pushState({ tabs: TABS, active: 2, overlay: 'none' });
    assert.equal(await v.page.inputValue('#url'), '에어팟 중고');
    assert.equal(await v.text('#tabnum'), '3');
    await v.page.keyboard.press('Escape');
    assert.equal(await v.page.inputValue('#url'), TABS[1].url);
    assert.ok(!(await v.page.evaluate(() => document.activeElement === document.getElementById('url'))));
    assert.ok(!(await v.names()).includes('navigate'));
    await v.close();
  });

  it('Enter sends the trimmed text; a blank field sends nothing and only loses the focus', async () => {
    const v = await h.open(chromeFixture());
    await v.page.fill('#url', '   ');
    await v.page.press('#url', 'Enter');
    await v.settle();
    assert.equal((await v.calls('navigate')).length, 0);
    assert.ok(!(await v.page.evaluate(() => document.activeElement.id === 'url')));
    await v.page.fill('#url', '  뽐뿌 핫딜  ');
    await v.page.press('#url', 'Enter');
    await v.settle();
    assert.deepEqual((await v.calls('navigate')).map((c) => c.args), [{ url: '뽐뿌 핫딜' }]);
    await v.close();
  });

  it('the top bar buttons ask for overlays, and the toggles close what they opened', async () => {
    const table = [
      ['none', '#tb-tabs', 'tabs'],
      ['tabs', '#tb-tabs', 'none'],
      ['none', '#tb-menu', 'menu'],
      ['menu', '#tb-menu', 'none'],
      ['tabs', '#tb-menu', 'menu'],
      ['none', '#tb-new', 'launcher'],
      ['none', '#tb-home', 'feed'],
    ];
    const v = await h.open(chromeFixture({}, { autoState: false }));
    for (const [overlay, button, asked] of table) {
      await v.pushState({ tabs: TABS, active: 1, overlay });
      await v.clearCalls();
      await v.click(button);
      assert.deepEqual((await v.calls('set_overlay')).map((c) => c.args.kind), [asked], overlay + ' ' + button);
    }
    await v.clearCalls();
    await v.click('#tb-back');
    assert.deepEqual(await v.names(), ['nav_back']);
    await v.close();
  });

  it('a rejected overlay request shows the failure text and leaves the face as it was', async () => {
    const v = await h.open(chromeFixture({}, { fail: { set_overlay: 'invalid args `kind` for command `set_overlay`: x' } }));
    await v.click('#tb-menu');
    assert.equal(await v.toastText(), 'invalid args `kind` for command `set_overlay`: x');
    assert.ok(!(await v.visible('#pane-menu')));
    await v.close();
  });

  it('"tl://feed" under the browser chrome refetches the subscriptions and draws nothing', async () => {
    const v = await h.open(chromeFixture());
    await v.clearCalls();
    await v.push('tl://feed', 4);
    assert.deepEqual(await v.calls(), [{ name: 'subs', args: { set: null } }]);
    await v.close();
  });

  it('a malformed state push does not stop the page', async () => {
    const v = await h.open(chromeFixture());
    await v.push('tl://state', { tabs: 'nope', overlay: 'tabs' });
    assert.ok(await v.visible('#pane-tabs'));
    assert.equal(await v.text('#tabnum'), '0');
    assert.deepEqual(v.problems, []);
    await v.close();
  });
});

describe('tab switcher', () => {
  it('lists the tabs in order, marks the active one, and shows the URL where the title is empty', async () => {
    const v = await h.open(chromeFixture({ overlay: 'tabs' }));
    const cards = v.page.locator('#tab-grid .tcard');
    assert.equal(await cards.count(), 3);
    assert.deepEqual(await v.page.locator('#tab-grid .ttitle').allTextContents(), ['중고나라 : 네이버 카페', '82cook 자유게시판', 'https://theqoo.net/hot']);
    assert.deepEqual(await cards.evaluateAll((cs) => cs.map((c) => c.classList.contains('on'))), [true, false, false]);
    assert.equal(await v.text('#tabs-count'), '3');
    await v.close();
  });

  it('searches title and URL as one text joined by a blank, ignoring case and the blanks around the query', async () => {
    const v = await h.open(chromeFixture({ overlay: 'tabs' }));
    const cases = [
      ['자유게시판 http://www.82', ['82cook 자유게시판']],
      ['  82COOK  ', ['82cook 자유게시판']],
      ['카페 https://m.cafe', ['중고나라 : 네이버 카페']],
      ['theqoo', ['https://theqoo.net/hot']],
      ['없는 탭', []],
      ['', ['중고나라 : 네이버 카페', '82cook 자유게시판', 'https://theqoo.net/hot']],
    ];
    for (const [q, titles] of cases) {
      await v.page.fill('#tab-search', q);
      assert.deepEqual(await v.page.locator('#tab-grid .ttitle').allTextContents(), titles, JSON.stringify(q));
      assert.equal(await v.visible('#tabs-empty'), titles.length === 0, 'empty text for ' + JSON.stringify(q));
    }
    if (await v.visible('#tabs-empty')) assert.equal(await v.text('#tabs-empty'), '열린 탭이 없습니다.');
    await v.close();
  });

  it('keeps the search text when the pane is closed and opened again', async () => {
    const v = await h.open(chromeFixture({ overlay: 'tabs' }));
    await v.page.fill('#tab-search', 'theqoo');
    await v.click('#tabs-close');
    assert.ok(!(await v.visible('#pane-tabs')));
    await v.click('#tb-tabs');
    assert.equal(await v.page.inputValue('#tab-search'), 'theqoo');
    assert.equal(await v.page.locator('#tab-grid .tcard').count(), 1);
    await v.close();
  });

  it('a card activates its tab; its close button closes it without activating', async () => {
    const v = await h.open(chromeFixture({ overlay: 'tabs' }, { autoState: false }));
    await v.page.locator('#tab-grid .tcard').nth(1).locator('.tclose').click();
    await v.settle();
    assert.deepEqual((await v.calls('tab_close')).map((c) => c.args), [{ id: 2 }]);
    assert.equal((await v.calls('tab_activate')).length, 0);
    await v.page.locator('#tab-grid .tcard').nth(2).click();
    await v.settle();
    assert.deepEqual((await v.calls('tab_activate')).map((c) => c.args), [{ id: 3 }]);
    await v.close();
  });

  it('a favicon that fails to load loses its source and leaves the grey square', async () => {
    const tabs = [fx.tab(1, 'https://a.example/', { favicon: 'http://127.0.0.1:9/none.ico' }), fx.tab(2, 'https://b.example/', { favicon: fx.DOT_PNG })];
    const v = await h.open(fx.homeFixture({ state: { tabs, active: 1, overlay: 'tabs' } }));
    await v.page.waitForFunction(() => !document.querySelector('#tab-grid .tcard .fav img').hasAttribute('src'));
    const imgs = await v.page.locator('#tab-grid .fav img').evaluateAll((is) => is.map((i) => [i.getAttribute('src') !== null, i.referrerPolicy]));
    assert.deepEqual(imgs, [[false, 'no-referrer'], [true, 'no-referrer']]);
    await v.close();
  });
});

describe('menu', () => {
  it('back, forward and reload close the menu only when they succeeded', async () => {
    for (const [act, cmd] of [['back', 'nav_back'], ['forward', 'nav_forward'], ['reload', 'nav_reload']]) {
      const v = await h.open(chromeFixture({ overlay: 'menu' }, { fail: { [cmd]: '뒤로 갈 페이지가 없습니다' } }));
      await v.click(`#pane-menu .icon-row [data-act="${act}"]`);
      assert.equal(await v.toastText(), '뒤로 갈 페이지가 없습니다');
      assert.equal((await v.calls('set_overlay')).length, 0, act);
      assert.ok(await v.visible('#pane-menu'));
      await v.unfail(cmd);
      await v.click(`#pane-menu .icon-row [data-act="${act}"]`);
      assert.deepEqual((await v.calls('set_overlay')).map((c) => c.args.kind), ['none'], act);
      await v.close();
    }
  });

  it('the desktop row never asks to close the menu and shows "켜짐" from the pushed mode', async () => {
    const v = await h.open(chromeFixture({ overlay: 'menu' }, { autoState: false }));
    assert.equal(await v.page.locator('#desk-state').textContent(), '');
    await v.click('#pane-menu [data-act="desktop"]');
    assert.equal((await v.calls('toggle_desktop')).length, 1);
    assert.equal((await v.calls('set_overlay')).length, 0);
    await v.pushState({ tabs: [fx.tab(1, TABS[0].url, { mode: 'pc' })], active: 1, overlay: 'menu' });
    assert.equal(await v.page.locator('#desk-state').textContent(), '켜짐');
    await v.close();
  });

  it('the shortcut confirms and closes on success, and shows the failure otherwise', async () => {
    const v = await h.open(chromeFixture({ overlay: 'menu' }, { autoState: false }));
    await v.click('#pane-menu .menu-row[data-act="shortcut"]');
    assert.equal(await v.toastText(), '바탕화면에 바로가기를 만들었습니다');
    assert.deepEqual((await v.calls('set_overlay')).map((c) => c.args.kind), ['none']);
    await v.fail('create_shortcut', '바탕화면 폴더를 찾을 수 없습니다');
    await v.clearCalls();
    await v.click('#pane-menu .icon-row [data-act="shortcut"]');
    assert.equal(await v.toastText(), '바탕화면 폴더를 찾을 수 없습니다');
    assert.equal((await v.calls('set_overlay')).length, 0);
    await v.close();
  });

  it('"새 탭" and the menu\'s home both open the launcher (the top bar\'s home opens the feed)', async () => {
    const v = await h.open(chromeFixture({ overlay: 'menu' }, { autoState: false }));
    await v.click('#pane-menu [data-act="newtab"]');
    await v.click('#pane-menu .menu-row[data-act="home"]');
    await v.click('#pane-menu .icon-row [data-act="home"]');
    assert.deepEqual((await v.calls('set_overlay')).map((c) => c.args.kind), ['launcher', 'launcher', 'launcher']);
    await v.close();
  });
});

describe('launcher', () => {
  it('filters by category, keeps the catalogue order and shows each host', async () => {
    const v = await h.open(chromeFixture({ overlay: 'launcher' }));
    const names = () => v.page.locator('#com-list .com-name').allTextContents();
    assert.deepEqual(await names(), fx.CATALOGUE.communities.map((c) => c.name));
    assert.deepEqual(await v.page.locator('#cats .pill').allTextContents(), fx.CATALOGUE.categories);
    assert.equal(await v.text('#cats .pill.on'), '전체');
    await v.click('#cats .pill:has-text("여성")');
    assert.deepEqual(await names(), ['더쿠', '인스티즈', '82쿡', '맘스홀릭베이비', '파우더룸', '레몬테라스', '여성시대', '쭉빵카페']);
    assert.equal(await v.text('#cats .pill.on'), '여성');
    assert.deepEqual(await v.page.locator('#com-list .com-host').allTextContents().then((a) => a.slice(0, 2)), ['theqoo.net', 'www.instiz.net']);
    await v.click('#cats .pill:has-text("전체")');
    assert.equal((await names()).length, 19);
    assert.ok(await v.visible('#launcher-close'), 'tabs are open');
    assert.ok(await v.visible('.launcher-hint'));
    await v.close();
  });

  it('a community opens through tab_new with its address; an address that does not parse shows itself', async () => {
    const communities = { communities: [{ name: '이상한 곳', url: 'not a url', category: '생활', pc_search: 1 }, fx.CATALOGUE.communities[9]], categories: ['전체', '생활'] };
    const v = await h.open(chromeFixture({ overlay: 'launcher' }, { communities }));
    assert.deepEqual(await v.page.locator('#com-list .com-host').allTextContents(), ['not a url', 'cafe.naver.com']);
    await v.page.locator('#com-list .com').nth(1).click();
    await v.settle();
    assert.deepEqual((await v.calls('tab_new')).map((c) => c.args), [{ url: 'https://cafe.naver.com/joonggonara' }]);
    assert.equal(await v.page.evaluate(() => document.body.className), '', 'the pushed state (overlay none) hides the panes');
    await v.close();
  });

  it('the keyboard works the categories, the communities and the menu as the pointer does', async () => {
    const v = await h.open(chromeFixture({ overlay: 'launcher' }, { autoState: false }));
    await v.page.locator('#cats .pill:has-text("여성")').press('Space');
    await v.settle();
    assert.equal(await v.text('#cats .pill.on'), '여성');
    await v.page.locator('#com-list .com').first().press('Enter');
    await v.settle();
    assert.deepEqual((await v.calls('tab_new')).map((c) => c.args.url), [fx.CATALOGUE.communities.find((c) => c.name === '더쿠').url]);
    await v.pushState({ tabs: TABS, active: 1, overlay: 'menu' });
    await v.page.locator('#pane-menu [data-act="desktop"]').press('Enter');
    await v.settle();
    assert.equal((await v.calls('toggle_desktop')).length, 1);
    await v.close();
  });
});

describe('page toast and login-done', () => {
  it('a second toast within 2,200 ms replaces the first and stays a full 2,200 ms', async () => {
    const v = await h.open(chromeFixture(), { clock: true });
    await v.page.clock.pauseAt(Date.now() + 1000);
    await v.page.evaluate(() => toast('첫째'));
    await v.page.clock.runFor(1500);
    await v.page.evaluate(() => toast('둘째'));
    await v.page.clock.runFor(2150);
    assert.equal(await v.toastText(), '둘째');
    await v.page.clock.runFor(100);
    assert.equal(await v.toastText(), null);
    await v.close();
  });

  it('a failure shows its text, else its message, else a fallback, and logs the same text, else the failure as text', async () => {
    const v = await h.open(chromeFixture());
    // [failure, toast, log line]
    const cases = [
      ['text', '열린 탭이 없습니다', '열린 탭이 없습니다', 'x 실패: 열린 탭이 없습니다'],
      ['Error', 'error', '오류 메시지', 'x 실패: 오류 메시지'],
      ['Error without a message', 'error-empty', '문제가 발생했습니다', 'x 실패: '],
      ['empty message', { message: '' }, '문제가 발생했습니다', 'x 실패: '],
      ['message that is not text', { message: 5 }, '문제가 발생했습니다', 'x 실패: [object Object]'],
      ['null', null, '문제가 발생했습니다', 'x 실패: null'],
      ['empty text', '', '문제가 발생했습니다', 'x 실패: '],
    ];
    await v.clearCalls();
    // The errors are made in the page: they do not cross into it as they are.
    const shown = await v.page.evaluate((failures) => failures.map((f) => {
      const failure = f === 'error' ? new Error('오류 메시지') : f === 'error-empty' ? new Error() : f;
      showError(failure);
      logFailure('x')(failure);
      return document.getElementById('toast').textContent;
    }), cases.map((c) => c[1]));
    assert.deepEqual(shown, cases.map((c) => c[2]));
    assert.deepEqual(await v.logs(), cases.map((c) => c[3]));
    await v.close();
  });

  it('"tl://login-done" under the browser chrome still draws the feed home and shows its toast', async () => {
    const v = await h.open(chromeFixture({}, { db: Object.assign(fx.homeFixture().db, { onboarded: false }) }));
    await v.clearCalls();
    await v.push('tl://login-done', true);
    assert.equal(await v.toastText(), '네이버 로그인 완료!');
    assert.ok((await v.names()).includes('feed_rooms'), 'the hidden feed home is drawn');
    assert.equal(await v.page.evaluate(() => document.getElementById('feed').className), 'list');
    assert.equal(await v.page.evaluate(() => document.body.className), '', 'the face stays the browser chrome');
    await v.close();
  });
});
