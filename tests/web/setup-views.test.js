'use strict';
// Login, channels, add-board and settings views.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { harnessForFile } = require('./harness');
const fx = require('./fixtures');

const h = harnessForFile();

function withDb(db, over) {
  const base = fx.homeFixture();
  return Object.assign(base, { db: Object.assign(base.db, db) }, over || {});
}
const firstStart = (over) => withDb({ channels: [], subs: [], rooms: {}, onboarded: false }, over);
const feedClass = (v) => v.page.evaluate(() => document.getElementById('feed').className);
const checked = (v) => v.page.locator('#ch-list .ch-card.on').evaluateAll((cs) => cs.map((c) => c.dataset.ch));
const LOGIN = /^https:\/\/nid\.naver\.com\/nidlogin\.login\?mode=form&url=https%3A%2F%2Fm\.naver\.com%2F$/;

// Confirms a logout started by a click on the given element.
async function logoutBy(v, selector) {
  const dlg = v.confirmNext(true);
  await v.page.click(selector);
  await dlg;
  await v.settle();
  assert.equal((await v.calls('naver_logout')).length, 1);
}

async function openAdd(v) {
  await v.click('#rb-add');
  assert.equal(await feedClass(v), 'add');
}

describe('login view', () => {
  it('opens the login page in a tab and says it comes back by itself', async () => {
    const v = await h.open(withDb({ onboarded: false, channels: ['cafe'] }));
    assert.equal(await feedClass(v), 'login');
    assert.ok(!(await v.visible('#rail')), 'the login view covers the whole feed home');
    await v.click('#login-go');
    assert.match((await v.calls('tab_new'))[0].args.url, LOGIN);
    assert.equal(await v.toastText(), '로그인하면 자동으로 돌아옵니다');
    await v.close();

    const w = await h.open(withDb({ onboarded: false, channels: ['cafe'] }, { fail: { tab_new: '탭을 만들 수 없습니다' } }));
    await w.click('#login-go');
    assert.equal(await w.toastText(), '탭을 만들 수 없습니다', 'the failure replaces the hint');
    await w.close();
  });

  // A logout leads to the login view only where a chosen channel reads the
  // portal; boards alone need no login, and their user keeps the feed home.
  const LOGOUTS = [
    { name: 'cafe and blog', channels: ['cafe', 'blog'], after: 'login', toast: '로그아웃했습니다. 다시 로그인해 주세요' },
    { name: 'blog only', channels: ['blog'], after: 'login', toast: '로그아웃했습니다. 다시 로그인해 주세요' },
    { name: 'boards only', channels: [], after: 'set', toast: '로그아웃했습니다' },
  ];
  for (const c of LOGOUTS) {
    it('logout from the settings, ' + c.name + ': ' + c.after, async () => {
      const v = await h.open(withDb({ channels: c.channels }));
      await v.click('#rb-set');
      await logoutBy(v, '#settings [data-set="logout"]');
      assert.equal(await feedClass(v), c.after);
      assert.equal(await v.toastText(), c.toast);
      // Every later drawing (a watch step's, the native state's) keeps it.
      await v.push('tl://feed', 1);
      await v.pushState({ tabs: [], active: 0, overlay: 'feed' });
      assert.equal(await feedClass(v), c.after);
      if (c.after === 'login') {
        assert.ok(!(await v.visible('#rail')));
      } else {
        for (const [button, view] of [['#rb-saved', 'saved'], ['#rb-set', 'set'], ['#rail-subs .rail-sub', 'room']]) {
          await v.click(button);
          assert.equal(await feedClass(v), view, button + ' still leads somewhere');
        }
      }
      await v.close();
    });
  }

  it('logout from the profile popover with boards only keeps the room list', async () => {
    const v = await h.open(withDb({ channels: [] }));
    assert.equal(await feedClass(v), 'list');
    await v.click('#rb-profile');
    await logoutBy(v, '#pp-account');
    assert.equal(await feedClass(v), 'list');
    assert.ok(await v.visible('#rail-subs .rail-sub'));
    await v.click('#rb-profile');
    assert.equal(await v.text('#pp-status'), '로그인이 필요해요', 'logged out all the same');
    await v.close();
  });

  it('a drawing leads out of the login view once no chosen channel needs it', async () => {
    const v = await h.open(withDb({ onboarded: false, channels: ['cafe'] }));
    assert.equal(await feedClass(v), 'login');
    await v.page.evaluate(() => {
      ui.channels = [];
      return renderFeed();
    });
    assert.equal(await feedClass(v), 'list', 'boards left: the room list');
    await v.page.evaluate(() => {
      ui.view = 'login';
      ui.subs = [];
      return renderFeed();
    });
    assert.equal(await feedClass(v), 'channels', 'nothing chosen: the channel choice');
    await v.close();
  });
});

