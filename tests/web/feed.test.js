'use strict';
// The feed home: first-screen rule, rail, room list, room view, collections,
// the bell, the profile popover, time labels and images.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { harnessForFile } = require('./harness');
const fx = require('./fixtures');

const h = harnessForFile();

function withDb(db, over) {
  const base = fx.homeFixture();
  return Object.assign(base, { db: Object.assign(base.db, db) }, over || {});
}

const feedClass = (v) => v.page.evaluate(() => document.getElementById('feed').className);
const rowNames = (v) => v.page.locator('#rooms .row .nm').allTextContents();

describe('first-screen rule', () => {
  const table = [
    ['nothing chosen', { channels: [], subs: [], onboarded: true }, 'channels'],
    ['logged out with cafe', { channels: ['cafe'], onboarded: false }, 'login'],
    ['logged out with boards only', { channels: [], onboarded: false }, 'list'],
    ['logged in with blog', { channels: ['blog'], onboarded: true }, 'list'],
  ];
  for (const [label, db, want] of table) {
    it(label + ' opens ' + want, async () => {
      const v = await h.open(withDb(db));
      assert.equal(await feedClass(v), want);
      await v.close();
    });
  }

  it('with nothing chosen the room view turns into the channels view, while saved, trash and settings still open', async () => {
    const v = await h.open(withDb({ channels: [], subs: [] }));
    for (const [set, want] of [['room', 'channels'], ['saved', 'saved'], ['trash', 'trash'], ['set', 'set'], ['list', 'channels']]) {
      await v.page.evaluate((x) => {
        ui.view = x;
        return renderFeed();
      }, set);
      assert.equal(await feedClass(v), want, set);
    }
    // The room list drawn beside the settings says how to start.
    await v.page.evaluate(() => {
      ui.view = 'set';
      return renderFeed();
    });
    assert.match(await v.text('#rooms-empty'), /^아직 감시 중인 게시판이 없습니다\.\n\n왼쪽 \+ 추가 로 더쿠·디시·펨코 같은\n커뮤니티 게시판 주소를 넣어 보세요\.$/);
    assert.equal(await v.text('#side-title'), '게시판');
    await v.close();
  });
});

