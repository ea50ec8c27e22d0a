'use strict';
// Settings view: its switches show what the native side answers, never what
// was asked for.

async function renderSettings() {
  await attempt(async () => {
    ui.muted = (await call('feed_mute', { on: null })) === true;
    ui.autostart = (await call('autostart', { on: null })) === true;
    ui.osToast = (await call('os_toast', { on: null })) === true;
    ui.notifSize = str(await call('notif_size', { set: null }));
  });
  $('sw-mute').classList.toggle('on', !ui.muted);
  $('sw-auto').classList.toggle('on', ui.autostart);
  $('sw-os').classList.toggle('on', ui.osToast);
  const large = ui.notifSize === 'large';
  for (const o of document.querySelectorAll('#seg-size [data-size]')) {
    o.classList.toggle('on', (o.dataset.size === 'large') === large);
  }
  paintMute();
}

// The rows of the settings view, by their data-set name.
const SETTING_ACTIONS = {
  mute: () => switchMute(renderSettings),
  async notifsize() {
    ui.notifSize = str(await call('notif_size', { set: ui.notifSize === 'large' ? 'simple' : 'large' }));
    await renderSettings();
    toast(ui.notifSize === 'large' ? '알림을 크게 봅니다 (본문·사진까지)' : '알림을 간단히 봅니다 (제목만)');
  },
  async ostoast() {
    ui.osToast = (await call('os_toast', { on: !ui.osToast })) === true;
    await renderSettings();
    toast(ui.osToast ? '윈도우 기본 알림을 사용합니다' : '앱 자체 알림창을 사용합니다');
  },
  test: () => call('toast_test'),
  async auto() {
    ui.autostart = (await call('autostart', { on: !ui.autostart })) === true;
    await renderSettings();
    toast(ui.autostart ? '컴퓨터를 켜면 자동으로 실행됩니다' : '자동 실행을 껐습니다');
  },
  shortcut: () => makeShortcut(),
  mobile: () => {
    openTab(HOME_URL);
  },
  channels: () => {
    ui.channelsFrom = 'settings';
    ui.view = 'channels';
    return renderFeed();
  },
  logout: () => logout(),
};

function bindSettings() {
  onItemClick($('settings'), '[data-set]', (r) => runAction(SETTING_ACTIONS, r.dataset.set));
}