describe('channels view', () => {
  it('first start: onboarding form with nothing checked and "시작하기" disabled until a channel is', async () => {
    const v = await h.open(firstStart());
    assert.equal(await feedClass(v), 'channels');
    assert.equal(await v.text('#ch-title'), '받고 싶은 채널을 골라 보세요');
    assert.deepEqual(await v.page.locator('#ch-text b').allTextContents(), ['로그인이 필요', '주소 추가']);
    assert.equal(await v.text('#ch-go'), '시작하기');
    assert.ok(await v.page.isDisabled('#ch-go'));
    assert.ok(!(await v.visible('#ch-cancel')));
    assert.ok(await v.visible('#ch-addboard'));
    assert.deepEqual(await checked(v), []);
    const soon = v.page.locator('#ch-list .ch-card.soon');
    assert.equal(await soon.count(), 2);
    assert.deepEqual(await soon.locator('.soon-tag').allTextContents(), ['곧 지원', '곧 지원']);
    assert.ok(await soon.first().isDisabled());
    await v.page.click('#ch-list [data-ch="cafe"]');
    assert.ok(!(await v.page.isDisabled('#ch-go')));
    await v.page.click('#ch-list [data-ch="cafe"]');
    assert.ok(await v.page.isDisabled('#ch-go'));
    await v.close();
  });

  it('saves in the order cafe, blog whatever the order of clicking', async () => {
    const v = await h.open(withDb({ channels: [], subs: [], rooms: {}, onboarded: true }));
    await v.page.click('#ch-list [data-ch="blog"]');
    await v.page.click('#ch-list [data-ch="cafe"]');
    await v.click('#ch-go');
    assert.deepEqual((await v.calls('channels')).filter((c) => c.args.set).map((c) => c.args.set), [['cafe', 'blog']]);
    assert.equal(await v.toastText(), '채널을 저장했어요');
    assert.equal(await feedClass(v), 'list');
    await v.close();
  });

  it('logged out: keeps the choice, opens the login, and saves it when the login completes', async () => {
    const v = await h.open(firstStart());
    await v.page.click('#ch-list [data-ch="blog"]');
    await v.click('#ch-go');
    assert.equal((await v.calls('channels')).filter((c) => c.args.set).length, 0, 'nothing saved yet');
    assert.match((await v.calls('tab_new'))[0].args.url, LOGIN);
    assert.equal(await v.toastText(), '네이버 로그인하면 자동으로 이어집니다');
    assert.equal(await feedClass(v), 'channels');

    await v.push('tl://login-done', true);
    assert.deepEqual((await v.calls('channels')).filter((c) => c.args.set).map((c) => c.args.set), [['blog']]);
    assert.equal(await feedClass(v), 'list');
    assert.equal(await v.text('#side-title'), '블로그', 'the section follows the saved channels');
    assert.equal(await v.toastText(), '네이버 로그인 완료!');

    // The pending list is used once.
    await v.push('tl://login-done', true);
    assert.equal((await v.calls('channels')).filter((c) => c.args.set).length, 1);
    await v.close();
  });

  it('a failing save of the pending list at login is shown and not retried', async () => {
    const v = await h.open(firstStart());
    await v.page.click('#ch-list [data-ch="cafe"]');
    await v.click('#ch-go');
    await v.fail('channels', '저장 실패');
    await v.push('tl://login-done', true);
    assert.equal(await feedClass(v), 'channels', 'still nothing chosen');
    await v.unfail('channels');
    await v.push('tl://login-done', true);
    assert.equal((await v.calls('channels')).filter((c) => c.args.set).length, 1);
    await v.close();
  });

  it('from the settings: "받을 채널 선택", "저장" and "취소" with the current channels checked', async () => {
    const v = await h.open(withDb({ channels: ['blog'] }));
    await v.click('#rb-set');
    await v.click('#settings [data-set="channels"]');
    assert.equal(await feedClass(v), 'channels');
    assert.equal(await v.text('#ch-title'), '받을 채널 선택');
    assert.equal(await v.text('#ch-text'), '고른 채널만 왼쪽 목록에 담기고 알림이 옵니다. 나중에 언제든 바꿀 수 있어요.');
    assert.equal(await v.text('#ch-go'), '저장');
    assert.ok(await v.visible('#ch-cancel'));
    assert.ok(!(await v.visible('#ch-addboard')));
    assert.deepEqual(await checked(v), ['blog']);
    await v.click('#ch-cancel');
    assert.equal(await feedClass(v), 'set');

    await v.click('#settings [data-set="channels"]');
    await v.page.click('#ch-list [data-ch="cafe"]');
    await v.click('#ch-go');
    assert.equal(await feedClass(v), 'set', 'saving from the settings returns there');
    assert.deepEqual((await v.db()).channels, ['cafe', 'blog']);
    await v.close();
  });

  it('the onboarding add-board path: after adding a board the channels view no longer comes back', async () => {
    const v = await h.open(firstStart());
    await v.click('#ch-addboard');
    assert.equal(await feedClass(v), 'add');
    await v.page.fill('#ab-url', 'https://gall.dcinside.com/board/lists/?id=programming');
    await v.click('#ab-go');
    assert.equal(await feedClass(v), 'room');
    await v.page.evaluate(() => {
      ui.view = 'list';
      return renderFeed();
    });
    assert.equal(await feedClass(v), 'list', 'boards only: no channel, no login needed');
    await v.close();
  });
});

