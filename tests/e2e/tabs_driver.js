// Runs in "chrome" of the real program: drives tabs through the page bridge
// and prints what it sees as "[front] E2E …" lines. Each step waits for the
// state it needs; the page's icon address tells when its report reached
// the server (see page.html).
(async () => {
  const { b, log, until } = window.__E2E__;
  const titled = (s, n) => s.tabs.length === n && s.tabs.every((t) => t.favicon && t.title.indexOf('페이지') >= 0);
  const tabs = (s) => s.tabs.map((t) => [t.id, t.mode, t.title, t.favicon ? 'icon' : 'noicon'].join(':')).join(',');
  const reported = (said) => (st) => st.tabs.some((t) => t.id === 1 && t.favicon.endsWith('?seen-' + said));
  try {
    await b.invoke('tab_new', { url: window.__E2E_BASE__ + '/page.html' });
    let s = await until((st) => titled(st, 1));
    await log('opened ' + tabs(s) + ' active ' + s.active + ' overlay ' + s.overlay);
    await until(reported('mobile-nocookie'));
    await log('ready-for-link');
    await until((st) => st.tabs.length >= 2);
    await b.invoke('tab_activate', { id: 1 });
    await until((st) => st.active === 1);
    await log('ready-for-open');
    s = await until((st) => titled(st, 3));
    await log('after-clicks ' + tabs(s) + ' active ' + s.active);
    await b.invoke('tab_activate', { id: 1 });
    await until((st) => st.active === 1);
    await b.invoke('toggle_desktop', {});
    s = await until(reported('desktop-cookie'));
    await log('toggled ' + tabs(s));
    await b.invoke('naver_logout', {});
    await until(reported('desktop-nocookie'));
    await log('done');
  } catch (e) {
    await log('error ' + e);
  }
})();