describe('rail and room list', () => {
  it('lists subscriptions first, then the section\'s rooms in the order received; hidden rooms behind the toggle', async () => {
    const v = await h.open(fx.homeFixture());
    assert.deepEqual(await rowNames(v), ['baseball_new11게시판', '내 활동', '중고나라', '[공지] 독취사']);
    assert.equal(await v.text('#hidden-toggle'), '숨긴 카페 1개 보기');
    await v.click('#hidden-toggle');
    assert.deepEqual((await rowNames(v)).slice(-1), ['레몬테라스']);
    assert.equal(await v.text('#hidden-toggle'), '숨긴 목록 닫기');
    const hidden = v.page.locator('#rooms .row.hid');
    assert.equal(await hidden.locator('.pv').innerText(), '소식 안 받는 중');
    assert.equal(await hidden.locator('.rt').count(), 0, 'no time and no badge on a hidden room');
    assert.equal(await hidden.locator('.row-btn').innerText(), '되돌리기');
    await hidden.click();
    await v.settle();
    assert.equal(await feedClass(v), 'list', 'a hidden row does not open');
    await hidden.locator('.row-btn').click();
    await v.settle();
    assert.deepEqual((await v.calls('feed_hide')).map((c) => c.args), [{ cid: 'remonterrace', on: false }]);
    assert.equal(await v.toastText(), "'레몬테라스' 소식을 다시 받습니다");
    assert.ok(!(await v.visible('#hidden-toggle')), 'nothing hidden any more');
    await v.close();
  });

  it('a list of 200 rooms makes the rows near its view only; a scroll shows every room in order, pictures come with their rows, and a drawing again keeps the place', async () => {
    const t = fx.NOW();
    const names = Array.from({ length: 200 }, (_, i) => '카페 ' + i);
    // Every tenth room's picture loads, so that one far down is seen to come.
    const rooms = fx.roomsOf(names.map((name, i) => fx.room('c' + i, name, [fx.item('i' + i, '글 ' + i, { ts: t - i * 60, img: i % 10 === 0 ? fx.DOT_PNG : '' })])));
    const v = await h.open(withDb({ rooms, subs: [fx.sub('b1', '게시판 하나')] }));
    const expected = ['게시판 하나'].concat(names);
    // Walks the list from the top to the end a half view a frame and back
    // up: at every step the rows made must be one unbroken run of the list
    // that covers the view, and far fewer than the list.
    const steps = await v.page.evaluate(async () => {
      const s = document.getElementById('side-scroll');
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const out = [];
      const look = () => {
        const box = s.getBoundingClientRect();
        const rows = [...document.querySelectorAll('#rooms .row')];
        const shown = rows.filter((r) => r.getBoundingClientRect().bottom > box.top && r.getBoundingClientRect().top < box.bottom);
        out.push({
          names: rows.map((r) => (r.querySelector('.nm-t') || r.querySelector('.nm')).textContent),
          covered: shown.length > 0 && shown[0].getBoundingClientRect().top <= box.top + 1 && (shown[shown.length - 1].getBoundingClientRect().bottom >= box.bottom - 1 || s.scrollTop + s.clientHeight >= s.scrollHeight - 2),
          at: s.scrollTop,
        });
      };
      look();
      while (s.scrollTop + s.clientHeight < s.scrollHeight - 1) {
        s.scrollTop += s.clientHeight / 2;
        await frame();
        look();
      }
      const end = s.scrollTop + s.clientHeight >= s.scrollHeight - 1;
      while (s.scrollTop > 0) {
        s.scrollTop -= s.clientHeight / 2;
        await frame();
        look();
      }
      return { out, end };
    });
    const seen = new Set();
    for (const step of steps.out) {
      const from = expected.indexOf(step.names[0]);
      assert.deepEqual(step.names, expected.slice(from, from + step.names.length), 'one unbroken run at ' + step.at);
      assert.ok(step.covered, 'rows cover the view at ' + step.at);
      assert.ok(step.names.length < 60, step.names.length + ' rows made at ' + step.at);
      for (const n of step.names) seen.add(n);
    }
    assert.deepEqual([...seen], expected, 'every room on the way, once, in order');
    assert.ok(steps.end, 'the walk reached the end of the list');

    // Far down: a room's picture comes, the row opens its room, and the
    // drawings after it (opening marks it read) leave the list where it was.
    const scrolled = await v.page.evaluate(() => new Promise((r) => {
      const s = document.getElementById('side-scroll');
      s.scrollTop = 150 * 64;
      requestAnimationFrame(() => requestAnimationFrame(() => r(s.scrollTop)));
    }));
    await v.page.waitForFunction(() => [...document.querySelectorAll('#rooms .row')].some((r) => r.querySelector('.nm').textContent === '카페 150' && r.querySelector('.av.pic img')));
    await v.page.locator('#rooms .row', { hasText: '카페 152' }).click();
    await v.settle();
    assert.equal(await v.text('#room-name'), '카페 152');
    assert.ok(await v.page.locator('#rooms .row.on', { hasText: '카페 152' }).isVisible());
    assert.equal(await v.page.evaluate(() => document.getElementById('side-scroll').scrollTop), scrolled);
    await v.push('tl://feed', 0);
    assert.equal(await v.page.evaluate(() => document.getElementById('side-scroll').scrollTop), scrolled);
    assert.ok(await v.page.locator('#rooms .row.on', { hasText: '카페 152' }).isVisible());
    assert.deepEqual(v.problems, []);
    await v.close();
  });

  it('counts badges by section, "99+" above 99; board unread counts in the cafe badge and in "모두 읽기"', async () => {
    const t = fx.NOW();
    const blogItems = Array.from({ length: 150 }, (_, i) => fx.item('p' + i, '글 ' + i, { kind: 'Blog', ts: t - 1000 + i }));
    const rooms = fx.roomsOf([
      fx.room('blog:many', '많이 쓰는 이웃', blogItems),
      fx.room('joonggonara', '중고나라', [fx.item('a', '읽은 글', { read: true })]),
      fx.room('sub:s1', '보드', [fx.item('x', '새 글 1'), fx.item('y', '새 글 2'), fx.item('z', '새 글 3')]),
    ]);
    const v = await h.open(withDb({ rooms, subs: [fx.sub('s1', '보드')] }));
    assert.equal(await v.text('#badge-blog'), '99+');
    assert.equal(await v.text('#badge-cafe'), '3');
    assert.ok(await v.visible('#read-all'), 'the board listed in the section has unread posts');
    const subRow = v.page.locator('#rooms .row.sub');
    assert.equal(await subRow.locator('.bd').innerText(), '3');
    await v.click('#rb-blog');
    assert.equal(await v.text('#side-title'), '블로그');
    assert.ok(await v.visible('#read-all'));
    await v.click('#read-all');
    assert.equal(await v.toastText(), '모두 읽음으로 표시했습니다');
    assert.equal((await v.calls('feed_read_all')).length, 1);
    assert.ok(!(await v.visible('#badge-blog')), '0 shows no badge');
    assert.ok(!(await v.visible('#badge-cafe')), 'board rooms are read too');
    await v.close();
  });

  it('a user with boards only clears a board\'s badge with "모두 읽기"; opening the board marks nothing', async () => {
    const rooms = fx.roomsOf([
      fx.room('sub:s1', '보드', [fx.item('x', '새 글 1'), fx.item('y', '새 글 2')]),
      fx.room('sub:s2', '다른 보드', [fx.item('z', '새 글 3', { read: true })]),
    ]);
    const v = await h.open(withDb({ rooms, channels: [], onboarded: false, subs: [fx.sub('s1', '보드'), fx.sub('s2', '다른 보드')] }));
    assert.equal(await feedClass(v), 'list');
    assert.equal(await v.text('#badge-cafe').catch(() => ''), '2');
    await v.page.locator('#rooms .row.sub', { hasText: '다른 보드' }).click();
    await v.settle();
    assert.ok(await v.visible('#read-all'), 'shown while another board has unread posts');
    await v.page.locator('#rooms .row.sub', { hasText: '보드' }).first().click();
    await v.settle();
    assert.equal((await v.calls('feed_read')).length, 0, 'opening a board marks nothing read');
    assert.equal(await v.page.locator('#rooms .row.sub .bd').first().innerText(), '2');
    await v.click('#read-all');
    assert.equal((await v.calls('feed_read_all')).length, 1);
    assert.equal(await v.toastText(), '모두 읽음으로 표시했습니다');
    assert.equal(await v.page.locator('#rooms .row.sub .bd:visible').count(), 0, 'the board\'s badge is gone');
    assert.ok(!(await v.visible('#read-all')), 'nothing left to read');
    assert.equal(await v.page.locator('#msgs .bubble.unread').count(), 0, 'the open board shows its posts read');
    await v.close();
  });

  it('opening a cafe room marks it read at once; opening a board leaves its badge', async () => {
    const v = await h.open(fx.homeFixture());
    const row = v.page.locator('#rooms .row', { hasText: '중고나라' });
    assert.equal(await row.locator('.bd').innerText(), '2');
    await row.click();
    await v.settle();
    assert.equal(await feedClass(v), 'room');
    assert.deepEqual((await v.calls('feed_read')).map((c) => c.args), [{ cid: 'joonggonara' }]);
    assert.ok(!(await v.page.locator('#rooms .row', { hasText: '중고나라' }).locator('.bd').isVisible()));
    assert.ok(await v.page.locator('#rooms .row.on', { hasText: '중고나라' }).isVisible(), 'the open room is marked');
    assert.equal(await v.text('#room-name'), '중고나라');
    assert.equal(await v.text('#room-open'), '카페 열기');
    assert.equal(await v.text('#room-stop'), '소식 끊기');

    await v.clearCalls();
    await v.page.locator('#rooms .row.sub').click();
    await v.settle();
    assert.equal((await v.calls('feed_read')).length, 0);
    assert.equal(await v.page.locator('#rooms .row.sub .bd').innerText(), '1');
    assert.equal(await v.text('#room-open'), '게시판 열기');
    assert.equal(await v.text('#room-stop'), '감시 그만');
    assert.ok(await v.page.locator('#rail-subs .rail-btn.on').isVisible(), 'the board\'s rail button is marked');
    assert.ok(!(await v.page.locator('#rb-cafe.on').isVisible()));
    await v.close();
  });

  it('draws subscription rows and rail buttons from their names', async () => {
    const subs = [fx.sub('s1', 'baseball_new11'), fx.sub('s2', ''), fx.sub('s3', '   '), fx.sub('s4', '😀 웃긴 글 모음')];
    const v = await h.open(withDb({ subs, rooms: {} }));
    const rows = v.page.locator('#rooms .row.sub');
    assert.deepEqual(await rows.locator('.av').allInnerTexts(), ['b', '#', '', '😀']);
    assert.deepEqual(await rows.locator('.pv').allInnerTexts(), Array(4).fill('감시 준비됨 · 새 글을 기다리는 중'));
    assert.deepEqual(await rows.locator('.tm').allInnerTexts(), ['', '', '', ''], 'no time before the first post');
    assert.deepEqual(await v.page.locator('#rail-subs .sav').allInnerTexts(), ['b', '?', '#', '😀']);
    assert.deepEqual(await v.page.locator('#rail-subs .lb').allTextContents(), ['base', '', '   ', '😀 웃긴']);
    assert.deepEqual(await v.page.locator('#rail-subs .rail-btn').evaluateAll((bs) => bs.map((b) => b.title)), subs.map((s) => s.name));
    await v.close();
  });

  it('avatars skip a leading bracketed tag; an image replaces the letter only when it loads', async () => {
    const v = await h.open(fx.homeFixture());
    const cases = [['[공지] 독취사', '독'], ['[잡담]', '?'], ['  [a]b', '['], ['🍀 클로버', '🍀'], ['', '?'], ['[태그 없음 닫힘', '[']];
    assert.deepEqual(await v.page.evaluate((cs) => cs.map(([n]) => avatar(n)), cases), cases.map(([, a]) => a));

    const t = fx.NOW();
    const rooms = fx.roomsOf([
      fx.room('ok', '이미지 카페', [fx.item('1', '글', { ts: t - 5, img: fx.DOT_PNG })]),
      fx.room('bad', '깨진 카페', [fx.item('2', '글', { ts: t - 6, img: 'https://127.0.0.1:9/none.png' })]),
      fx.room('plain', '그냥 카페', [fx.item('3', '글', { ts: t - 7, img: 'http://127.0.0.1:9/blocked.png' })]),
    ]);
    const w = await h.open(withDb({ rooms, subs: [] }));
    await w.page.waitForFunction(() => document.querySelectorAll('#rooms .av img').length === 1);
    const avs = await w.page.locator('#rooms .av').evaluateAll((as) => as.map((a) => [a.textContent, a.classList.contains('pic'), a.querySelector('img') ? a.querySelector('img').referrerPolicy : null]));
    assert.deepEqual(avs, [['이', true, 'no-referrer'], ['깨', false, null], ['그', false, null]]);
    await v.close();
    await w.close();
  });

  it('with only "blog" chosen while the section is cafe, the next drawing moves to blog', async () => {
    const v = await h.open(fx.homeFixture());
    assert.equal(await v.text('#side-title'), '카페');
    await v.page.evaluate(() => {
      ui.channels = ['blog'];
      return renderFeed();
    });
    assert.equal(await v.text('#side-title'), '블로그');
    assert.ok(!(await v.visible('#rb-cafe')));
    assert.ok(await v.page.locator('#rb-blog.on').isVisible());
    assert.deepEqual(await rowNames(v), ['baseball_new11게시판', '써니의 여행일기']);
    await v.close();
  });

  it('shows the empty text of the section', async () => {
    const v = await h.open(withDb({ rooms: {}, subs: [], channels: ['cafe', 'blog'] }));
    assert.equal(await v.text('#rooms-empty'), '아직 받은 새 글이 없습니다.\n\n네이버 카페에서 게시판·키워드·멤버를 구독하면\n새 글이 올라올 때마다 여기로 옵니다.');
    assert.equal(await v.page.locator('#rooms-empty b').innerText(), '게시판·키워드·멤버');
    await v.click('#rb-blog');
    assert.equal(await v.text('#rooms-empty'), '아직 받은 이웃 새 글이 없습니다.\n\n네이버 블로그에서 이웃을 맺으면\n이웃이 글을 올릴 때마다 여기로 옵니다.');
    await v.close();
  });

  it('a failing room list shows the failure and draws as empty', async () => {
    const v = await h.open(fx.homeFixture({ fail: { feed_rooms: '저장소를 읽을 수 없습니다' } }));
    assert.equal(await v.toastText(), '저장소를 읽을 수 없습니다');
    assert.deepEqual(await v.page.locator('#rooms .row:not(.sub)').count(), 0);
    await v.close();
  });

  it('"tl://feed" while the feed home shows fetches the subscriptions and draws again', async () => {
    const v = await h.open(fx.homeFixture());
    await v.clearCalls();
    await v.page.evaluate(() => {
      window.__bridge.db.subs[0].name = '야구 갤러리';
    });
    await v.push('tl://feed', 3);
    assert.deepEqual(await v.names(), ['subs', 'feed_rooms', 'feed_rooms']);
    assert.equal(await v.page.locator('#rail-subs .rail-btn').getAttribute('title'), '야구 갤러리');
    await v.close();
  });
});

