'use strict';
// Channels view: which of the portal's channels fill the room list, chosen
// at the first start (before the login) or later from the settings.

const CHANNELS = [
  { id: 'cafe', name: '네이버 카페', desc: '게시판·키워드·멤버 구독의 새 글', icon: 'cafe' },
  { id: 'blog', name: '네이버 블로그 이웃', desc: '이웃이 올린 새 글 (많이 올 수 있어요)', icon: 'blog' },
];
const CHANNELS_SOON = [
  { id: 'fmkorea', name: '에펨코리아 베스트', desc: '실시간 인기글 (로그인 불필요)' },
  { id: 'theqoo', name: '더쿠 hot', desc: '실시간 인기글 (로그인 불필요)' },
];

function renderChannels(reset) {
  const settings = ui.channelsFrom === 'settings';
  paintChannelsIntro(settings);
  if (reset !== false) ui.chosenChannels = new Set(ui.channels);
  const list = document.createDocumentFragment();
  for (const c of CHANNELS) list.append(channelCard(c));
  for (const c of CHANNELS_SOON) list.append(soonCard(c));
  $('ch-list').replaceChildren(list);
  $('ch-go').disabled = ui.chosenChannels.size === 0;
}

function paintChannelsIntro(settings) {
  $('ch-title').textContent = settings ? '받을 채널 선택' : '받고 싶은 채널을 골라 보세요';
  if (settings) {
    rich($('ch-text'), ['고른 채널만 왼쪽 목록에 담기고 알림이 옵니다. 나중에 언제든 바꿀 수 있어요.']);
  } else {
    rich($('ch-text'), ['고른 채널만 왼쪽에 담기고 알림이 옵니다. 네이버 카페·블로그는 ', ['로그인이 필요'],
      '하고, 커뮤니티 게시판은 아래 ', ['주소 추가'], '로 로그인 없이 받을 수 있어요.']);
  }
  $('ch-go').textContent = settings ? '저장' : '시작하기';
  setHidden($('ch-cancel'), !settings);
  setHidden($('ch-addboard'), settings);
}

function cardText(c) {
  const txt = el('span', 'ch-txt');
  txt.append(el('b', null, c.name), el('span', null, c.desc));
  return txt;
}

function cardIcon(name) {
  const ib = el('span', 'ch-ic');
  ib.append(icon(name));
  return ib;
}

function channelCard(c) {
  const card = el('button', ui.chosenChannels.has(c.id) ? 'ch-card on' : 'ch-card');
  card.type = 'button';
  card.dataset.ch = c.id;
  const check = el('span', 'ch-check');
  check.append(icon('tick'));
  card.append(cardIcon(c.icon), cardText(c), check);
  return card;
}

function toggleChannel(card) {
  const id = card.dataset.ch;
  const chosen = ui.chosenChannels;
  if (chosen.has(id)) chosen.delete(id);
  else chosen.add(id);
  card.classList.toggle('on', chosen.has(id));
  $('ch-go').disabled = chosen.size === 0;
}

function soonCard(c) {
  const card = el('button', 'ch-card soon');
  card.type = 'button';
  card.disabled = true;
  card.append(cardIcon('clock'), cardText(c), el('span', 'soon-tag', '곧 지원'));
  return card;
}

async function saveChannels() {
  if (ui.chosenChannels.size === 0) return;
  const list = CHANNELS.map((c) => c.id).filter((id) => ui.chosenChannels.has(id));
  if ((list.includes('cafe') || list.includes('blog')) && !ui.onboarded) {
    // Saved by the login-done handler once the login in the tab completes.
    ui.pendingChannels = list;
    openTab(LOGIN_URL);
    toast('네이버 로그인하면 자동으로 이어집니다');
    return;
  }
  await attempt(async () => {
    ui.channels = arr(await call('channels', { set: list }));
    if (!ui.channels.includes(ui.section)) ui.section = ui.channels.length ? ui.channels[0] : 'cafe';
    ui.view = ui.channelsFrom === 'settings' ? 'set' : 'list';
    await renderFeed();
    toast('채널을 저장했어요');
  });
}

function bindChannels() {
  onItemClick($('ch-list'), '[data-ch]', toggleChannel);
  $('ch-go').addEventListener('click', saveChannels);
  $('ch-cancel').addEventListener('click', () => {
    ui.view = 'set';
    renderFeed();
  });
  $('ch-addboard').addEventListener('click', () => {
    ui.channelsFrom = 'onboard';
    showAddBoard();
  });
}