describe('add-board view', () => {
  it('recognises the sites and names the boards', async () => {
    const v = await h.open(fx.homeFixture());
    const cases = [
      ['https://gall.dcinside.com/board/lists/?id=someboard&exception_mode=recommend', 'dcinside', 'someboard 개념글'],
      ['https://gall.dcinside.com/board/lists/?id=someboard', 'dcinside', 'someboard'],
      ['https://gall.dcinside.com/board/lists/?exception_mode=recommend', 'dcinside', '디시 개념글'],
      ['https://m.dcinside.com/board/lists', 'dcinside', '디시'],
      ['https://www.fmkorea.com/hotdeal', 'fmkorea', '펨코 핫딜'],
      ['https://m.fmkorea.com/best', 'fmkorea', '펨코 포텐'],
      ['https://www.fmkorea.com/humor', 'fmkorea', '에펨코리아'],
      ['https://theqoo.net/hot', 'theqoo', '더쿠 hot'],
      ['https://www.ppomppu.co.kr/zboard/zboard.php?id=ppomppu', 'ppomppu', '뽐뿌 인기'],
      ['https://cafe.naver.com/joonggonara?iframe_url=/ArticleList.nhn', 'navercafe', '네이버 카페 게시판'],
      ['https://m.cafe.naver.com/ca-fe/web/cafes/10050146/menus/424', 'navercafe', '네이버 카페 게시판'],
      ['https://www.clien.net/service/board/park', '', '게시판'],
      ['gall.dcinside.com/board/lists/?id=x', '', '게시판'],
    ];
    const got = await v.page.evaluate((cs) => cs.map(([u]) => [detectSite(u), subName(detectSite(u), u)]), cases);
    assert.deepEqual(got, cases.map(([, s, n]) => [s, n]));
    await v.close();
  });

  it('reads an address of the five sites without its scheme as https, and no other host', async () => {
    const v = await h.open(fx.homeFixture());
    const cases = [
      ['theqoo.net/hot', 'https://theqoo.net/hot', 'theqoo'],
      ['gall.dcinside.com/board/lists/?id=x', 'https://gall.dcinside.com/board/lists/?id=x', 'dcinside'],
      ['//gall.dcinside.com/board/lists/?id=x', 'https://gall.dcinside.com/board/lists/?id=x', 'dcinside'],
      ['  www.fmkorea.com/best  ', 'https://www.fmkorea.com/best', 'fmkorea'],
      ['THEQOO.NET/hot', 'https://THEQOO.NET/hot', 'theqoo'],
      ['m.cafe.naver.com/ca-fe/web/cafes/1/menus/2', 'https://m.cafe.naver.com/ca-fe/web/cafes/1/menus/2', 'navercafe'],
      ['theqoo.net:443/hot', 'https://theqoo.net:443/hot', 'theqoo'],
      // With a scheme the address is taken as it is.
      ['http://www.ppomppu.co.kr/zboard/zboard.php?id=ppomppu', 'http://www.ppomppu.co.kr/zboard/zboard.php?id=ppomppu', 'ppomppu'],
      [' HTTPS://theqoo.net/hot ', 'HTTPS://theqoo.net/hot', 'theqoo'],
      ['www.clien.net/service/board/park', '', ''],
      ['//www.clien.net/theqoo.net', '', ''],
      ['https://www.clien.net/service/board/park', '', ''],
      ['example.com/?u=theqoo.net', '', ''],
      ['javascript:theqoo.net', '', ''],
      ['theqoo', '', ''],
      ['   ', '', ''],
    ];
    const got = await v.page.evaluate((cs) => cs.map(([t]) => [boardAddress(t), detectSite(boardAddress(t))]), cases);
    assert.deepEqual(got, cases.map(([, a, s]) => [a, s]));

    // Pasted so, it is recognised and saved with its scheme.
    await openAdd(v);
    await v.page.fill('#ab-url', ' theqoo.net/hot ');
    assert.equal(await v.text('#ab-detect'), '더쿠 게시판으로 인식됐어요');
    await v.click('#ab-go');
    const sets = (await v.calls('subs')).filter((c) => c.args.set).map((c) => c.args.set);
    const added = sets[0].find((s) => s.site === 'theqoo');
    assert.equal(added.url, 'https://theqoo.net/hot');
    assert.equal(added.id, await v.page.evaluate(() => subId('https://theqoo.net/hot')));
    await v.close();
  });

  it('gives one id to the addresses of one board', async () => {
    const v = await h.open(fx.homeFixture());
    const r = await v.page.evaluate(() => ({
      abc: subId('abc'),
      a: subId('https://gall.dcinside.com/board/lists/?id=someboard&page=2&utm_source=share#top'),
      b: subId('https://gall.dcinside.com/board/lists/?id=someboard'),
      reordered: [subId('https://x.dcinside.com/l?b=2&a=1'), subId('https://x.dcinside.com/l?a=1&b=2')],
      other: subId('https://gall.dcinside.com/board/lists/?id=otherboard'),
      canon: canonUrl('https://gall.dcinside.com/board/lists/?t=1&z=%EA%B0%80&a=2&a=1&fbclid=x#f'),
      none: canonUrl('https://theqoo.net/hot?page=3'),
      bad: canonUrl('not a url'),
    }));
    assert.equal(r.abc, 'b22ci');
    assert.equal(r.a, r.b);
    assert.equal(r.reordered[0], r.reordered[1]);
    assert.notEqual(r.other, r.b);
    assert.match(r.a, /^b[0-9a-z]+$/);
    assert.equal(r.canon, 'https://gall.dcinside.com/board/lists/?a=2&a=1&z=%EA%B0%80');
    assert.equal(r.none, 'https://theqoo.net/hot');
    assert.equal(r.bad, 'not a url');
    await v.close();
  });

  it('shows what it detected and enables the button only for a supported site', async () => {
    const v = await h.open(fx.homeFixture());
    await openAdd(v);
    assert.ok(await v.page.isDisabled('#ab-go'));
    const line = v.page.locator('#ab-detect');
    await v.page.fill('#ab-url', 'https://www.clien.net/service/board/park');
    assert.equal(await line.innerText(), '아직 지원하지 않는 주소예요 (네이버 카페·디시·더쿠·펨코·뽐뿌)');
    assert.equal(await line.evaluate((e) => getComputedStyle(e).color), 'rgb(217, 83, 79)');
    assert.ok(await v.page.isDisabled('#ab-go'));
    await v.page.fill('#ab-url', '  https://gall.dcinside.com/board/lists/?id=x  ');
    assert.equal(await line.innerText(), '디시인사이드 게시판으로 인식됐어요');
    assert.equal(await line.evaluate((e) => getComputedStyle(e).color), 'rgb(18, 131, 59)');
    assert.ok(!(await v.page.isDisabled('#ab-go')));
    await v.page.fill('#ab-url', '');
    assert.equal(await line.textContent(), '');
    assert.ok(await v.page.isDisabled('#ab-go'));
    await v.close();
  });

  it('shows the parameters of the chosen mode only', async () => {
    const v = await h.open(fx.homeFixture());
    await openAdd(v);
    for (const [mode, shown] of [['keyword', '#ab-p-keyword'], ['author', '#ab-p-author'], ['popular', '#ab-p-popular'], ['all', null]]) {
      await v.page.locator(`input[name="abmode"][value="${mode}"]`).check({ force: true });
      for (const box of ['#ab-p-keyword', '#ab-p-author', '#ab-p-popular']) {
        assert.equal(await v.visible(box), box === shown, mode + ' ' + box);
      }
    }
    await v.close();
  });

  it('refuses a blank keyword or author before sending anything', async () => {
    const v = await h.open(fx.homeFixture());
    await openAdd(v);
    await v.page.fill('#ab-url', 'https://theqoo.net/hot');
    for (const [mode, field, msg] of [['keyword', '#ab-keyword', '키워드를 입력해 주세요'], ['author', '#ab-author', '작성자 닉네임을 입력해 주세요']]) {
      await v.page.locator(`input[name="abmode"][value="${mode}"]`).check({ force: true });
      await v.page.fill(field, '   ');
      await v.click('#ab-go');
      assert.equal(await v.toastText(), msg);
    }
    assert.equal((await v.calls('subs')).filter((c) => c.args.set).length, 0);
    await v.close();
  });

  it('builds the subscription of each mode, trimming texts and reading thresholds like parseInt', async () => {
    const cases = [
      ['all', {}, { keyword: '', author: '', min_comments: 0, min_likes: 0, min_views: 0 }],
      ['keyword', { '#ab-keyword': '  에어팟  ' }, { keyword: '에어팟', author: '', min_comments: 0, min_likes: 0, min_views: 0 }],
      ['author', { '#ab-author': ' 홍길동 ', '#ab-keyword': '무시됨' }, { keyword: '', author: '홍길동', min_comments: 0, min_likes: 0, min_views: 0 }],
      ['popular', {}, { keyword: '', author: '', min_comments: 0, min_likes: 0, min_views: 0 }],
      ['popular', { '#ab-min-comments': '12', '#ab-min-likes': '-3', '#ab-min-views': '1000' }, { keyword: '', author: '', min_comments: 12, min_likes: -3, min_views: 1000 }],
    ];
    for (const [mode, fields, want] of cases) {
      const v = await h.open(withDb({ subs: [] }));
      await openAdd(v);
      await v.page.fill('#ab-url', '  https://www.fmkorea.com/best?page=4  ');
      await v.page.locator(`input[name="abmode"][value="${mode}"]`).check({ force: true });
      for (const [sel, val] of Object.entries(fields)) {
        if (await v.visible(sel)) await v.page.fill(sel, val);
      }
      await v.click('#ab-go');
      const sets = (await v.calls('subs')).filter((c) => c.args.set).map((c) => c.args.set);
      const id = await v.page.evaluate(() => subId('https://www.fmkorea.com/best'));
      assert.deepEqual(sets, [[Object.assign({ id, site: 'fmkorea', url: 'https://www.fmkorea.com/best?page=4', name: '펨코 포텐', mode }, want)]], mode);
      await v.close();
    }
  });

  it('adding the same board again replaces it, keeps the new address and moves it to the end', async () => {
    const v = await h.open(withDb({ subs: [] }));
    const add = async (url) => {
      await openAdd(v);
      await v.page.fill('#ab-url', url);
      await v.click('#ab-go');
    };
    await add('https://gall.dcinside.com/board/lists/?id=someboard&page=2&utm_source=share');
    await add('https://theqoo.net/hot');
    await add('https://gall.dcinside.com/board/lists/?id=someboard');
    const subs = (await v.db()).subs;
    assert.deepEqual(subs.map((s) => [s.site, s.url]), [
      ['theqoo', 'https://theqoo.net/hot'],
      ['dcinside', 'https://gall.dcinside.com/board/lists/?id=someboard'],
    ]);
    const scans = (await v.calls('scan_sub')).map((c) => c.args.id);
    assert.deepEqual(scans, [subs[1].id, subs[0].id, subs[1].id]);
    assert.equal(await feedClass(v), 'room');
    assert.equal(await v.text('#room-name'), 'someboard');
    assert.equal(await v.text('#room-open'), '게시판 열기');
    assert.equal(await v.toastText(), "'someboard' 게시판을 추가했어요");
    assert.ok(await v.page.locator('#rail-subs .rail-btn.on[title="someboard"]').isVisible());
    await v.close();
  });

  it('a failing save is shown and the view stays; a failing scan is ignored', async () => {
    const v = await h.open(withDb({ subs: [] }, { fail: { scan_sub: '무시' } }));
    await v.fail('subs', ['invalid args `set` for command `subs`: missing field `url`']);
    await openAdd(v);
    await v.page.fill('#ab-url', 'https://theqoo.net/hot');
    await v.click('#ab-go');
    assert.equal(await v.toastText(), 'invalid args `set` for command `subs`: missing field `url`');
    assert.equal(await feedClass(v), 'add');
    assert.equal(await v.page.inputValue('#ab-url'), 'https://theqoo.net/hot');
    await v.click('#ab-go');
    assert.equal(await feedClass(v), 'room');
    assert.equal(await v.toastText(), "'더쿠 hot' 게시판을 추가했어요");
    await v.close();
  });

  it('opens with an empty form and the focus in the address; a redraw keeps what is being typed', async () => {
    const v = await h.open(fx.homeFixture());
    await openAdd(v);
    await v.page.waitForFunction(() => document.activeElement.id === 'ab-url');
    await v.page.keyboard.type('https://theqoo.net/hot');
    await v.page.locator('input[name="abmode"][value="keyword"]').check({ force: true });
    await v.page.fill('#ab-keyword', '아이돌');
    await v.push('tl://feed', 1);
    assert.equal(await v.page.inputValue('#ab-url'), 'https://theqoo.net/hot');
    assert.equal(await v.page.inputValue('#ab-keyword'), '아이돌');
    assert.ok(!(await v.page.isDisabled('#ab-go')));
    await v.click('#ab-cancel');
    assert.equal(await feedClass(v), 'list');
    await openAdd(v);
    assert.equal(await v.page.inputValue('#ab-url'), '');
    assert.equal(await v.page.locator('input[name="abmode"]:checked').getAttribute('value'), 'all');
    assert.equal(await v.page.inputValue('#ab-keyword'), '');
    await v.close();
  });
});