describe('room view', () => {
  it('draws posts as bubbles with chips, day separators, unread rings, and opens a post outside', async () => {
    // Without the store's change event the room stays as first drawn, rings and all.
    const v = await h.open(fx.homeFixture({ emitFeed: false }));
    await v.page.locator('#rooms .row', { hasText: '중고나라' }).click();
    await v.settle();
    const bubbles = v.page.locator('#msgs .bubble');
    assert.equal(await bubbles.count(), 3);
    assert.deepEqual(await v.page.locator('#msgs .chip').allInnerTexts(), ['게시판', '게시판', '키워드']);
    assert.deepEqual(await v.page.locator('#msgs .chip').evaluateAll((cs) => cs.map((c) => c.className)), ['chip board', 'chip board', 'chip keyword']);
    assert.deepEqual(await bubbles.evaluateAll((bs) => bs.map((b) => b.classList.contains('unread'))), [false, true, true]);
    assert.equal(await v.page.locator('#msgs .bdy').count(), 1, 'an empty body is left out');
    assert.deepEqual(await v.page.locator('#msgs .pic').evaluateAll((is) => is.map((i) => [i.loading, i.referrerPolicy])), [['lazy', 'no-referrer']]);
    assert.equal(await v.page.locator('#msgs .day').count(), 1);
    const scrolled = await v.page.evaluate(() => {
      const m = document.getElementById('msgs');
      return m.scrollTop + m.clientHeight >= m.scrollHeight - 1;
    });
    assert.ok(scrolled, 'the newest post is in view');
    await bubbles.nth(1).click();
    await v.settle();
    assert.deepEqual((await v.calls('open_external')).map((c) => c.args), [{ url: 'https://cafe.naver.com/x/j2' }]);
    await v.close();
  });

  it('sets every outside text as text, never as markup', async () => {
    const evil = '<img src=x onerror="window.__owned=1"><b>굵게</b>';
    const rooms = fx.roomsOf([fx.room('evil', evil, [fx.item('e1', evil, { body: evil })])]);
    const v = await h.open(withDb({ rooms, subs: [fx.sub('s1', evil)] }));
    await v.page.locator('#rooms .row', { hasText: '굵게' }).nth(1).click();
    await v.settle();
    assert.equal(await v.page.locator('#msgs .ttl').textContent(), evil);
    assert.equal(await v.page.locator('#feed img:not(.pic):not([src^="data"])').count(), 0);
    assert.equal(await v.page.locator('#feed b:has-text("굵게")').count(), 0);
    assert.equal(await v.page.evaluate(() => window.__owned), undefined);
    await v.close();
  });

  it('shows the empty block of a room and of a board with its mode', async () => {
    const modes = [
      [{ mode: 'all' }, '전체 새 글'], [{ mode: 'keyword', keyword: '에어팟' }, '키워드 "에어팟"'],
      [{ mode: 'author', author: '홍길동' }, '작성자 "홍길동"'], [{ mode: 'popular' }, '인기 글'], [{ mode: 'weird' }, ''],
    ];
    const subs = modes.map(([m], i) => fx.sub('e' + i, '보드' + i, m));
    const v = await h.open(withDb({ rooms: fx.roomsOf([fx.room('empty', '빈 카페', [fx.item('d', '지운 글', { deleted: true })], { hidden: true })]), subs }));
    for (let i = 0; i < modes.length; i++) {
      await v.page.locator('#rail-subs .rail-btn').nth(i).click();
      await v.settle();
      assert.equal(await v.page.locator('#msgs .room-empty').textContent(), '감시를 시작했어요보드' + i + ' · ' + modes[i][1] + '\n새 글이 올라오면 여기에 알림으로 쌓입니다.');
    }
    await v.page.evaluate(() => openRoom({ cid: 'empty', name: '빈 카페', src: 'cafe' }));
    await v.settle();
    assert.equal(await v.page.locator('#msgs .room-empty').textContent(), '표시할 글이 없습니다새 글이 오면 여기에 채팅처럼 쌓입니다. (보관: 최근 500건 · 30일)');
    await v.close();
  });

  it('a failing post list shows the failure and draws no posts', async () => {
    const v = await h.open(fx.homeFixture({ fail: { feed_items: '방을 읽을 수 없습니다' } }));
    await v.page.locator('#rooms .row', { hasText: '중고나라' }).click();
    await v.settle();
    assert.equal(await v.page.locator('#msgs .bubble').count(), 0);
    assert.ok(await v.page.locator('#msgs .room-empty').isVisible());
    await v.close();
  });

  it('opens each kind of room at its own address', async () => {
    const v = await h.open(fx.homeFixture());
    for (const [name, url] of [
      ['내 활동', 'https://section.cafe.naver.com/'], ['중고나라', 'https://cafe.naver.com/joonggonara'],
      ['baseball_new11', 'https://gall.dcinside.com/board/lists/?id=baseball_new11'],
    ]) {
      await v.page.locator('#rooms .row', { hasText: name }).first().click();
      await v.settle();
      await v.clearCalls();
      await v.click('#room-open');
      assert.deepEqual((await v.calls('open_external')).map((c) => c.args.url), [url], name);
    }
    await v.click('#rb-blog');
    await v.page.locator('#rooms .row', { hasText: '써니의 여행일기' }).click();
    await v.settle();
    assert.equal(await v.text('#room-open'), '블로그 열기');
    await v.clearCalls();
    await v.click('#room-open');
    assert.deepEqual((await v.calls('open_external')).map((c) => c.args.url), ['https://blog.naver.com/sunny']);
    await v.close();
  });

  it('hiding the open room from its row keeps it open; from the header it returns to the list', async () => {
    const v = await h.open(fx.homeFixture());
    await v.page.locator('#rooms .row', { hasText: '중고나라' }).click();
    await v.settle();
    const row = v.page.locator('#rooms .row', { hasText: '중고나라' });
    await row.hover();
    let dlg = v.confirmNext(false);
    await row.locator('.row-btn').click();
    assert.equal(await dlg, "'중고나라' 소식을 더 이상 받지 않습니다.\n목록에서도 빠집니다. 계속할까요?");
    await v.settle();
    assert.equal((await v.calls('feed_hide')).length, 0, 'cancelled: nothing happens');
    // The box took the pointer off the row, whose button shows on hover.
    await row.hover();
    dlg = v.confirmNext(true);
    await row.locator('.row-btn').click();
    await dlg;
    await v.settle();
    assert.deepEqual((await v.calls('feed_hide')).map((c) => c.args), [{ cid: 'joonggonara', on: true }]);
    assert.equal(await v.toastText(), "'중고나라' 소식을 끊었습니다");
    assert.equal(await feedClass(v), 'room');
    assert.ok(!(await rowNames(v)).includes('중고나라'));

    await v.page.locator('#rooms .row', { hasText: '독취사' }).click();
    await v.settle();
    dlg = v.confirmNext(true);
    await v.page.click('#room-stop');
    assert.equal(await dlg, "'[공지] 독취사' 소식을 더 이상 받지 않습니다.\n목록에서도 빠집니다. 계속할까요?");
    await v.settle();
    assert.equal(await feedClass(v), 'list');
    assert.equal(await v.toastText(), "'[공지] 독취사' 소식을 끊었습니다");
    await v.close();
  });

  it('"감시 그만" drops the board from the list while its unread posts still count in the cafe badge', async () => {
    const v = await h.open(fx.homeFixture());
    await v.page.locator('#rooms .row.sub').click();
    await v.settle();
    const dlg = v.confirmNext(true);
    await v.page.click('#room-stop');
    assert.equal(await dlg, "'baseball_new11' 게시판 감시를 그만둡니다. 계속할까요?");
    await v.settle();
    assert.deepEqual((await v.calls('subs')).filter((c) => c.args.set).map((c) => c.args.set), [[]]);
    assert.equal(await feedClass(v), 'list');
    assert.equal(await v.toastText(), "'baseball_new11' 감시를 그만뒀어요");
    assert.equal(await v.page.locator('#rooms .row.sub').count(), 0);
    assert.equal(await v.page.locator('#rail-subs .rail-btn').count(), 0);
    assert.ok(!(await rowNames(v)).some((n) => n.includes('야구')));
    assert.equal(await v.text('#badge-cafe'), '4', 'the board room\'s unread post still counts');
    await v.close();
  });
});

