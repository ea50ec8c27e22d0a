// Runs in "chrome" of the real program: drives tabs through the page bridge
// and prints what it sees as "[front] E2E …" lines.
(async () => {
  const { b, log, sleep, until } = window.__E2E__;
  const titled = (s, n) => s.tabs.length === n && s.tabs.every((t) => t.favicon && t.title.indexOf('페이지') >= 0);
  const tabs = (s) => s.tabs.map((t) => [t.id, t.mode, t.title, t.favicon ? 'icon' : 'noicon'].join(':')).join(',');
  try {
    await b.invoke('tab_new', { url: window.__E2E_BASE__ + '/page.html' });
    let s = await until((st) => titled(st, 1));
    await log('opened ' + tabs(s) + ' active ' + s.active + ' overlay ' + s.overlay);
    await log('ready-for-link');
    await sleep(3000);
    await b.invoke('tab_activate', { id: 1 });
    await sleep(1500);
    await log('ready-for-open');
    s = await until((st) => titled(st, 3));
    await log('after-clicks ' + tabs(s) + ' active ' + s.active);
    await b.invoke('tab_activate', { id: 1 });
    await sleep(1500);
    await b.invoke('toggle_desktop', {});
    await sleep(3000);
    s = await b.invoke('get_state', {});
    await log('toggled ' + tabs(s));
    await b.invoke('naver_logout', {});
    await sleep(3000);
    await log('done');
  } catch (e) {
    await log('error ' + e);
  }
})();
