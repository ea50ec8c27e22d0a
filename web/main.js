'use strict';
// The native side's events and the start sequence. Loaded last: every view's
// script is in place before the first event can be handled.

async function onLoginDone() {
  ui.onboarded = true;
  ui.roomCid = null;
  if (ui.pendingChannels) {
    await attempt(async () => {
      ui.channels = arr(await call('channels', { set: ui.pendingChannels }));
      fixSection();
    });
    ui.pendingChannels = null;
  }
  ui.view = 'list';
  await renderFeed();
  toast('네이버 로그인 완료!');
}

async function onFeed() {
  try {
    ui.subs = arr(await call('subs', { set: null }));
  } catch {
    // the list stays as it was
  }
  if (ui.browser.overlay === 'feed') await renderFeed();
}

function listenAll() {
  const reg = (event, handler) => bridge.listen(event, handler);
  try {
    reg('tl://login-done', () => {
      onLoginDone().catch((e) => console.error(e));
    }).catch(logFailure('login-done listen'));
    reg('tl://state', (ev) => {
      ui.browser = readState(ev && ev.payload);
      log('상태 수신 · 탭 ' + ui.browser.tabs.length + ' · 오버레이 ' + ui.browser.overlay);
      Promise.resolve(render()).catch((e) => console.error(e));
    }).then(() => log('listen 등록 성공'), logFailure('listen 등록'));
    reg('tl://feed', () => {
      onFeed().catch((e) => console.error(e));
    }).catch(logFailure('feed listen'));
  } catch (e) {
    logFailure('listen 등록')(e);
  }
}

async function init() {
  try {
    const com = await call('get_communities');
    ui.catalog = { communities: arr(com && com.communities), categories: arr(com && com.categories) };
    ui.browser = readState(await call('get_state'));
    ui.muted = (await call('feed_mute', { on: null })) === true;
    ui.onboarded = (await call('login_state', { done: null })) === true;
    ui.channels = arr(await call('channels', { set: null }));
    fixSection();
    ui.subs = arr(await call('subs', { set: null }));
    paintMute();
  } catch (e) {
    console.error(e);
    logFailure('init')(e);
  }
}

async function start() {
  bindAsk();
  bindChrome();
  bindFeed();
  bindChannels();
  bindAddBoard();
  bindSettings();
  listenAll();
  await init();
  try {
    await render();
  } catch (e) {
    console.error(e);
  }
  try {
    await call('front_ready');
  } catch (e) {
    logFailure('front_ready')(e);
  }
}

start();