describe('every view follows the store', () => {
  it('the open room\'s header takes the new name of a board and of a room', async () => {
    const v = await h.open(fx.homeFixture({ emitFeed: false }));
    await v.page.locator('#rooms .row.sub').click();
    await v.settle();
    assert.equal(await v.text('#room-name'), 'baseball_new11');
    await v.page.evaluate(() => {
      window.__bridge.db.subs[0].name = '야구 갤러리';
    });
    await v.push('tl://feed', 1);
    assert.equal(await v.text('#room-name'), '야구 갤러리');
    assert.equal(await v.page.locator('#rooms .row.sub .nm-t').innerText(), '야구 갤러리');
    assert.equal(await v.page.locator('#rail-subs .rail-btn.on').getAttribute('title'), '야구 갤러리');

    await v.page.locator('#rooms .row', { hasText: '중고나라' }).click();
    await v.settle();
    await v.page.evaluate(() => {
      window.__bridge.db.rooms.joonggonara.name = '중고나라 (공식)';
    });
    await v.push('tl://feed', 1);
    assert.equal(await v.text('#room-name'), '중고나라 (공식)');
    await v.close();
  });

  it('the settings\' switch follows the rail\'s bell', async () => {
    const v = await h.open(fx.homeFixture());
    await v.click('#rb-set');
    assert.ok(await v.page.locator('#sw-mute.on').isVisible(), 'notifications on');
    await v.click('#rb-bell');
    assert.equal(await v.toastText(), '알림을 껐습니다 (새 글은 계속 쌓입니다)');
    assert.equal(await v.page.locator('#sw-mute.on').count(), 0, 'the switch shows the store\'s mute');
    await v.click('#rb-bell');
    assert.ok(await v.page.locator('#sw-mute.on').isVisible());
    await v.shot('settings-after-bell');
    await v.close();
  });
});

