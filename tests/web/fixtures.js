'use strict';
// Fixtures in the records' JSON forms: rooms with their posts (Item), board
// subscriptions (Sub), UI states (UiState) and the community catalogue.

const CAFE = 'https://cafe.naver.com';
const DAUM = 'https://cafe.daum.net';

const CATALOGUE = {
  communities: [
    ['보배드림', '자동차', 523500, 'https://www.bobaedream.co.kr'],
    ['다나와', '쇼핑', 476300, 'https://www.danawa.com'],
    ['에펨코리아', '유머', 464500, 'https://www.fmkorea.com'],
    ['더쿠', '여성', 314800, 'https://theqoo.net'],
    ['뽐뿌', '쇼핑', 274500, 'https://www.ppomppu.co.kr'],
    ['인스티즈', '여성', 102900, 'https://www.instiz.net'],
    ['82쿡', '여성', 69200, 'https://www.82cook.com'],
    ['클리앙', '취미', 54300, 'https://www.clien.net'],
    ['디시인사이드', '유머', 0, 'https://www.dcinside.com'],
    ['중고나라', '쇼핑', 312300, CAFE + '/joonggonara'],
    ['독취사', '생활', 22800, CAFE + '/dokchi'],
    ['디젤매니아', '취미', 19000, CAFE + '/dieselmania'],
    ['부동산스터디', '생활', 18800, CAFE + '/jaegebal'],
    ['맘스홀릭베이비', '여성', 14390, CAFE + '/imsanbu'],
    ['파우더룸', '여성', 4100, CAFE + '/cosmania'],
    ['레몬테라스', '여성', 4070, CAFE + '/remonterrace'],
    ['네이버 카페', '전체', 0, CAFE],
    ['여성시대', '여성', 3350, DAUM + '/subdued20club'],
    ['쭉빵카페', '여성', 370, DAUM + '/ok1221'],
  ].map(([name, category, pcSearch, url]) => ({ name, url, category, pc_search: pcSearch })),
  categories: ['전체', '여성', '유머', '쇼핑', '자동차', '취미', '생활'],
};

// Today at noon, local time: the fixtures' posts lie within hours of it, so
// a run just after midnight doesn't split them over two days.
const NOW = () => {
  const d = new Date();
  return Math.floor(new Date(d.getFullYear(), d.getMonth(), d.getDate(), 12, 0).getTime() / 1000);
};

function item(id, title, extra) {
  return Object.assign({
    id, url: 'https://cafe.naver.com/x/' + id, title, kind: 'Board', body: '', img: '', meta: '',
    ts: NOW() - 60, read: false, saved: false, deleted: false,
  }, extra || {});
}

function room(cid, name, items, extra) {
  return Object.assign({ cid, name, hidden: false, items }, extra || {});
}

function roomsOf(list) {
  const out = {};
  for (const r of list) out[r.cid] = r;
  return out;
}

function sub(id, name, extra) {
  return Object.assign({
    id, site: 'dcinside', url: 'https://gall.dcinside.com/board/lists/?id=' + name, name, mode: 'all',
    keyword: '', author: '', min_comments: 0, min_likes: 0, min_views: 0,
  }, extra || {});
}

function tab(id, url, extra) {
  return Object.assign({ id, label: 'content-' + id, url, title: new URL(url).host, favicon: '', mode: 'mobile' }, extra || {});
}

// A tiny valid image for avatars and thumbnails that must load.
const DOT_PNG = 'data:image/svg+xml;base64,' + Buffer.from(
  '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80" viewBox="0 0 120 80">'
  + '<rect width="120" height="80" fill="#8ec5e8"/><path d="M0 80 40 35 62 58 82 40 120 80z" fill="#4f8a5b"/>'
  + '<circle cx="92" cy="20" r="9" fill="#ffd34d"/></svg>').toString('base64');

// The everyday home: logged in, both channels, a few rooms of each kind.
function homeFixture(over) {
  const t = NOW();
  const rooms = [
    room('__mine__', '내 활동', [item('m1', '내 글에 댓글이 달렸어요', { kind: 'Mine', ts: t - 7200, read: true })]),
    room('joonggonara', '중고나라', [
      item('j1', '아이폰 15 프로 팝니다', { ts: t - 3000, read: true }),
      item('j2', '맥북 에어 M2 급처', { ts: t - 600, body: '상태 좋아요. 직거래 선호합니다.' }),
      item('j3', '에어팟 프로 2세대 미개봉', { kind: 'Keyword', ts: t - 300, img: DOT_PNG }),
    ]),
    room('dokchi', '[공지] 독취사', [item('d1', '삼성전자 하반기 공채 정리', { kind: 'Member', ts: t - 1200 })]),
    room('blog:sunny', '써니의 여행일기', [item('b1', '제주 동쪽 카페 투어', { kind: 'Blog', ts: t - 900, body: '성산에서 세화까지' })]),
    room('remonterrace', '레몬테라스', [item('r1', '거실 인테리어 후기', { ts: t - 86400 * 3, read: true })], { hidden: true }),
    room('sub:b1abc', '야구 갤러리', [item('s1', '오늘 경기 선발 라인업', { ts: t - 100 })]),
  ];
  return Object.assign({
    db: {
      rooms: roomsOf(rooms),
      mute: false, os_toast: false, onboarded: true, notif_size: 'simple', channels: ['cafe', 'blog'],
      subs: [sub('b1abc', 'baseball_new11')],
    },
    state: { tabs: [], active: 0, overlay: 'feed' },
    communities: CATALOGUE,
  }, over || {});
}

module.exports = { CATALOGUE, NOW, item, room, roomsOf, sub, tab, homeFixture, DOT_PNG };
