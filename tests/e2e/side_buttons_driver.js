// Runs in "chrome" of the real program: opens a tab, gives it a history of
// two pages, then waits for the mouse's side buttons (clicked from outside)
// to step through it, printing what it sees as "[front] E2E …" lines.
(async () => {
  const { b, log, until } = window.__E2E__;
  // The page's title, reported by the page itself, says its document is
  // there; the address alone is set before the load. A step through the
  // history is told by the address alone, which the view's load sets.
  const at = (page, title) => (s) =>
    s.tabs.length === 1 && s.tabs[0].url.endsWith('/' + page) && (!title || s.tabs[0].title === title);
  const url = (s) => (s.tabs[0] ? s.tabs[0].url.replace(/^.*\//, '') : 'none');
  try {
    await b.invoke('tab_new', { url: window.__E2E_BASE__ + '/page.html?a' });
    await until(at('page.html?a', '첫 페이지'));
    await b.invoke('navigate', { url: window.__E2E_BASE__ + '/page.html?b' });
    let s = await until(at('page.html?b', '둘째 페이지'));
    await log('ready-for-back ' + url(s));
    s = await until(at('page.html?a'));
    await log('after-back ' + url(s));
    s = await until(at('page.html?b'));
    await log('after-forward ' + url(s));
  } catch (e) {
    await log('error ' + e);
  }
})();