describe('confirmations', () => {
  it('are the program\'s own box: titled 팔리모, "취소" and "확인", Escape cancels', async () => {
    const v = await h.open(fx.homeFixture());
    await v.click('#rb-set');
    await v.page.locator('#settings [data-set="logout"]').click();
    await v.page.locator('#ask').waitFor({ state: 'visible' });
    assert.equal(await v.text('#ask-title'), '팔리모');
    assert.equal(await v.page.locator('#ask-text').textContent(), '로그아웃하면 저장된 네이버 로그인이 해제됩니다.\n다른 아이디로 다시 로그인할 수 있어요. 계속할까요?');
    assert.equal(await v.text('#ask-text'), '로그아웃하면 저장된 네이버 로그인이 해제됩니다.\n다른 아이디로 다시 로그인할 수 있어요. 계속할까요?', 'two lines');
    assert.deepEqual(await v.page.locator('#ask button').allInnerTexts(), ['취소', '확인']);
    assert.equal(await v.page.evaluate(() => document.activeElement.id), 'ask-ok');
    await v.shot('confirm-logout');
    await v.page.keyboard.press('Escape');
    await v.settle();
    assert.ok(!(await v.visible('#ask')));
    assert.equal((await v.calls('naver_logout')).length, 0, 'Escape cancels');
    await v.page.locator('#settings [data-set="logout"]').click();
    const msg = await v.confirmNext(false);
    assert.match(msg, /^로그아웃하면/);
    await v.settle();
    assert.equal((await v.calls('naver_logout')).length, 0, '취소 cancels');
    await v.page.locator('#settings [data-set="logout"]').click();
    await v.confirmNext(true);
    await v.settle();
    assert.equal((await v.calls('naver_logout')).length, 1);
    assert.equal(await feedClass(v), 'login');
    await v.close();
  });
});