describe('settings view', () => {
  it('reads the four values and paints the switches from them', async () => {
    const cases = [
      [{ mute: false, os_toast: true, notif_size: 'large' }, true, { mute: true, os: true, auto: true, size: 'large' }],
      [{ mute: true, os_toast: false, notif_size: 'LARGE' }, false, { mute: false, os: false, auto: false, size: 'simple' }],
      [{ mute: false, os_toast: false, notif_size: '' }, false, { mute: true, os: false, auto: false, size: 'simple' }],
    ];
    for (const [db, autostart, want] of cases) {
      const v = await h.open(withDb(db, { autostart }));
      await v.click('#rb-set');
      assert.equal(await feedClass(v), 'set');
      const got = await v.page.evaluate(() => ({
        mute: document.getElementById('sw-mute').classList.contains('on'),
        os: document.getElementById('sw-os').classList.contains('on'),
        auto: document.getElementById('sw-auto').classList.contains('on'),
        size: document.querySelector('#seg-size .on').dataset.size,
      }));
      assert.deepEqual(got, want, JSON.stringify(db));
      await v.close();
    }
  });

  it('each switch takes its new state from the reply and says so', async () => {
    const v = await h.open(fx.homeFixture());
    await v.click('#rb-set');
    const steps = [
      ['mute', 'feed_mute', { on: true }, '알림을 껐습니다 (새 글은 계속 쌓입니다)', '#sw-mute', false],
      ['mute', 'feed_mute', { on: false }, '알림을 켰습니다', '#sw-mute', true],
      ['notifsize', 'notif_size', { set: 'large' }, '알림을 크게 봅니다 (본문·사진까지)', null, null],
      ['notifsize', 'notif_size', { set: 'simple' }, '알림을 간단히 봅니다 (제목만)', null, null],
      ['ostoast', 'os_toast', { on: true }, '윈도우 기본 알림을 사용합니다', '#sw-os', true],
      ['ostoast', 'os_toast', { on: false }, '앱 자체 알림창을 사용합니다', '#sw-os', false],
      ['auto', 'autostart', { on: true }, '컴퓨터를 켜면 자동으로 실행됩니다', '#sw-auto', true],
      ['auto', 'autostart', { on: false }, '자동 실행을 껐습니다', '#sw-auto', false],
    ];
    for (const [row, cmd, args, msg, sw, on] of steps) {
      await v.clearCalls();
      await v.click(`#settings [data-set="${row}"]`);
      assert.deepEqual((await v.calls(cmd))[0].args, args, row);
      assert.equal(await v.toastText(), msg);
      if (sw) assert.equal(await v.page.locator(sw).evaluate((e) => e.classList.contains('on')), on, row);
    }
    assert.equal(await v.page.getAttribute('#rb-bell', 'title'), '알림 끄기', 'the rail bell follows');
    await v.close();
  });

  it('a switch whose native side refuses stays as the reply says', async () => {
    const v = await h.open(fx.homeFixture({ replies: { autostart: false } }));
    await v.click('#rb-set');
    await v.click('#settings [data-set="auto"]');
    assert.equal(await v.toastText(), '자동 실행을 껐습니다');
    assert.ok(!(await v.page.locator('#sw-auto.on').isVisible()));
    await v.close();
  });

  it('a failing read shows the failure and skips the reads after it', async () => {
    const v = await h.open(fx.homeFixture({ fail: { autostart: '레지스트리를 읽을 수 없습니다' } }));
    await v.clearCalls();
    await v.click('#rb-set');
    assert.equal(await v.toastText(), '레지스트리를 읽을 수 없습니다');
    const names = await v.names();
    assert.ok(names.includes('feed_mute') && !names.includes('os_toast') && !names.includes('notif_size'));
    assert.ok(await v.page.locator('#sw-mute.on').isVisible(), 'painted with the values at hand');
    await v.close();
  });

  it('preview, shortcut, mobile view and logout rows', async () => {
    const state = { tabs: [fx.tab(1, 'https://theqoo.net/hot')], active: 1, overlay: 'feed' };
    const v = await h.open(fx.homeFixture({ autoState: false, state }));
    await v.click('#rb-set');
    await v.click('#settings [data-set="test"]');
    assert.equal((await v.calls('toast_test')).length, 1);
    assert.equal(await v.toastText(), null, 'the preview shows no page toast');
    await v.click('#settings [data-set="shortcut"]');
    assert.equal(await v.toastText(), '바탕화면에 바로가기를 만들었습니다');
    await v.click('#settings [data-set="mobile"]');
    assert.deepEqual((await v.calls('tab_new')).map((c) => c.args.url), ['https://m.cafe.naver.com/']);
    let dlg = v.confirmNext(false);
    await v.page.click('#settings [data-set="logout"]');
    await dlg;
    await v.settle();
    assert.equal((await v.calls('naver_logout')).length, 0);
    dlg = v.confirmNext(true);
    await v.page.click('#settings [data-set="logout"]');
    await dlg;
    await v.settle();
    assert.equal((await v.calls('naver_logout')).length, 1);
    assert.equal(await feedClass(v), 'login');
    assert.equal(await v.toastText(), '로그아웃했습니다. 다시 로그인해 주세요');
    await v.close();
  });

  it('a failing shortcut shows its failure text', async () => {
    const v = await h.open(fx.homeFixture({ fail: { create_shortcut: '열린 탭이 없습니다' } }));
    await v.click('#rb-set');
    await v.click('#settings [data-set="shortcut"]');
    assert.equal(await v.toastText(), '열린 탭이 없습니다');
    await v.close();
  });
});