describe('star, trash and the collections', () => {
  async function openJoong(v) {
    await v.page.locator('#rooms .row', { hasText: '중고나라' }).click();
    await v.settle();
  }

  it('stars, bins and restores posts through the collections', async () => {
    const v = await h.open(fx.homeFixture());
    await openJoong(v);
    const msg = v.page.locator('#msgs .msg').nth(1);
    await msg.hover();
    assert.deepEqual(await msg.locator('.act').evaluateAll((as) => as.map((a) => a.title)), ['즐겨찾기', '삭제함으로']);
    await msg.locator('.act').first().click();
    await v.settle();
    assert.deepEqual((await v.calls('feed_save')).map((c) => c.args), [{ cid: 'joonggonara', id: 'j2', on: true }]);
    assert.equal(await v.toastText(), '⭐ 즐겨찾기에 담았어요');
    assert.equal((await v.calls('open_external')).length, 0, 'an action does not open the post');
    await msg.hover();
    assert.equal(await msg.locator('.act.on').getAttribute('title'), '즐겨찾기 해제');

    await v.page.locator('#msgs .msg').nth(0).hover();
    await v.page.locator('#msgs .msg').nth(0).locator('.act[title="삭제함으로"]').click();
    await v.settle();
    assert.equal(await v.toastText(), '삭제함으로 옮겼어요');
    assert.equal(await v.page.locator('#msgs .bubble').count(), 2);

    await v.click('#rb-saved');
    assert.equal(await feedClass(v), 'saved');
    assert.equal(await v.text('#coll-title'), '⭐ 즐겨찾기');
    assert.ok(!(await v.visible('#coll-clear')));
    assert.deepEqual(await v.page.locator('#coll-msgs .from').allInnerTexts(), ['중고나라']);
    const saved = v.page.locator('#coll-msgs .msg');
    await saved.hover();
    assert.deepEqual(await saved.locator('.act').evaluateAll((as) => as.map((a) => [a.title, a.classList.contains('on')])), [['즐겨찾기 해제', true], ['삭제함으로', false]]);
    await saved.locator('.act').first().click();
    await v.settle();
    assert.equal(await v.toastText(), '즐겨찾기에서 뺐어요');
    assert.equal(await v.text('#coll-none'), '아직 즐겨찾기한 글이 없습니다. 글에 마우스를 올려 ⭐ 를 누르면 여기에 모입니다.');

    await v.click('#rb-trash');
    assert.equal(await v.text('#coll-title'), '🗑 삭제함');
    assert.ok(await v.visible('#coll-clear'));
    const binned = v.page.locator('#coll-msgs .msg');
    await binned.hover();
    assert.deepEqual(await binned.locator('.act').evaluateAll((as) => as.map((a) => a.title)), ['되돌리기']);
    await binned.locator('.act').click();
    await v.settle();
    assert.deepEqual((await v.calls('feed_delete')).map((c) => c.args), [{ cid: 'joonggonara', id: 'j1', on: true }, { cid: 'joonggonara', id: 'j1', on: false }]);
    assert.equal(await v.toastText(), '되돌렸어요');
    assert.equal(await v.text('#coll-none'), '삭제함이 비어 있습니다.');

    await v.click('#rb-trash');
    assert.equal(await feedClass(v), 'list', 'the rail button toggles back to the list');
    await v.close();
  });

  it('emptying the trash asks first, also when it is already empty', async () => {
    const v = await h.open(fx.homeFixture());
    await v.click('#rb-trash');
    let dlg = v.confirmNext(false);
    await v.page.click('#coll-clear');
    assert.equal(await dlg, '삭제함을 비우면 여기 있는 글들이 영구히 사라집니다.\n(원본 카페 글에는 영향 없어요.) 계속할까요?');
    await v.settle();
    assert.equal((await v.calls('feed_trash_empty')).length, 0);
    dlg = v.confirmNext(true);
    await v.page.click('#coll-clear');
    await dlg;
    await v.settle();
    assert.equal((await v.calls('feed_trash_empty')).length, 1);
    assert.equal(await v.toastText(), '삭제함을 비웠습니다');
    await v.close();
  });

  it('a failing star shows the failure and leaves the post as it was', async () => {
    const v = await h.open(fx.homeFixture({ fail: { feed_save: 'invalid args `on` for command `feed_save`: bad' } }));
    await openJoong(v);
    await v.page.locator('#msgs .msg').first().hover();
    await v.page.locator('#msgs .msg').first().locator('.act').first().click();
    await v.settle();
    assert.equal(await v.toastText(), 'invalid args `on` for command `feed_save`: bad');
    assert.equal(await v.page.locator('#msgs .act.on').count(), 0);
    await v.close();
  });
});

describe('time labels', () => {
  it('labels days and times in local time', async () => {
    const v = await h.open(fx.homeFixture());
    const got = await v.page.evaluate(() => {
      const now = new Date();
      const at = (dayShift, hh, mm) => new Date(now.getFullYear(), now.getMonth(), now.getDate() + dayShift, hh, mm).getTime() / 1000;
      const march = new Date(now.getFullYear() - 1, 2, 5, 9, 7).getTime() / 1000;
      return {
        yesterday: [dayOf(at(-1, 23, 59)), hhmm(at(-1, 23, 59)), when(at(-1, 23, 59))],
        today: [dayOf(at(0, 0, 1)), hhmm(at(0, 0, 1)), when(at(0, 0, 1))],
        noon: hhmm(at(0, 12, 0)),
        afternoon: hhmm(at(0, 15, 7)),
        old: [dayOf(march), when(march)],
        zero: when(0),
      };
    });
    assert.deepEqual(got, {
      yesterday: ['어제', '오후 11:59', '어제'],
      today: ['오늘', '오전 12:01', '오전 12:01'],
      noon: '오후 12:00',
      afternoon: '오후 3:07',
      old: ['3월 5일', '3월 5일'],
      zero: '',
    });
    await v.close();
  });

  it('puts a separator before the first post of each day', async () => {
    const v = await h.open(fx.homeFixture());
    const ts = await v.page.evaluate(() => {
      const n = new Date();
      return [new Date(n.getFullYear(), n.getMonth(), n.getDate() - 1, 23, 59).getTime() / 1000,
        new Date(n.getFullYear(), n.getMonth(), n.getDate(), 0, 1).getTime() / 1000];
    });
    const rooms = fx.roomsOf([fx.room('night', '야간 카페', [fx.item('a', '밤 글', { ts: ts[0] }), fx.item('b', '새벽 글', { ts: ts[1] })])]);
    const w = await h.open(withDb({ rooms, subs: [] }));
    await w.page.locator('#rooms .row').click();
    await w.settle();
    assert.deepEqual(await w.page.locator('#msgs .day').allInnerTexts(), ['어제', '오늘']);
    assert.deepEqual(await w.page.locator('#msgs .tm').allInnerTexts(), ['오후 11:59', '오전 12:01']);
    await v.close();
    await w.close();
  });
});

describe('bell and profile popover', () => {
  it('the bell switches mute from the reply and shows it on the rail', async () => {
    const v = await h.open(fx.homeFixture());
    assert.equal(await v.page.getAttribute('#rb-bell', 'title'), '알림 끄기');
    await v.click('#rb-bell');
    assert.deepEqual((await v.calls('feed_mute')).map((c) => c.args).slice(-1), [{ on: true }]);
    assert.equal(await v.toastText(), '알림을 껐습니다 (새 글은 계속 쌓입니다)');
    assert.equal(await v.page.getAttribute('#rb-bell', 'title'), '알림 켜기');
    assert.ok(await v.page.locator('#rb-bell.off .slash').isVisible());
    await v.fail('feed_mute', '실패');
    await v.click('#rb-bell');
    assert.equal(await v.toastText(), '실패');
    assert.equal(await v.page.getAttribute('#rb-bell', 'title'), '알림 켜기', 'unchanged after a failure');
    await v.unfail('feed_mute');
    await v.click('#rb-bell');
    assert.equal(await v.toastText(), '알림을 켰습니다');
    await v.close();
  });

  it('opens, closes on a click elsewhere, and opens the portal or the login', async () => {
    const v = await h.open(fx.homeFixture({ autoState: false }));
    await v.click('#rb-profile');
    assert.ok(await v.visible('#profile-pop'));
    assert.equal(await v.text('#pp-status'), '로그인됨');
    assert.equal(await v.text('#pp-account'), '로그아웃 (계정 변경)');
    await v.click('#side-title');
    assert.ok(!(await v.visible('#profile-pop')));
    await v.click('#rb-profile');
    await v.click('#rb-profile');
    assert.ok(!(await v.visible('#profile-pop')), 'the button toggles');
    await v.click('#rb-profile');
    await v.click('#pp-home');
    assert.ok(!(await v.visible('#profile-pop')));
    assert.deepEqual((await v.calls('tab_new')).map((c) => c.args.url), ['https://m.naver.com/']);

    await v.click('#rb-profile');
    const dlg = v.confirmNext(true);
    await v.page.click('#pp-account');
    assert.equal(await dlg, '로그아웃하면 저장된 네이버 로그인이 해제됩니다.\n다른 아이디로 다시 로그인할 수 있어요. 계속할까요?');
    await v.settle();
    assert.equal((await v.calls('naver_logout')).length, 1);
    assert.equal(await feedClass(v), 'login');
    assert.equal(await v.toastText(), '로그아웃했습니다. 다시 로그인해 주세요');
    await v.page.evaluate(() => {
      ui.view = 'set';
      return renderFeed();
    });
    await v.click('#rb-profile');
    assert.equal(await v.text('#pp-status'), '로그인이 필요해요');
    await v.click('#pp-account');
    const urls = (await v.calls('tab_new')).map((c) => c.args.url);
    assert.match(urls[urls.length - 1], /^https:\/\/nid\.naver\.com\/nidlogin\.login\?mode=form&url=/);
    assert.equal((await v.calls('naver_logout')).length, 1, 'logged out: no second logout');
    await v.close();
  });
});
